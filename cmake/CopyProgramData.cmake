# cmake -DFROM=dir -DTO=dir -P CopyProgramData.cmake
# Copies the program's data files (fonts, resource libraries, tables and
# modules that the build writes beside the program) from one program folder
# to another, leaving out the programs and shared objects, which each build
# makes for itself.
file(GLOB_RECURSE files RELATIVE ${FROM} ${FROM}/*)
foreach(f ${files})
  if(f MATCHES "\\.so$" OR IS_DIRECTORY ${FROM}/${f} OR IS_SYMLINK ${FROM}/${f})
    continue()
  endif()
  file(READ ${FROM}/${f} head LIMIT 4 HEX)
  # An ELF file (a program of the build) is not data.
  if(head STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(dir ${TO}/${f} DIRECTORY)
  # Copies keep their times: a file copied before is left as it is.
  file(COPY ${FROM}/${f} DESTINATION ${dir})
endforeach()
