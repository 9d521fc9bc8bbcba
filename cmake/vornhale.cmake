# Shared build settings and the two helpers every library uses.

option(VH_WERROR "Treat warnings as errors in our own code" OFF)
option(VH_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VH_BUILD_BENCH "Build the benchmarks under bench/" ON)
# Test targets that ask for it (vh_test(... UNITY)) compile their files in batches, one compiler run per batch: the
# headers and templates the files share are compiled once per batch instead of once per file.
option(VH_UNITY_BUILD "Compile the files of vh_test(... UNITY) targets in batches" ON)
set(VH_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per batch in vh_test(... UNITY) targets")
# The same for the libraries' files. Off by default: touching one file would rebuild its whole batch. CI turns it on,
# since a cold build then compiles the templates and inline code a library's files share once per batch.
option(VH_UNITY_LIBRARIES "Compile the files of vh_library targets in batches" OFF)
set(VH_UNITY_LIBRARY_BATCH_SIZE 8 CACHE STRING "Library files per batch when VH_UNITY_LIBRARIES is on")
# Debug information of the test executables' own files in Debug builds. Level 1 keeps functions, files and lines (what
# sanitizer reports and backtraces print) and drops the variable locations, which cost the sanitized test build a
# large share of its compile time; set 2 to step through a test in a debugger.
set(VH_TEST_DEBUG_LEVEL 1 CACHE STRING "-g level of test files in Debug builds")
# The same for every target (empty: the build type's own flags). The dev preset sets 1: a third less compile time for
# each file; set 2 to step through the program in a debugger.
set(VH_DEBUG_LEVEL "" CACHE STRING "-g level of all our files in Debug builds")

find_program(VH_CCACHE ccache)
if(VH_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VH_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VH_CCACHE})
endif()

# Thin archives: a library's archive names its object files instead of holding a second copy of them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# lld links the large sanitized test executables in a third of the time the default linker takes.
option(VH_LLD "Link with lld when it is installed" ON)
find_program(VH_LLD_PROGRAM ld.lld)
if(VH_LLD AND VH_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

if(VH_SANITIZE)
  # Left out of the undefined-behaviour checks: those GCC puts on every member access and pointer step (null,
  # alignment, vptr, pointer-overflow). They took a third of each file's compile time and most of an executable's
  # data, which the leak check scans at the end of every test process; a null access still stops the test with
  # AddressSanitizer's report, and the fuzz targets of the parsers of outside input keep all of them.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment,vptr,pointer-overflow
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' data holds millions of pointers. In a position-independent executable each one is a relocation
  # that the linker writes out (a tenth of a gigabyte per test executable) and the loader applies at every start, and
  # every test case runs in a process of its own. The sanitized build is only ever run here, so it is linked at a
  # fixed address; the release build keeps the compiler's default.
  add_link_options(-no-pie)
endif()

# Debug information is written compressed, by the compiler and the linker alike: each test executable holds most of
# the program, and its line tables and names took a quarter of its size on disk.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-gz)
  add_link_options(-gz)
endif()

# Warnings for our own targets only; third-party headers come in as system includes.
function(vh_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VH_DEBUG_LEVEL)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g${VH_DEBUG_LEVEL}>)
  endif()
  if(VH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  get_directory_property(marking VH_MARKS_LONG_TESTS)
  if(NOT marking)
    set_directory_properties(PROPERTIES VH_MARKS_LONG_TESTS ON)
    cmake_language(DEFER CALL vh_mark_long_tests)
  endif()
endfunction()

# ctest starts the costliest tests first, but a fresh build has no run history: every test would cost the same and the
# long end-to-end tests (journeys and harnesses against the reference server and sshd, real windows under Xvfb) would
# often start last and run alone at the end. Each directory marks its own by name once it has added them. A real
# window takes two of ctest's slots (scripts/test runs twice as many tests as cores, since most of them wait on
# servers and sockets, and a window driven by xdotool must not starve) and starts before the journeys: a test that
# needs two slots waits until two are free at once, which one-slot tests filling every freed slot would put off to
# the end.
function(vh_mark_long_tests)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} COST cost)
    if(cost)
      # A test that knows its own cost (a long wait of its own) keeps it.
    elseif(test MATCHES "_xvfb$")
      set_tests_properties(${test} PROPERTIES COST 200 PROCESSORS 2)
    elseif(test MATCHES "_(journey|harness)_tests$")
      set_tests_properties(${test} PROPERTIES COST 100)
    endif()
  endforeach()
