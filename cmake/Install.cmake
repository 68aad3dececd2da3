# Install rules: headers, the shared library, a CMake package with a version
# file, and a pkg-config file.
set(VOLPROFILE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/volprofile")

install(TARGETS volprofile
  EXPORT volprofileTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY src/volprofile
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
  PATTERN "internal" EXCLUDE
  PATTERN "testing" EXCLUDE)
install(FILES "${PROJECT_BINARY_DIR}/include/volprofile/export.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/volprofile)

install(EXPORT volprofileTargets
  NAMESPACE volprofile::
  DESTINATION ${VOLPROFILE_CMAKE_DIR})

configure_package_config_file(cmake/volprofileConfig.cmake.in
  "${PROJECT_BINARY_DIR}/volprofileConfig.cmake"
  INSTALL_DESTINATION ${VOLPROFILE_CMAKE_DIR})
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/volprofileConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/volprofileConfig.cmake"
  "${PROJECT_BINARY_DIR}/volprofileConfigVersion.cmake"
  DESTINATION ${VOLPROFILE_CMAKE_DIR})

# The prefix is found from the file's own place, so that the package works
# wherever it is installed (also with cmake --install --prefix).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VOLPROFILE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VOLPROFILE_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" VOLPROFILE_PC_UP "${VOLPROFILE_PC_UP}")
  set(VOLPROFILE_PC_PREFIX "\${pcfiledir}/${VOLPROFILE_PC_UP}")
endif()
configure_file(cmake/volprofile.pc.in "${PROJECT_BINARY_DIR}/volprofile.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/volprofile.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
