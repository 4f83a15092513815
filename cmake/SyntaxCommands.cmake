# cmake -DIN=compile_commands.json -DBINARY=dir -DOUT=file -P SyntaxCommands.cmake
# Writes one shell line for each translation unit of a build's compile
# database: its compile command in its folder, checking syntax only.
# Sources the build generates (under BINARY) are left out: they need the
# programs that write them. The batches of a unity build, written when the
# build is configured, are kept: they are the units the build compiles.
file(READ ${IN} db)
string(JSON count LENGTH "${db}")
set(lines "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${db}" ${i} file)
  string(JSON dir GET "${db}" ${i} directory)
  string(JSON command GET "${db}" ${i} command)
  cmake_path(IS_PREFIX BINARY "${file}" NORMALIZE generated)
  if(generated AND NOT file MATCHES "/Unity/unity_[^/]*$")
    continue()
  endif()
  string(APPEND lines "cd '${dir}' && ${command} -fsyntax-only\n")
endforeach()
file(WRITE ${OUT} "${lines}")
