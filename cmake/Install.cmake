# What `cmake --install` puts in place for programs outside this tree: Lexwright as a shared library
# with its C header, a pkg-config file and a CMake package (Lexwright::lexwright); Vocalith as its
# static libraries, their headers and a CMake package (Vocalith::vocalith and one target per area)
# that finds the libraries they stand on; each with an example in share/doc/<library>/. The install
# components "lexwright" and "vocalith" put each library alone; the application installs its own
# files, in the component "application", where it builds.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_VOCALITH_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vocalith)

# The CMake package <name>: its exported targets (export set <name>Targets, namespace <name>::),
# its config file from cmake/<name>Config.cmake.in and a version file, in the install component
# <component>.
function(_ostrel_install_package name version compatibility component)
  set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  set(dir ${CMAKE_BINARY_DIR}/packages)
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${destination} COMPONENT ${component})
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}Config.cmake.in
    ${dir}/${name}Config.cmake INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${dir}/${name}ConfigVersion.cmake VERSION ${version}
    COMPATIBILITY ${compatibility})
  install(FILES ${dir}/${name}Config.cmake ${dir}/${name}ConfigVersion.cmake DESTINATION ${destination}
    COMPONENT ${component})
endfunction()

function(_ostrel_install_lexwright)
  set_target_properties(lexwright_shared PROPERTIES EXPORT_NAME lexwright)
  target_include_directories(lexwright_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS lexwright_shared EXPORT LexwrightTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lexwright NAMELINK_COMPONENT lexwright)
  install(FILES ${PROJECT_SOURCE_DIR}/textnorm/core/lexwright.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT lexwright)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/outside/lexwright_example.c
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lexwright RENAME example.c COMPONENT lexwright)
  get_target_property(version lexwright_shared VERSION)
  _ostrel_install_package(Lexwright ${version} SameMajorVersion lexwright)
  set(dir ${CMAKE_BINARY_DIR}/packages)
  set(LEXWRIGHT_VERSION ${version})
  # The prefix as seen from the file's own folder, so that an install under any --prefix is found.
  string(REGEX REPLACE "[^/]+" ".." LEXWRIGHT_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lexwright.pc.in ${dir}/lexwright.pc @ONLY)
  install(FILES ${dir}/lexwright.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT lexwright)
endfunction()

