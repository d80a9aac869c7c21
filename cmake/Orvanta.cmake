# Helpers shared by every folder's CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/OrvantaLayers.cmake)

option(ORVANTA_BENCHMARKS "Build the benchmarks in bench/" ON)

# Unity builds: each library and test program compiles its files in batches, so the headers are
# read once per batch. Files of one target share a batch, so file-local names (anonymous namespaces,
# static functions) must differ between the files of one folder. Test programs take batches of 32:
# their files are mostly parsing, which a batch of 32 cut by a fifth against 16.
option(ORVANTA_UNITY "Compile each target's files in batches" ON)
set(CMAKE_UNITY_BUILD ${ORVANTA_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# -Wsubobject-linkage is off: in a unity batch every file is an included one, so a test fixture in
# an anonymous namespace would be reported as if it came from a header. The sanitizer build leaves
# out -Wmaybe-uninitialized, which its instrumentation makes report false positives.
function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-subobject-linkage
                         $<$<BOOL:${ORVANTA_SANITIZE}>:-Wno-maybe-uninitialized>)
endfunction()

# Runs moc only for targets whose folders declare Q_OBJECT (or Q_GADGET) classes: for the others,
# moc's empty output file would still cost a compile with a precompiled header.
function(orvanta_automoc target)
  set(dirs)
  foreach(source IN LISTS ARGN)
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT dir)
      set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    file(GLOB files ${dir}/*.h ${dir}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} declares REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
      if(declares)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        return()
      endif()
    endforeach()
  endforeach()
endfunction()

# The Qt libraries of the two kinds of library. Data libraries (CORE) link QtCore only, so a
# drawing or widget header does not compile there; libraries that draw or show windows link the rest.
set(ORVANTA_QT_CORE Qt6::Core)
set(ORVANTA_QT_WIDGETS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

# Three precompiled headers, each compiled once and reused by every target of its kind (a target
# reusing one must have the same compile options): core for the data libraries, widgets for the
# libraries that draw, tools and benchmarks, tests for the test programs.
function(orvanta_pch_carrier name header)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
  target_link_libraries(${name} PUBLIC ${ARGN})
  orvanta_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${header})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
orvanta_pch_carrier(orvanta_pch_core core.h ${ORVANTA_QT_CORE})
orvanta_pch_carrier(orvanta_pch_widgets widgets.h ${ORVANTA_QT_WIDGETS})
orvanta_pch_carrier(orvanta_pch_tests tests.h ${ORVANTA_QT_WIDGETS} GTest::gmock GTest::gtest)

# Test code is compiled without optimisation: it is mostly assertions, which take twice as long to
# compile at -O1, and the libraries under test keep their own level. It has no debug information
# (a tenth of its compile time): a failing assertion names its file and line itself. Its precompiled
# header must be built the same way.
set(ORVANTA_TEST_CODE_OPTIONS -O0 -g0)
# In the sanitizer build the test code keeps the address sanitizer only: the undefined-behaviour
# checks, which double the code generated for assertions, stay on the libraries under test.
if(ORVANTA_SANITIZE)
  list(APPEND ORVANTA_TEST_CODE_OPTIONS -fno-sanitize=undefined)
endif()
target_compile_options(orvanta_pch_tests PRIVATE ${ORVANTA_TEST_CODE_OPTIONS})
# GoogleTest's own sources, built in the sanitizer build, are test code too: with these options
# they compile in about half the time (gtest-all.cc and gmock-all.cc took 59 s of CPU, 32 s with
# them). They keep the address sanitizer and the container annotations.
foreach(gtest_target IN ITEMS gtest gmock gtest_main gmock_main)
  if(ORVANTA_SANITIZE AND TARGET ${gtest_target})
    target_compile_options(${gtest_target} PRIVATE ${ORVANTA_TEST_CODE_OPTIONS})
  endif()
endforeach()

# orvanta_library(<name> [CORE] SOURCES <files…> [DEPENDS <targets…>])
# A static library of one layout folder; headers are included as "<folder>/<file>.h". CORE: a data
# library, linked with QtCore only; it may depend only on other CORE libraries.
function(orvanta_library name)
  cmake_parse_arguments(A "CORE" "" "SOURCES;DEPENDS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orvanta_library(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  orvanta_check_layer(${name} ${A_DEPENDS})
  add_library(${name} STATIC ${A_SOURCES})
  orvanta_automoc(${name} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(A_CORE)
    foreach(dep IN LISTS A_DEPENDS)
      if(TARGET ${dep})
        get_target_property(dep_kind ${dep} ORVANTA_KIND)
        if(dep_kind STREQUAL "WIDGETS")
          message(FATAL_ERROR "${name} is a data library (CORE) and cannot depend on ${dep}, which draws")
        endif()
      endif()
    endforeach()
    target_link_libraries(${name} PUBLIC ${A_DEPENDS} ${ORVANTA_QT_CORE})
    target_precompile_headers(${name} REUSE_FROM orvanta_pch_core)
    set_target_properties(${name} PROPERTIES ORVANTA_KIND CORE)
  else()
    target_link_libraries(${name} PUBLIC ${A_DEPENDS} ${ORVANTA_QT_WIDGETS})
    target_precompile_headers(${name} REUSE_FROM orvanta_pch_widgets)
    set_target_properties(${name} PROPERTIES ORVANTA_KIND WIDGETS)
  endif()
  orvanta_warnings(${name})
endfunction()

# The longest test programs start first: a fresh build directory has no timings for ctest to
# schedule by, and the tools' tests, numbered last, would otherwise run alone at the end.
set(ORVANTA_LONG_TESTS orvanta_tools_tests orvanta_score_document_tests orvanta_recognition_symbols_tests
                       orvanta_app_tests)

# The environment of every test: the offscreen platform, no sound server started, and OpenMP's idle
# threads (libgomp, which the soft synthesizer's library loads) asleep rather than spinning
# after each parallel region, which took about a fifth of the CPU time of a short tool run; the
# tests start tools by the hundred.
set(ORVANTA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;JACK_NO_START_SERVER=1;OMP_WAIT_POLICY=passive")

# orvanta_tests(<name> SOURCES <files…> [DEPENDS <targets…>] [DATA_DIR <dir>])
# A GoogleTest program registered with ctest. Tests run with a temporary profile and temporary
# folders (set up by the shared test main) under the offscreen platform. ORVANTA_TEST_DATA names
# the folder's fixtures.
function(orvanta_tests name)
  cmake_parse_arguments(A "" "DATA_DIR" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  orvanta_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} orvanta_test_main)
  orvanta_warnings(${name})
  target_compile_options(${name} PRIVATE ${ORVANTA_TEST_CODE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM orvanta_pch_tests)
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 32)
  if(NOT A_DATA_DIR)
    set(A_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  target_compile_definitions(${name} PRIVATE ORVANTA_TEST_DATA="${A_DATA_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT}"
    TIMEOUT 600)
  if(name IN_LIST ORVANTA_LONG_TESTS)
    set_tests_properties(${name} PROPERTIES COST 100)
  endif()
endfunction()

# orvanta_tool(<name> SOURCES <files…> [DEPENDS <targets…>]): a developer tool at build/tools/<name>.
function(orvanta_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  orvanta_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} ${ORVANTA_QT_WIDGETS})
  orvanta_warnings(${name})
  target_precompile_headers(${name} REUSE_FROM orvanta_pch_widgets)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()

# orvanta_folder(<name> [CORE] [DEPENDS <targets…>] [TEST_DEPENDS <targets…>])
# The usual folder: a library of every .cpp in the folder, and <name>_tests of every .cpp in tests/.
# CORE: a data library (see orvanta_library).
function(orvanta_folder name)
  cmake_parse_arguments(A "CORE" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orvanta_folder(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  set(kind)
  if(A_CORE)
    set(kind CORE)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  orvanta_library(${name} ${kind} SOURCES ${sources} DEPENDS ${A_DEPENDS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    orvanta_tests(${name}_tests SOURCES ${tests} DEPENDS ${name} ${A_TEST_DEPENDS})
  endif()
endfunction()

# orvanta_benchmark(<name> SOURCES <files…> [DEPENDS <targets…>]): a Google Benchmark program in
# build/bench/, built by scripts/build.sh and not run by CI.
if(ORVANTA_BENCHMARKS)
  find_package(benchmark QUIET)
endif()
function(orvanta_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ORVANTA_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  orvanta_automoc(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} ${ORVANTA_QT_WIDGETS} benchmark::benchmark_main)
  orvanta_warnings(${name})
  target_precompile_headers(${name} REUSE_FROM orvanta_pch_widgets)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  # In the sanitizer build each benchmark runs once as a test: one short pass over each of its
  # cases, so that a fault only a benchmark reaches shows there. The benchmark library is built
  # without the container annotations, so their check is off.
  if(ORVANTA_SANITIZE)
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0 --benchmark_repetitions=1)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${ORVANTA_TEST_ENVIRONMENT};ASAN_OPTIONS=detect_container_overflow=0:detect_leaks=0"
      TIMEOUT 600)
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt; each is one program. The
# subfolders build in "<name>.dir" so that a program may carry its folder's name in the output folder.
function(orvanta_program_folders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      get_filename_component(child_name ${child} NAME)
      add_subdirectory(${child} ${CMAKE_CURRENT_BINARY_DIR}/${child_name}.dir)
    endif()
  endforeach()
endfunction()
