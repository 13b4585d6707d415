# The host's reference, generated from the public headers by Doxygen when it is present (the
# build does not need it) and installed with the package under share/doc/ZqPmFcnv/reference.
include(GNUInstallDirs)
find_package(Doxygen QUIET)
set(ZQ_HAVE_REFERENCE ${DOXYGEN_FOUND})
if(DOXYGEN_FOUND)
  set(ZQ_REFERENCE_DIR ${CMAKE_BINARY_DIR}/docs/reference)
  file(MAKE_DIRECTORY ${ZQ_REFERENCE_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${ZQ_REFERENCE_DIR}/html/index.html
    COMMAND Doxygen::doxygen ${CMAKE_BINARY_DIR}/docs/Doxyfile
    DEPENDS ${PROJECT_SOURCE_DIR}/include/ZqPmFcnv.h ${PROJECT_SOURCE_DIR}/include/ZqPmFcnvDibSize.h
      ${CMAKE_BINARY_DIR}/include/ZqPmFcnvVersion.h ${CMAKE_BINARY_DIR}/docs/Doxyfile
    COMMENT "Generating the host's reference with Doxygen")
  add_custom_target(reference ALL DEPENDS ${ZQ_REFERENCE_DIR}/html/index.html)
  install(DIRECTORY ${ZQ_REFERENCE_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference)
endif()
