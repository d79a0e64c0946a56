# Helpers shared by every module. A module is a folder with a CMakeLists.txt that calls
# ostrel_library() and, when it has a tests/ folder, ostrel_tests().

set(OSTREL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# lld links the large test binaries about as fast as gold, several times as fast as the default
# linker, and unlike gold it prints no hundred warnings per address sanitizer binary about the
# runtime's hidden symbols. Shared libraries (the audio plug-in) keep the default linker, which
# exports nothing beyond their symbols.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fuse-ld=lld>)

# __FILE__ (in every test's assertions) names a source by its path in the tree, not on this
# machine: the objects of one clone or work tree then serve every other through the compiler cache.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Sanitizer builds compile the tree a second and third time: keep them cheap (-O1, line tables).
# CMake creates these entries empty for the chosen build type before this file runs, so an empty
# one is filled here.
foreach(lang C CXX)
  if(NOT CMAKE_${lang}_FLAGS_SANITIZE)
    set(CMAKE_${lang}_FLAGS_SANITIZE "-O1 -g1" CACHE STRING "Flags of the sanitizer builds" FORCE)
  endif()
endforeach()

if(OSTREL_SANITIZER AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang compiles the instrumented tree in about half gcc's time, and only clang has libFuzzer.
  message(FATAL_ERROR "The sanitizer builds need clang (cmake --preset asan or --preset tsan)")
endif()
if(OSTREL_SANITIZER STREQUAL "address")
  # One build serves the sanitizer tests and the fuzzers: ASan, UBSan and clang's float-to-integer
  # and integer checks (which gcc lacks) everywhere, and the fuzzer's coverage in the code a fuzz
  # target links (_ostrel_fuzz_coverage). The test binaries link the same objects; ASan's runtime
  # answers the coverage hooks there.
  # Unsigned wrap-around is defined behaviour that loops such as `for (i = n; i-- > 0;)` rely on:
  # its checks can continue, so the fuzzers stop on it (scripts/fuzz sets halt_on_error) and the
  # tests do not (their UBSAN_OPTIONS silence it); every other check stops the program.
  set(OSTREL_ASAN_CHECKS address,undefined,float-cast-overflow,integer,nullability)
  # The ignore list goes by its path from the build folder, where every compile runs, and under the
  # option's older name: ccache then hashes the list's contents rather than its absolute path, so
  # a second clone or work tree finds what the first one compiled.
  file(RELATIVE_PATH OSTREL_IGNORELIST ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/sanitize-ignorelist.txt)
  add_compile_options(-fsanitize=${OSTREL_ASAN_CHECKS}
    -fno-sanitize=implicit-conversion -fno-sanitize-recover=all
    -fsanitize-recover=unsigned-integer-overflow,unsigned-shift-base -fno-omit-frame-pointer
    -fsanitize-blacklist=${OSTREL_IGNORELIST})
  add_link_options(-fsanitize=${OSTREL_ASAN_CHECKS})
  add_custom_target(ostrel_fuzz)
elseif(OSTREL_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(OSTREL_SANITIZER)
  message(FATAL_ERROR "Unknown OSTREL_SANITIZER '${OSTREL_SANITIZER}'")
endif()

# The folder where makers keep what they make from pinned packages (real networks, voices, tables),
# outside the repository: $OSTREL_MODEL_CACHE, else $XDG_CACHE_HOME/ostrel, else ~/.cache/ostrel.
function(ostrel_model_cache out)
  if(DEFINED ENV{OSTREL_MODEL_CACHE})
    set(${out} "$ENV{OSTREL_MODEL_CACHE}" PARENT_SCOPE)
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(${out} "$ENV{XDG_CACHE_HOME}/ostrel" PARENT_SCOPE)
  else()
    set(${out} "$ENV{HOME}/.cache/ostrel" PARENT_SCOPE)
  endif()
endfunction()

# ostrel_cache_maker(<target> MAKER script LIBRARY test-kit-library [DEPENDS file...] [COMMENT text])
# Gives the test kit the cache (OSTREL_MODEL_CACHE) and the user's own HOME (OSTREL_USER_HOME: test
# mains move HOME, and npm needs the user's settings), and has <target> run the maker on the cache
# beside the compiling (once, and again when it or DEPENDS change): no test waits for the download,
# nor do tests started side by side all wait for one maker. A test still runs the maker, which then
# only checks what it finds. Where nothing can be made (offline), the build goes on and says so, and
# the tests report the maker's output.
function(ostrel_cache_maker target)
  cmake_parse_arguments(A "" "MAKER;LIBRARY;COMMENT" "DEPENDS" ${ARGN})
  ostrel_model_cache(cache)
  target_compile_definitions(${A_LIBRARY} PRIVATE OSTREL_MODEL_CACHE="${cache}" OSTREL_USER_HOME="$ENV{HOME}")
  set(made ${CMAKE_CURRENT_BINARY_DIR}/${target}.made)
  add_custom_command(OUTPUT ${made}
    COMMAND bash -c [[bash "$0" "$1" >/dev/null && touch "$2" || echo "warning: nothing made by $0 in $1; its tests try again" >&2]]
      ${A_MAKER} ${cache} ${made}
    DEPENDS ${A_MAKER} ${A_DEPENDS}
    COMMENT "${A_COMMENT} in ${cache}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${made})
endfunction()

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
  set(excluded ${CMAKE_CURRENT_SOURCE_DIR}/tests/)
  file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/fuzz/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${fuzzers})
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND excluded ${d}/)
  endforeach()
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
  _ostrel_record_library(${target} ${A_DEPS} ${A_PRIVATE_DEPS})
  if(A_SHARED)
    add_library(${target} SHARED ${srcs})
  elseif(srcs)
    add_library(${target} STATIC ${srcs})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  _ostrel_library_settings(${target} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS})
endfunction()

# ostrel_test_library(<target> SOURCES files... [DEPS public...] [PRIVATE_DEPS private...])
# A library for test binaries only (a private daemon, a test double).
function(ostrel_test_library target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  _ostrel_library_settings(${target} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS})
endfunction()

# Includes from the repository root, our warnings and the dependencies, for every library.
function(_ostrel_library_settings target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  # Installed headers keep the paths they are included by, under include/vocalith.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vocalith>)
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  # A sanitizer build compiles a library only when a test binary of that build links it.
  if(OSTREL_SANITIZER)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# Every library with its folder and declared dependencies, for the layering check.
function(_ostrel_record_library target)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(JOIN " " deps ${ARGN})
  set_property(GLOBAL APPEND PROPERTY OSTREL_LIBRARIES "${target}\t${dir}\t${deps}")
endfunction()

# ostrel_umbrella(<target>)
# An INTERFACE library linking the library of every area of the current folder except the test
# kits (folders named testkit*), for callers that want the whole package. An area is a subfolder
# with a library, or one inside a family folder (a subfolder that builds no library of its own).
function(ostrel_umbrella target)
  get_property(libraries GLOBAL PROPERTY OSTREL_LIBRARIES)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(dirs)
  foreach(entry ${libraries})
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 1 dir)
    list(APPEND dirs ${dir})
  endforeach()
  set(areas)
  foreach(entry ${libraries})
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 0 lib)
    list(GET fields 1 dir)
    get_filename_component(parent "${dir}" DIRECTORY)
    get_filename_component(grandparent "${parent}" DIRECTORY)
    if(parent STREQUAL here)
      set(top ${dir})
    elseif(grandparent STREQUAL here AND NOT parent IN_LIST dirs)
      set(top ${parent})
    else()
      continue()
    endif()
    get_filename_component(top ${top} NAME)
    if(NOT top MATCHES "^testkit")
      list(APPEND areas ${lib})
    endif()
  endforeach()
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${areas})
  _ostrel_record_library(${target} ${areas})