endfunction()

# vh_batch(target enabled size): when `enabled`, the target's files are compiled in batches of `size`, one compiler
# run per batch. Libraries (and an example or a benchmark of several files) pass VH_UNITY_LIBRARIES and its size,
# tests VH_UNITY_BUILD and its size. GCC takes a file included by a batch for a header and warns about types in
# anonymous namespaces (a test's fixtures), which are right in a source file.
function(vh_batch target enabled size)
  if(enabled)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${size})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vh_library(name SOURCES a.cpp b.cpp DEPS x y [PUBLIC_DEPS z])
# Headers are included as "<lib>/<file>.h" from the repository root. With VH_UNITY_LIBRARIES the files are compiled
# in batches, under the same rule as vh_test(... UNITY): a file whose file-scope names clash with another file's of
# its library is listed in cmake/unity_exclusions.cmake and compiled alone.
function(vh_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vh_batch(${name} "${VH_UNITY_LIBRARIES}" ${VH_UNITY_LIBRARY_BATCH_SIZE})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  vh_target_defaults(${name})
endfunction()

# vh_test(name SOURCES x_test.cpp DEPS lib [ENV K=V ...] [LABELS l] [UNITY [NO_UNITY y_test.cpp ...]])
# One executable per test file group; each gtest case is a ctest test, discovered at test time.
# UNITY: the files are compiled in batches (see VH_UNITY_BUILD), so names at file scope (anonymous namespaces, static
# functions, `using namespace`) must not clash between the files of the target; a file that needs names of its own
# is listed in NO_UNITY and compiled alone.
function(vh_test name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;DEPS;ENV;LABELS;NO_UNITY" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_UNITY)
    vh_batch(${name} "${VH_UNITY_BUILD}" ${VH_UNITY_BATCH_SIZE})
    if(ARG_NO_UNITY AND VH_UNITY_BUILD)
      set_source_files_properties(${ARG_NO_UNITY} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vh_target_defaults(${name})
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-g${VH_TEST_DEBUG_LEVEL}>)
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # ENVIRONMENT is a list, which gtest_discover_tests cannot pass through (every entry after the first would become
  # a property name). A test include file read after the discovered tests sets it on all of them.
  set(test_env "VH_SOURCE_DIR=${PROJECT_SOURCE_DIR};VH_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
  if(ARG_ENV)
    string(APPEND test_env ";${ARG_ENV}")
  endif()
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake")
  file(WRITE "${env_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${test_env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()

# vh_test_part(group SOURCES x_test.cpp DEPS lib [BUILD_DEPENDS target ...] [DEFINITIONS NAME=value ...]): a
# component's tests join the test executable `group`, which the library's own CMakeLists.txt makes with
# vh_test_group(group) once its components are added. The components of a library share one test
# executable: each executable costs a link, and its files are compiled in batches, so the test framework's and the
# library's headers are compiled once per batch instead of once per component. BUILD_DEPENDS: targets the tests run
# (built before them); DEFINITIONS: compile definitions the tests read.
function(vh_test_part group)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;BUILD_DEPENDS;DEFINITIONS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  foreach(list IN ITEMS SOURCES DEPS BUILD_DEPENDS DEFINITIONS)
    set_property(GLOBAL APPEND PROPERTY VH_TEST_GROUP_${group}_${list} ${ARG_${list}})
  endforeach()
endfunction()

function(vh_test_group group)
  foreach(list IN ITEMS SOURCES DEPS BUILD_DEPENDS DEFINITIONS)
    get_property(${list} GLOBAL PROPERTY VH_TEST_GROUP_${group}_${list})
  endforeach()
  list(REMOVE_DUPLICATES DEPS)
  vh_test(${group} UNITY SOURCES ${SOURCES} DEPS ${DEPS})
  if(BUILD_DEPENDS)
    add_dependencies(${group} ${BUILD_DEPENDS})
  endif()
  target_compile_definitions(${group} PRIVATE ${DEFINITIONS})
endfunction()

# Links `library` into every executable defined in `dir` and the folders under it.
function(vh_link_into_executables dir library)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE ${library})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vh_link_into_executables(${child} ${library})
  endforeach()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt (components of one library, each its own target).
function(vh_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
