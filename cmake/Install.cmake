# What `cmake --install` puts in place for programs outside this tree: Lexwright as a shared library
# with its C header, a pkg-config file and a CMake package (Lexwright::lexwright); Vocalith as its
# static libraries, their headers and a CMake package (Vocalith::vocalith and one target per area)
# that finds the libraries they stand on. The application installs its own files where it builds.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_VOCALITH_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vocalith)

# The CMake package <name>: its exported targets (export set <name>Targets, namespace <name>::),
# its config file from cmake/<name>Config.cmake.in and a version file.
function(_ostrel_install_package name version compatibility)
  set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  set(dir ${CMAKE_BINARY_DIR}/packages)
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${destination})
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}Config.cmake.in
    ${dir}/${name}Config.cmake INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${dir}/${name}ConfigVersion.cmake VERSION ${version}
    COMPATIBILITY ${compatibility})
  install(FILES ${dir}/${name}Config.cmake ${dir}/${name}ConfigVersion.cmake DESTINATION ${destination})
endfunction()

function(_ostrel_install_lexwright)
  set_target_properties(lexwright_shared PROPERTIES EXPORT_NAME lexwright)
  target_include_directories(lexwright_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS lexwright_shared EXPORT LexwrightTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/textnorm/core/lexwright.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  get_target_property(version lexwright_shared VERSION)
  _ostrel_install_package(Lexwright ${version} SameMajorVersion)
  set(dir ${CMAKE_BINARY_DIR}/packages)
  set(LEXWRIGHT_VERSION ${version})
  # The prefix as seen from the file's own folder, so that an install under any --prefix is found.
  string(REGEX REPLACE "[^/]+" ".." LEXWRIGHT_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lexwright.pc.in ${dir}/lexwright.pc @ONLY)
  install(FILES ${dir}/lexwright.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# Every library of ours that `roots` link, directly or through others; Lexwright's own libraries
# are left out: outside the tree Vocalith reaches Lexwright through its C interface alone.
function(_ostrel_link_closure out)
  set(seen)
  set(queue ${ARGN})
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
      if(TARGET ${l} AND NOT l MATCHES "^lexwright")
        get_target_property(imported ${l} IMPORTED)
        if(NOT imported)
          list(APPEND queue ${l})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_ostrel_install_vocalith)
  _ostrel_link_closure(targets vocalith platform_ml_torch)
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
      install(DIRECTORY ${dir}/ DESTINATION ${OSTREL_VOCALITH_INCLUDEDIR}/${rel}
        FILES_MATCHING PATTERN "*.h"
        PATTERN tests EXCLUDE PATTERN testing EXCLUDE PATTERN fuzz EXCLUDE PATTERN tools EXCLUDE
        PATTERN resources EXCLUDE PATTERN readings EXCLUDE)
    endif()
  endforeach()
  install(TARGETS ${targets} EXPORT VocalithTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/vocalith
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vocalith)
  _ostrel_install_package(Vocalith ${PROJECT_VERSION} SameMinorVersion)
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
    # Installs into a temporary prefix and builds a C and a C++ program against it, as a user would.
    add_test(NAME install.outside_programs
      COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/outside/check ${CMAKE_BINARY_DIR})
    set_tests_properties(install.outside_programs PROPERTIES LABELS install)
  endif()
endfunction()
