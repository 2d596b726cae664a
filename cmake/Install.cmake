include(CMakePackageConfigHelpers)

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/Quirela)
cmake_path(GET BoringSSL_CRYPTO_LIBRARY PARENT_PATH boringsslDir)

# BoringSSL lies outside the loader's search path.
set_target_properties(quirela PROPERTIES EXPORT_NAME Core INSTALL_RPATH ${boringsslDir})

install(TARGETS quirela EXPORT QuirelaTargets INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# A host includes the C headers alone.
install(DIRECTORY include/quirela TYPE INCLUDE FILES_MATCHING PATTERN "*.h")
install(EXPORT QuirelaTargets NAMESPACE Quirela:: DESTINATION ${packageDir})

configure_package_config_file(cmake/QuirelaConfig.cmake.in QuirelaConfig.cmake INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(QuirelaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuirelaConfig.cmake
  ${PROJECT_BINARY_DIR}/QuirelaConfigVersion.cmake
  cmake/Dependencies.cmake
  cmake/FindBoringSSL.cmake
  DESTINATION ${packageDir})

# The pkg-config file finds the prefix from its own place, so an installed tree can be moved.
file(RELATIVE_PATH prefixFromPkgConfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/quirela.pc.in quirela.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quirela.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