# Every library of ours that `roots` link, directly or through others; Lexwright's own libraries
# are left out: outside the tree Vocalith reaches Lexwright through its C interface alone. With
# IMPORTED <var>, also the imported targets (the outside packages) the closure links.
function(_ostrel_link_closure out)
  cmake_parse_arguments(A "" "IMPORTED" "" ${ARGN})
  set(seen)
  set(outside)
  set(queue ${A_UNPARSED_ARGUMENTS})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    set(links)
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(type ${t} TYPE)
      if(p STREQUAL LINK_LIBRARIES AND type STREQUAL INTERFACE_LIBRARY)
        continue()
      endif()
      get_target_property(l ${t} ${p})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    foreach(l ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l MATCHES "^lexwright")
        continue()
      endif()
      set(imported TRUE)
      if(TARGET ${l})
        get_target_property(imported ${l} IMPORTED)
      endif()
      if(NOT imported)
        list(APPEND queue ${l})
      elseif(l MATCHES "::" OR l STREQUAL "torch")
        # Imported in the folder that found it, so not always a target from here.
        list(APPEND outside ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
  if(A_IMPORTED)
    list(REMOVE_DUPLICATES outside)
    set(${A_IMPORTED} ${outside} PARENT_SCOPE)
  endif()
endfunction()

# The outside package that provides an imported target, as the name of a block of
# VocalithConfig.cmake that finds it; a target no block finds stops the configuration, so that the
# installed package can never reference a target its users have no way to make.
function(_ostrel_dependency_of imported out)
  set(by_prefix Threads OpenSSL CURL ZLIB nlohmann_json ICU Eigen3 BLAS OpenMP)
  string(REGEX MATCH "^[^:]+" prefix "${imported}")
  if(imported MATCHES "^(torch|torch_library|c10|caffe2::.*)$")
    set(${out} Torch PARENT_SCOPE)
  elseif(imported MATCHES "^PkgConfig::(FFMPEG|SOXR|FFTW3F|LINK_GRAMMAR)$")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(imported MATCHES "::" AND prefix IN_LIST by_prefix)
    set(${out} ${prefix} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "Vocalith's package links ${imported}, which VocalithConfig.cmake does not find: "
      "add it there and to _ostrel_dependency_of")
  endif()
endfunction()

function(_ostrel_install_vocalith)
  _ostrel_link_closure(targets vocalith platform_ml_torch)
  # Per target, the outside packages its whole closure needs, so that find_package(Vocalith
  # COMPONENTS synthesis) looks only for what Vocalith::synthesis links (no libtorch, say).
  set(VOCALITH_COMPONENT_DEPENDENCIES "")
  set(VOCALITH_COMPONENTS "")
  foreach(t ${targets})
    _ostrel_link_closure(ignored ${t} IMPORTED outside)
    set(deps)
    foreach(i ${outside})
      _ostrel_dependency_of(${i} d)
      list(APPEND deps ${d})
    endforeach()
    list(REMOVE_DUPLICATES deps)
    list(SORT deps)
    string(REGEX REPLACE "^vocalith_" "" name ${t})
    list(APPEND VOCALITH_COMPONENTS ${name})
    string(APPEND VOCALITH_COMPONENT_DEPENDENCIES "set(_vocalith_needs_${name} \"${deps}\")\n")
    # Consumers compile the headers as C++20 whatever their own default.
    target_compile_features(${t} INTERFACE cxx_std_20)
  endforeach()
  foreach(t ${targets})
    # vocalith_<area> → Vocalith::<area>; the platform layers keep their names.
    string(REGEX REPLACE "^vocalith_" "" name ${t})
    set_target_properties(${t} PROPERTIES EXPORT_NAME ${name})
    # Built here against Lexwright's static library, installed against its shared one.
    get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(TRANSFORM links REPLACE "^lexwright$"
        "$<BUILD_INTERFACE:lexwright>;$<INSTALL_INTERFACE:Lexwright::lexwright>")
      list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:lexwright>$"
        "$<LINK_ONLY:$<BUILD_INTERFACE:lexwright>>;$<LINK_ONLY:$<INSTALL_INTERFACE:Lexwright::lexwright>>")
      set_target_properties(${t} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
    endif()
    # Each library's headers, under the paths the sources include them by.
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    get_target_property(type ${t} TYPE)
    if(rel AND NOT type STREQUAL INTERFACE_LIBRARY)
      install(DIRECTORY ${dir}/ DESTINATION ${OSTREL_VOCALITH_INCLUDEDIR}/${rel} COMPONENT vocalith
        FILES_MATCHING PATTERN "*.h"
        PATTERN tests EXCLUDE PATTERN testing EXCLUDE PATTERN fuzz EXCLUDE PATTERN tools EXCLUDE
        PATTERN resources EXCLUDE PATTERN readings EXCLUDE)
    endif()
  endforeach()
  install(TARGETS ${targets} EXPORT VocalithTargets COMPONENT vocalith
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/vocalith COMPONENT vocalith
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vocalith COMPONENT vocalith)
  # The version at compile time, as the package's version file has it.
  set(header ${CMAKE_BINARY_DIR}/packages/VocalithVersion.h)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VocalithVersion.h.in ${header} @ONLY)
  install(FILES ${header} DESTINATION ${OSTREL_VOCALITH_INCLUDEDIR}/Vocalith COMPONENT vocalith)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/outside/vocalith_example/
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vocalith/example COMPONENT vocalith)
  _ostrel_install_package(Vocalith ${PROJECT_VERSION} SameMinorVersion vocalith)
endfunction()

# ostrel_install_packages()
# Called once, after every module is known. A sanitizer build installs nothing of them.
function(ostrel_install_packages)
  if(OSTREL_SANITIZER)
    return()
  endif()
  _ostrel_install_lexwright()
  _ostrel_install_vocalith()
  if(OSTREL_BUILD_TESTS)
    # Installs into temporary prefixes, whole and by component, and builds the installed examples
    # and a C++ program against them, as a user would.
    add_test(NAME install.outside_programs
      COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/outside/check ${CMAKE_BINARY_DIR})
    set_tests_properties(install.outside_programs PROPERTIES LABELS install)
  endif()
endfunction()
