# Helpers shared by every module. A module is a folder with a CMakeLists.txt that calls
# ostrel_library() and, when it has a tests/ folder, ostrel_tests().

set(OSTREL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Sanitizer builds compile everything a second and third time: keep them cheap (-O1, line tables).
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g1" CACHE STRING "Flags of the sanitizer builds")
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g1" CACHE STRING "Flags of the sanitizer builds")

if(OSTREL_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(OSTREL_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(OSTREL_SANITIZER)
  message(FATAL_ERROR "Unknown OSTREL_SANITIZER '${OSTREL_SANITIZER}'")
endif()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(ostrel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sources of the module in the current folder: every .cpp/.c below it, except tests/, fuzz/ and
# subfolders that are modules of their own (they have their own CMakeLists.txt).
function(_ostrel_module_sources out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(excluded ${CMAKE_CURRENT_SOURCE_DIR}/tests/ ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/)
  foreach(n ${nested})
    get_filename_component(d ${n} DIRECTORY)
    list(APPEND excluded ${d}/)
  endforeach()
  set(kept)
  foreach(s ${srcs})
    set(keep TRUE)
    foreach(e ${excluded})
      string(FIND "${s}" "${e}" pos)
      if(pos EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${s})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# ostrel_library(<target> [SHARED] [DEPS public...] [PRIVATE_DEPS private...])
# Includes resolve from the repository root: #include "platform/core/Error.h".
function(ostrel_library target)
  cmake_parse_arguments(A "SHARED" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  _ostrel_module_sources(srcs)
  if(A_SHARED)
    add_library(${target} SHARED ${srcs})
  elseif(srcs)
    add_library(${target} STATIC ${srcs})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(OSTREL_SANITIZER)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# ostrel_tests(<target> DEPS libs... [LABELS l...] [SANITIZE address|thread...] [SANITIZE_FILTER gtest-filter]
#              [ENVIRONMENT VAR=value...] [SOURCES_DIR dir])
# One GoogleTest binary from every .cpp under tests/ (or SOURCES_DIR). In a sanitizer build only
# binaries that ask for that sanitizer are built, and SANITIZE_FILTER narrows what runs there.
function(ostrel_tests target)
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCES_DIR;SANITIZE_FILTER" "DEPS;LABELS;SANITIZE;ENVIRONMENT" ${ARGN})
  if(OSTREL_SANITIZER AND NOT OSTREL_SANITIZER IN_LIST A_SANITIZE)
    return()
  endif()
  if(NOT A_SOURCES_DIR)
    set(A_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_SOURCES_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS} testsupport_main)
  set(labels ${A_LABELS})
  set(extra)
  if(OSTREL_SANITIZER)
    list(APPEND labels ${OSTREL_SANITIZER})
    if(A_SANITIZE_FILTER)
      set(extra TEST_FILTER ${A_SANITIZE_FILTER})
    endif()
  endif()
  set(env ${A_ENVIRONMENT} "OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OPENBLAS_NUM_THREADS=1"
      "ASAN_OPTIONS=detect_leaks=1" "UBSAN_OPTIONS=print_stacktrace=1"
      "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
  set(props ENVIRONMENT "${env}")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${extra}
    PROPERTIES ${props})
endfunction()

# ostrel_test_areas(<prefix> DEPS libs...)
# For a large library: one test binary per subfolder of tests/ (tests/audio -> <prefix>_audio_tests).
# A subfolder may hold a settings.cmake that sets AREA_DEPS, AREA_LABELS, AREA_SANITIZE,
# AREA_SANITIZE_FILTER and AREA_ENVIRONMENT for its binary, so areas never edit a shared file.
function(ostrel_test_areas prefix)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  list(SORT areas)
  foreach(dir ${areas})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(area ${dir} NAME)
    set(AREA_DEPS)
    set(AREA_LABELS)
    set(AREA_SANITIZE)
    set(AREA_SANITIZE_FILTER)
    set(AREA_ENVIRONMENT)
    if(EXISTS ${dir}/settings.cmake)
      include(${dir}/settings.cmake)
    endif()
    set(extra)
    if(AREA_SANITIZE_FILTER)
      set(extra SANITIZE_FILTER ${AREA_SANITIZE_FILTER})
    endif()
    ostrel_tests(${prefix}_${area}_tests SOURCES_DIR ${dir}
      DEPS ${A_DEPS} ${AREA_DEPS} LABELS ${AREA_LABELS} SANITIZE ${AREA_SANITIZE}
      ENVIRONMENT ${AREA_ENVIRONMENT} ${extra})
  endforeach()
endfunction()

# ostrel_fuzz_targets(DEPS libs...)
# Every fuzz/<name>.cpp of the module defines LLVMFuzzerTestOneInput for one parser of outside data;
# its seed corpus is the folder fuzz/<name>/. In the normal build each target is linked with a
# replay main and registered as a test that feeds it every seed once, so a crash on a known input
# fails the suite.
function(ostrel_fuzz_targets)
  if(NOT OSTREL_BUILD_TESTS OR OSTREL_SANITIZER)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE ${OSTREL_WARNINGS})
    target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS} fuzz_replay_main)
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()
