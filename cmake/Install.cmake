# What `cmake --install BUILD --prefix DIR` puts in DIR, for hosts outside
# this tree:
#
#   lib/                     the deliverables (libPalnest.so, libSprocade.so,
#                            "Linkora.dll", "Mavrion.dll", "Glimmet.dll") and
#                            every stand-in they link or load, one folder, so
#                            that a library loaded from its loader's folder
#                            ("Tessmark.dll", "Divx.dll") is found there; each
#                            library finds the others through RPATH $ORIGIN
#   lib/cmake/Palnest/       find_package(Palnest CONFIG): Palnest::Palnest
#   lib/cmake/Sprocade/      find_package(Sprocade CONFIG): Sprocade::Sprocade
#   lib/cmake/HallPlatform/  the stand-ins both link (HallPlatform::win32, ...),
#                            found by the two packages themselves
#   include/                 the deliverables' headers (Palnest/, sprocade/,
#                            Linkora.h, Mavrion.h, Glimmet.h)
#   include/HallPlatform/S/  the headers of stand-in S
#
# Tests, their support and the benchmarks are not installed.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(hall_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake)

# The stand-ins a host of Palnest or Sprocade links, directly or through
# them, and "bass.dll", which Sprocade loads from the program's folder: the
# host copies it there (HallPlatform::bass).
set(hall_platform_targets win32 com gdiplus mfc hall pictavo dressel tessmark_ui d3d8 bass)
# Stand-ins loaded at run time, or linked only by the COM servers and the
# network library: installed without targets.
set(hall_runtime_targets tessmark_dll shdocvw dshow divx ddraw winsock)

# What a host must share with the libraries: C++20, text literals in GBK
# (headers define some, and the libraries take and give GBK text) and, from
# a sanitizer configuration, that sanitizer. In this tree every target has
# them already.
target_compile_features(win32 PUBLIC cxx_std_20)
target_compile_options(win32 INTERFACE "$<INSTALL_INTERFACE:${HALL_TEXT_OPTIONS};${HALL_SANITIZE}>")
target_link_options(win32 INTERFACE "$<INSTALL_INTERFACE:${HALL_SANITIZE}>")

foreach(target IN LISTS hall_platform_targets)
  # Each stand-in's headers in a folder named after its own.
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_filename_component(standin ${source_dir} NAME)
  install(TARGETS ${target} EXPORT HallPlatform
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/HallPlatform/${standin})
endforeach()
install(TARGETS ${hall_runtime_targets} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS Palnest EXPORT Palnest LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS Sprocade EXPORT Sprocade LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS Linkora Mavrion Glimmet LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# hall_package(<name> [DEPENDS <package>]): the package files of an export
# set: <name>Config.cmake, its version and its targets, in lib/cmake/<name>.
# A package it depends on is taken from the same installed tree.
function(hall_package name)
  cmake_parse_arguments(P "" "DEPENDS" "" ${ARGN})
  set(destination ${hall_package_dir}/${name})
  set(HALL_PACKAGE ${name})
  set(HALL_PACKAGE_DEPENDS "")
  if(P_DEPENDS)
    set(HALL_PACKAGE_DEPENDS "find_dependency(${P_DEPENDS} ${PROJECT_VERSION} EXACT CONFIG
                PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH)")
  endif()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/packages/${name}Config.cmake)
  set(version ${CMAKE_CURRENT_BINARY_DIR}/packages/${name}ConfigVersion.cmake)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in ${config}
                                INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${version} VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(EXPORT ${name} NAMESPACE ${name}:: FILE ${name}Targets.cmake DESTINATION ${destination})
  install(FILES ${config} ${version} DESTINATION ${destination})
endfunction()

hall_package(HallPlatform)
hall_package(Palnest DEPENDS HallPlatform)
hall_package(Sprocade DEPENDS HallPlatform)

# The installed tree as hosts outside it use it: a host of Palnest and a game
# on Sprocade, each configured, built and run against a fresh install of this
# build (not under ThreadSanitizer, which runs the threaded tests only).
if(HALL_BUILD_TESTS AND NOT HALL_SANITIZER STREQUAL "tsan")
  add_test(NAME installed_hosts_test
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   "-DHOSTS=${PROJECT_SOURCE_DIR}/friends/tests/palnest_host|${PROJECT_SOURCE_DIR}/engine/core/tests/sprocade_host"
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}
                   -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_installed_host.cmake)
  set_tests_properties(installed_hosts_test PROPERTIES LABELS install TIMEOUT 600)
endif()
