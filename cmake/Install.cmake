# Installation of the whole project, included by the top-level CMakeLists.txt once every
# module is defined: the program and every module into one module folder, as the application
# folder is laid out in the build (the modules find each other and the platform layer
# through $ORIGIN), fcnv on the PATH as a link into it, and the public header. The Windows
# build installs its package's layout instead (cmake/WindowsPackage.cmake).
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
set(ZQ_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/zqpmfcnv CACHE STRING
  "Folder, below the prefix, of the library's modules and fcnv")
install(TARGETS fcnv ${ZQ_INSTALLED_PLATFORM} ZqPmFcnv Ltkrn15u Ltfil15u ZqImgPdf
  RUNTIME DESTINATION ${ZQ_INSTALL_MODULE_DIR}
  LIBRARY DESTINATION ${ZQ_INSTALL_MODULE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ZqPmFcnv.h ${PROJECT_SOURCE_DIR}/include/ZqPmFcnvDibSize.h
  ${CMAKE_BINARY_DIR}/include/ZqPmFcnvVersion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# fcnv's manual page (when help2man wrote one) and its bash completion.
if(FCNV_MAN_PAGE)
  install(FILES ${FCNV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/fcnv.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fcnv)

# For host projects: the platform layer's header (a host loads the library with its
# LoadLibraryW), a CMake package and a pkg-config file. Both are relocatable.
set(ZQ_WINAPI_INCLUDE ${PROJECT_SOURCE_DIR}/winapi/include)
install(FILES ${ZQ_WINAPI_INCLUDE}/winapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zqpmfcnv)
install(DIRECTORY ${ZQ_WINAPI_INCLUDE}/winapi DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zqpmfcnv
  FILES_MATCHING PATTERN "*.h")
set(ZQ_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZqPmFcnv)
set(ZQ_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZQ_CONFIG_TO_PREFIX /prefix/${ZQ_CONFIG_DIR} /prefix)
file(RELATIVE_PATH ZQ_PC_TO_PREFIX /prefix/${ZQ_PC_DIR} /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/ZqPmFcnvConfig.cmake.in ${CMAKE_BINARY_DIR}/package/ZqPmFcnvConfig.cmake @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/zqpmfcnv.pc.in ${CMAKE_BINARY_DIR}/package/zqpmfcnv.pc @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/ZqPmFcnvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/ZqPmFcnvConfig.cmake ${CMAKE_BINARY_DIR}/package/ZqPmFcnvConfigVersion.cmake
  DESTINATION ${ZQ_CONFIG_DIR})
install(FILES ${CMAKE_BINARY_DIR}/package/zqpmfcnv.pc DESTINATION ${ZQ_PC_DIR})
install(CODE "
  set(zq_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(RELATIVE_PATH zq_target \"\${zq_prefix}/${CMAKE_INSTALL_BINDIR}\"
    \"\${zq_prefix}/${ZQ_INSTALL_MODULE_DIR}/fcnv\")
  file(MAKE_DIRECTORY \"\${zq_prefix}/${CMAKE_INSTALL_BINDIR}\")
  message(STATUS \"Installing: \${zq_prefix}/${CMAKE_INSTALL_BINDIR}/fcnv -> \${zq_target}\")
  file(CREATE_LINK \"\${zq_target}\" \"\${zq_prefix}/${CMAKE_INSTALL_BINDIR}/fcnv\" SYMBOLIC)
")
