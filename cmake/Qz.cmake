# Helpers shared by every folder's CMakeLists.txt.

set(QZ_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The optimised builds of g++ 12 report overflows and overlaps inside the
  # standard containers and strings that cannot happen; they stay warnings.
  list(APPEND QZ_WARNINGS -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds
       -Wno-error=stringop-overread)
endif()
if(QZ_FUZZ)
  # The fuzz build uses clang, whose warning set differs from g++'s; the
  # g++ builds keep warnings fatal.
  set(QZ_WARNINGS -Wall -Wextra)
endif()

option(QZ_LIB_UNITY "Compile the sources of each library in batches" ON)
set(QZ_LIB_UNITY_BATCH 8 CACHE STRING "Sources per batch with QZ_LIB_UNITY")
# Sources (from the project root) compiled on their own in a batched target:
# their file-local names, helpers or macros would meet another file's.
set(QZ_UNITY_SEPARATE
    media/anim/GifDecoder.cpp media/import/HpglFilter.cpp media/import/VectorImport.cpp
    platform/kernel/Find.cpp platform/kernel/PathMap.cpp platform/user/MenuBar.cpp player/PageEntry.cpp
    player/PageLayers.cpp player/PagePaint.cpp player/transitions/RegionSweeps.cpp render/Extrusion.cpp
    render/FontID.cpp render/GlyphLookup.cpp render/ImageDraw.cpp render/LabelText.cpp render/Mapping.cpp
    render/ScanConverter.cpp render/Stroke.cpp render/TextState.cpp render/WinDC.cpp shapes/GradientFills.cpp
    shapes/LineShapes.cpp shapes/MeasureValues.cpp shapes/OutlinePaint.cpp shapes/PageMediaObjects.cpp
    shapes/RoundShapes.cpp shapes/parts/BracketParts.cpp shapes/parts/CalloutParts.cpp
    shapes/parts/CrossParts.cpp shapes/parts/CurvedArrows.cpp shapes/parts/ExtrudedParts.cpp
    shapes/parts/FaceParts.cpp shapes/parts/RoundParts.cpp shapes/parts/StarParts.cpp
    tests/media/ShockwaveFlashTest.cpp tests/media/anim/AnimDevicesTest.cpp
    tests/media/anim/FlcDecoderTest.cpp tests/media/anim/GifDecoderTest.cpp
    tests/media/import/RasterImportTest.cpp tests/media/import/VectorImportTest.cpp
    tests/media/metafile/MetafileTest.cpp tests/platform/user/MenuTest.cpp tests/player/AnimationPageTest.cpp
    tests/player/EndToEndTest.cpp tests/player/FlashNodesTest.cpp tests/player/MouseTest.cpp
    tests/player/PageOcclusionPlayTest.cpp tests/player/PageOcclusionTest.cpp tests/player/PagePaintTest.cpp
    tests/player/PictureCacheTest.cpp tests/player/PicturePaintTest.cpp tests/player/TransitionPaintTest.cpp
    tests/player/VideoPageTest.cpp tests/render/GlyphScanTest.cpp tests/render/ImageDrawTest.cpp
    tests/render/ScanConverterTest.cpp tests/render/WideLinesTest.cpp tests/render/WinExDCTest.cpp
    tests/script/ExpressionTest.cpp tests/script/TranslationTest.cpp tests/shapes/GeometryTest.cpp
    tests/shapes/GradientFillsTest.cpp tests/shapes/LineShapesTest.cpp tests/shapes/MediaObjectsTest.cpp
    tests/shapes/OutlinePaintTest.cpp tests/shapes/PageMediaObjectsTest.cpp tests/shapes/PatternFillsTest.cpp
    tests/shapes/RoundShapesTest.cpp tests/shapes/ShapeGroupTest.cpp tests/shapes/ShapeOutlinesTest.cpp
    tests/shapes/parts/PartOutlinesTest.cpp tests/shapes/parts/PartRoundTest.cpp text/formats/TextFormats.cpp)

# Marks the sources of QZ_UNITY_SEPARATE among srcs (in the calling folder).
function(qz_unity_separate srcs)
  foreach(s ${srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${s})
    if(rel IN_LIST QZ_UNITY_SEPARATE)
      set_source_files_properties(${s} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# qz_library(name DIRS dir... [DEPS target...] [PRIVATE_DEPS target...])
# A static library of every .cpp/.c directly inside the given folders
# (relative to the current source dir). Headers are included from the
# project root: #include "render/ScanConverter.h".
function(qz_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    # Sources are compiled a few at a time in one translation unit, so the
    # headers they share are parsed and instantiated once per batch. A source
    # whose file-local names or macros would meet another's sets
    # SKIP_UNITY_BUILD_INCLUSION (QZ_UNITY_SEPARATE lists them).
    if(QZ_LIB_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                            UNITY_BUILD_BATCH_SIZE ${QZ_LIB_UNITY_BATCH})
      qz_unity_separate("${srcs}")
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

option(QZ_CTEST_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)
option(QZ_TEST_UNITY "Compile the test files of each executable in batches" ON)
set(QZ_TEST_UNITY_BATCH 8 CACHE STRING "Test files per batch with QZ_TEST_UNITY")
# Executables whose test files cannot be batched at all (files that cannot
# share a unit are listed in QZ_UNITY_SEPARATE instead).
set(QZ_TEST_UNITY_SKIP)
set(QZ_TEST_SHARDS 4 CACHE STRING "Shards each test executable is split into for CTest")

# qz_test(name DIRS dir... DEPS target... [SHARDS n] [COST seconds])
# One GoogleTest executable of every .cpp in the given folders, run by CTest in
# QZ_TEST_SHARDS shards, or n (or case by case with QZ_CTEST_PER_CASE).
# COST, a shard's usual seconds, orders a first run, which has no times of an
# earlier one: CTest starts the costliest tests first, so that a long shard
# started last does not run on alone while the other processors wait.
function(qz_test name)
  cmake_parse_arguments(A "" "SHARDS;COST" "DIRS;DEPS" ${ARGN})
  if(NOT A_SHARDS)
    set(A_SHARDS ${QZ_TEST_SHARDS})
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # The test files of one executable are compiled a few at a time in one
  # translation unit, so GoogleTest and the project headers are parsed once per
  # batch instead of once per file. A file that cannot share a unit sets
  # SKIP_UNITY_BUILD_INCLUSION.
  if(QZ_TEST_UNITY AND NOT name IN_LIST QZ_TEST_UNITY_SKIP)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                          UNITY_BUILD_BATCH_SIZE ${QZ_TEST_UNITY_BATCH})
    qz_unity_separate("${srcs}")
  endif()
  target_compile_options(${name} PRIVATE ${QZ_WARNINGS})
  if(QZ_SANITIZE)
    # Test code is checked as well but not optimised: at -O1 the sanitized
    # assertion macros take three times as long to compile. Nor does it carry
    # line tables (a fifth of its compile time): a sanitizer's report names
    # the test's functions and the lines of the program's own code, and a
    # failed expectation gives its own file and line.
    target_compile_options(${name} PRIVATE -O0 -g0)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QZ_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QZ_PLAIN_BINARY_DIR="${QZ_PLAIN_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # qz_tests: every test executable with what it needs, and nothing else (CI).
  if(NOT TARGET qz_tests)
    add_custom_target(qz_tests)
  endif()
  add_dependencies(qz_tests ${name})
  # Programs a test runs with their peak memory measured start through it.
  if(TARGET qz_measured)
    add_dependencies(${name} qz_measured)
  endif()
  if(QZ_CTEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                         PROPERTIES ENVIRONMENT "QZ_HEADLESS=1")
  else()
    # A sanitized process costs a good part of a second to start, far more
    # than most test cases take, so each executable runs as a few shards of
    # its cases rather than one process per case.
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE 0 ${last})
      add_test(NAME ${name}/${i} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
      # The time-out only tells a shard that ends from one that hangs (its
      # cases bound their own programs); a shared machine may take many
      # times a shard's usual few minutes.
      set_tests_properties(${name}/${i} PROPERTIES TIMEOUT 7200 ENVIRONMENT
        "QZ_HEADLESS=1;GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
      if(A_COST)
        set_tests_properties(${name}/${i} PROPERTIES COST ${A_COST})
      endif()
    endforeach()
  endif()
endfunction()
