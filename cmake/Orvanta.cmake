# Helpers shared by every folder's CMakeLists.txt.

# -DORVANTA_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer; the
# tests of folders that ask for it (orvanta_folder … SANITIZE) are labelled "sanitize" and built by the
# target sanitize_tests.
option(ORVANTA_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(ORVANTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
set_property(GLOBAL PROPERTY ORVANTA_SANITIZE_TESTS "")

function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One precompiled header of Qt and standard headers, reused by every target (targets that only
# need the standard library pay nothing for the Qt part since the header is compiled once).
add_library(orvanta_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
target_link_libraries(orvanta_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
target_compile_options(orvanta_pch PRIVATE -Wall -Wextra)
target_precompile_headers(orvanta_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
set_target_properties(orvanta_pch PROPERTIES AUTOMOC OFF)

function(orvanta_use_pch target)
  target_precompile_headers(${target} REUSE_FROM orvanta_pch)
endfunction()

# orvanta_library(<name> SOURCES <files…> [DEPENDS <targets…>])
# A static library of one layout folder; headers are included as "<folder>/<file>.h".
function(orvanta_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_DEPENDS} Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
  orvanta_warnings(${name})
  orvanta_use_pch(${name})
endfunction()

# orvanta_tests(<name> SOURCES <files…> [DEPENDS <targets…>] [DATA_DIR <dir>])
# A GoogleTest program registered with ctest. Tests run with a temporary profile and temporary
# folders (set up by the shared test main) under the offscreen platform. ORVANTA_TEST_DATA names
# the folder's fixtures.
function(orvanta_tests name)
  cmake_parse_arguments(A "" "DATA_DIR" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} orvanta_test_main GTest::gmock GTest::gtest Qt6::Test)
  orvanta_warnings(${name})
  orvanta_use_pch(${name})
  if(NOT A_DATA_DIR)
    set(A_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  target_compile_definitions(${name} PRIVATE ORVANTA_TEST_DATA="${A_DATA_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;JACK_NO_START_SERVER=1"
    TIMEOUT 600)
endfunction()

# orvanta_tool(<name> SOURCES <files…> [DEPENDS <targets…>]): a developer tool at build/tools/<name>.
function(orvanta_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS})
  orvanta_warnings(${name})
  orvanta_use_pch(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()

# orvanta_folder(<name> [SANITIZE] [DEPENDS <targets…>] [TEST_DEPENDS <targets…>])
# The usual folder: a library of every .cpp in the folder, and <name>_tests of every .cpp in tests/.
# SANITIZE: the tests also run in the sanitizer build (scripts/test.sh).
function(orvanta_folder name)
  cmake_parse_arguments(A "SANITIZE" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  orvanta_library(${name} SOURCES ${sources} DEPENDS ${A_DEPENDS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    orvanta_tests(${name}_tests SOURCES ${tests} DEPENDS ${name} ${A_TEST_DEPENDS})
    if(A_SANITIZE)
      set_property(TEST ${name}_tests APPEND PROPERTY LABELS sanitize)
      set_property(GLOBAL APPEND PROPERTY ORVANTA_SANITIZE_TESTS ${name}_tests)
    endif()
  endif()
endfunction()

# orvanta_benchmark(<name> SOURCES <files…> [DEPENDS <targets…>]): a Google Benchmark program in
# build/bench/, built by scripts/build.sh and not run by CI.
find_package(benchmark QUIET)
function(orvanta_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPENDS} benchmark::benchmark_main)
  orvanta_warnings(${name})
  orvanta_use_pch(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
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
