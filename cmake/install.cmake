# What `cmake --install` (make install) puts under the prefix, the package config that
# gives find_package(impexp) its impexp::impexp, and the Debian package (make package).
include(CMakePackageConfigHelpers)

# The catalogs, copied where programs of the build tree look for them (install_layout.h).
file(GLOB impexp_catalogs ${PROJECT_SOURCE_DIR}/resources/*.json)
foreach(catalog IN LISTS impexp_catalogs)
  get_filename_component(name ${catalog} NAME)
  configure_file(${catalog} ${CMAKE_BINARY_DIR}/${IMPEXP_RESOURCE_DIR}/${name} COPYONLY)
endforeach()

install(TARGETS impexp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS impexp_sqlite_ext LIBRARY DESTINATION ${IMPEXP_EXTENSION_DIR} COMPONENT runtime)
install(FILES ${impexp_catalogs} DESTINATION ${IMPEXP_RESOURCE_DIR} COMPONENT runtime)

install(TARGETS impexp_library impexp_platform impexp_schema impexp_component impexp_transfer
        EXPORT impexpTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY include/impexp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
set(impexp_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/impexp)
install(EXPORT impexpTargets NAMESPACE impexp:: DESTINATION ${impexp_cmake_dir}
        COMPONENT development)
configure_package_config_file(cmake/impexpConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/impexpConfig.cmake
                              INSTALL_DESTINATION ${impexp_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/impexpConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/impexpConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/impexpConfigVersion.cmake
        DESTINATION ${impexp_cmake_dir} COMPONENT development)

# Debian packages: impexp (the command, its extension and catalogs), impexp-dev (the
# library, its headers and package config) and python3-impexp (the Python module, which
# finds the extension and catalogs of impexp), each with its dependencies declared.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME impexp)
set(CPACK_PACKAGE_VENDOR "impexp")
set(CPACK_PACKAGE_CONTACT "impexp maintainers <impexp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Carries a payroll class's base data from one database into another")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME impexp)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# The SQLite3 ODBC driver reaches database files through the extension; SQL Server
# through FreeTDS.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libsqliteodbc, tdsodbc, odbcinst")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME impexp-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "impexp (= ${PROJECT_VERSION}), libfmt-dev, libsqlite3-dev, unixodbc-dev, libicu-dev, pkgconf | pkg-config, cmake")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-impexp)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/python/debian/prerm)
# The extension module is built for one Python ABI (its file name says which).
set(IMPEXP_PYTHON_ABI ${IMPEXP_PYTHON_VERSION_MAJOR}.${IMPEXP_PYTHON_VERSION_MINOR})
math(EXPR IMPEXP_PYTHON_NEXT "${IMPEXP_PYTHON_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "impexp (= ${PROJECT_VERSION}), python3 (>= ${IMPEXP_PYTHON_ABI}), python3 (<< ${IMPEXP_PYTHON_VERSION_MAJOR}.${IMPEXP_PYTHON_NEXT})")
include(CPack)