endfunction()

# ostrel_layering_check()
# Writes every library's folder and declared dependencies to layers.txt and registers the test
# that compares them with what the sources of Vocalith and app/core include (scripts/check-layers).
function(ostrel_layering_check)
  if(NOT OSTREL_BUILD_TESTS OR OSTREL_SANITIZER)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY OSTREL_LIBRARIES)
  string(REPLACE ";" "\n" text "${libraries}")
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}\n")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME layering COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check-layers
           ${CMAKE_BINARY_DIR}/layers.txt ${PROJECT_SOURCE_DIR} Vocalith app/core)
  set_tests_properties(layering PROPERTIES LABELS layering)
  # The check itself, on small trees with the faults it must find.
  add_test(NAME layering.cases COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check-layers-cases)
  set_tests_properties(layering.cases PROPERTIES LABELS layering)
endfunction()

find_program(OSTREL_ENV_PROGRAM env REQUIRED)
# The sanitizers' run-time options, for every test and fuzz target run.
set(OSTREL_SANITIZER_OPTIONS "ASAN_OPTIONS=detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:silence_unsigned_overflow=1"
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")

option(OSTREL_TESTS_BESIDE_ADDRESS_BUILD
  "Build and register only the tests that the address sanitizer build does not run (scripts/test runs both builds' tests as one suite)" OFF)

# The gtest filter that selects what the address sanitizer build leaves out of a binary's tests: the
# negative patterns of its address filter, as positive ones. Empty when it runs them all.
function(_ostrel_address_filter out)
  set(left_out)
  foreach(f ${ARGN})
    if(f MATCHES "^address=(.*)$")
      set(f ${CMAKE_MATCH_1})
    elseif(f MATCHES "^thread=")
      continue()
    endif()
    if(NOT f MATCHES "^-")
      message(FATAL_ERROR "An address sanitizer filter holds only patterns it leaves out (\"-A:B\"), not \"${f}\"")
    endif()
    string(SUBSTRING "${f}" 1 -1 left_out)
  endforeach()
  set(${out} "${left_out}" PARENT_SCOPE)
endfunction()

# ostrel_tests(<target> DEPS libs... [LABELS l...] [SANITIZE address|thread...] [SANITIZE_FILTER f...]
#              [ENVIRONMENT VAR=value...] [SOURCES_DIR dir] [EXCLUDE subfolder...])
# One GoogleTest binary from every .cpp under tests/ (or SOURCES_DIR) except the EXCLUDE subfolders
# (binaries of their own). In a sanitizer build only binaries that ask for that sanitizer are
# built ("thread:<subfolder>", once per subfolder, builds only those subfolders' tests for it), and SANITIZE_FILTER
# narrows what runs there: a gtest filter for every sanitizer, or "thread=<filter>" for one.
function(ostrel_tests target)
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCES_DIR" "DEPS;LABELS;SANITIZE;SANITIZE_FILTER;ENVIRONMENT;EXCLUDE" ${ARGN})
  if(NOT A_SOURCES_DIR)
    set(A_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(only)
  set(rest_filter)
  if(NOT OSTREL_SANITIZER AND OSTREL_TESTS_BESIDE_ADDRESS_BUILD AND "address" IN_LIST A_SANITIZE)
    # The address sanitizer build runs these tests; this build keeps only those it leaves out.
    _ostrel_address_filter(rest_filter ${A_SANITIZE_FILTER})
    if(NOT rest_filter)
      return()
    endif()
  endif()
  if(OSTREL_SANITIZER)
    set(wanted FALSE)
    foreach(s ${A_SANITIZE})
      if(s STREQUAL OSTREL_SANITIZER)
        set(wanted TRUE)
      elseif(s MATCHES "^${OSTREL_SANITIZER}:(.+)$")
        set(wanted TRUE)
        list(APPEND only ${A_SOURCES_DIR}/${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT wanted)
      return()
    endif()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_SOURCES_DIR}/*.cpp)
  if(only)
    list(JOIN only "/|^" only_regex)
    list(FILTER srcs INCLUDE REGEX "^${only_regex}/")
  endif()
  foreach(sub ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${A_SOURCES_DIR}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  # The work a test measures runs in the libraries, built as their build type says; the test code
  # itself is built for a short compile (in a sanitizer build, every line of it stays checked).
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS} $<IF:$<BOOL:${OSTREL_SANITIZER}>,-O0,-O1>)
  target_link_libraries(${target} PRIVATE ${A_DEPS} testsupport_main)
  set(labels ${A_LABELS})
  set(extra)
  if(rest_filter)
    set(extra TEST_FILTER "${rest_filter}")
  endif()
  if(OSTREL_SANITIZER)
    list(APPEND labels ${OSTREL_SANITIZER})
    foreach(f ${A_SANITIZE_FILTER})
      if(f MATCHES "^(address|thread)=(.*)$")
        if(CMAKE_MATCH_1 STREQUAL OSTREL_SANITIZER)
          set(extra TEST_FILTER "${CMAKE_MATCH_2}")
        endif()
      else()
        set(extra TEST_FILTER "${f}")
      endif()
    endforeach()
  endif()
  set(env ${A_ENVIRONMENT} "OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OPENBLAS_NUM_THREADS=1"
      ${OSTREL_SANITIZER_OPTIONS})
  # The variables go on the command line: gtest_discover_tests keeps only the first entry of a
  # list-valued ENVIRONMENT property. env(1) starts in a fifth of the time of `cmake -E env`, which
  # counts once per test. The test runner runs each test in a fork of a server of the binary,
  # which is loaded once (platform/testsupport/TestServer.h).
  add_dependencies(${target} ostrel_test_runner)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${OSTREL_ENV_PROGRAM};${env};${CMAKE_BINARY_DIR}/ostrel_test_runner")
  set(props)
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  if(OSTREL_SANITIZER STREQUAL "address")
    # Its tests alone keep a core busy each (with twice as many the sound recordings missed their
    # timing), so in a suite run at two tests per core each counts for two.
    list(APPEND props PROCESSORS 2)
  endif()
  set(props_keyword)
  if(props)
    set(props_keyword PROPERTIES)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${extra}
    ${props_keyword} ${props})
endfunction()

# ostrel_fuzz_targets(DEPS libs...)
# Every fuzz/<name>.cpp of the module (or of one of its areas' folders that is not a module of its
# own) defines LLVMFuzzerTestOneInput for one parser of outside data; its seed corpus is the folder
# fuzz/<name>/. Each is registered as the test fuzz.<name>, which feeds it every seed once, so a
# crash on a known input fails the suite. In the normal build each target is linked with a replay
# main (and left out beside an address sanitizer build, which replays them itself). In the address
# sanitizer build (preset "asan") each is a libFuzzer binary; build-asan/fuzz-targets.txt lists
# them for scripts/fuzz, and the target ostrel_fuzz builds them all.
function(ostrel_fuzz_targets)
  if(NOT OSTREL_BUILD_TESTS OR OSTREL_SANITIZER STREQUAL "thread")
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(src ${srcs})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(leaf ${dir} NAME)
    if(NOT leaf STREQUAL "fuzz")
      continue()
    endif()
    set(own TRUE)
    foreach(n ${nested})
      get_filename_component(d ${n} DIRECTORY)
      string(FIND "${src}" "${d}/" pos)
      if(pos EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(NOT own)
      continue()
    endif()
    get_filename_component(name ${src} NAME_WE)
    if(NOT OSTREL_SANITIZER AND OSTREL_TESTS_BESIDE_ADDRESS_BUILD)
      continue()  # the address sanitizer build replays the seeds
    endif()
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE ${OSTREL_WARNINGS})
    if(OSTREL_SANITIZER STREQUAL "address")
      target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY OSTREL_FUZZ_TARGETS fuzz_${name})
      add_dependencies(ostrel_fuzz fuzz_${name})
      set_property(GLOBAL APPEND PROPERTY OSTREL_FUZZ_LIST "${name} $<TARGET_FILE:fuzz_${name}> ${dir}/${name}")
      # -runs=0: every seed once, then stop.
      add_test(NAME fuzz.${name} COMMAND ${OSTREL_ENV_PROGRAM} ${OSTREL_SANITIZER_OPTIONS}
        $<TARGET_FILE:fuzz_${name}> -runs=0 ${dir}/${name})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    else()
      target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS} fuzz_replay_main)
      add_test(NAME fuzz.${name} COMMAND fuzz_${name} ${dir}/${name})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    endif()
  endforeach()
endfunction()

# The address sanitizer build's list of fuzz targets for scripts/fuzz: "name binary seeds" per line.
function(_ostrel_write_fuzz_list)
  get_property(list GLOBAL PROPERTY OSTREL_FUZZ_LIST)
  list(JOIN list "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}\n")
endfunction()

# The fuzzer's coverage goes into every fuzz target and every library it links, directly or
# through others, and nowhere else: the tests' own code and the libraries no fuzz target reaches
# gain nothing from it, and it costs a fifth to a third of their compile time and slows their runs.
function(_ostrel_fuzz_coverage)
  get_property(pending GLOBAL PROPERTY OSTREL_FUZZ_TARGETS)
  set(seen)
  while(pending)
    list(POP_FRONT pending t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(NOT TARGET "${t}")
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(t IN_LIST seen OR imported)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
      get_target_property(deps ${t} LINK_LIBRARIES)
      if(deps)
        list(APPEND pending ${deps})
      endif()
    endif()
    get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
endfunction()

if(OSTREL_SANITIZER STREQUAL "address")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ostrel_write_fuzz_list)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ostrel_fuzz_coverage)
endif()
