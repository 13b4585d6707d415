# Settings of the Windows build, included by the top-level CMakeLists.txt once the libraries
# are found.

# One runtime model for the whole application folder: every module and program uses the
# compiler's runtime DLLs (libgcc, libstdc++, winpthreads, libgomp), which are copied into the
# folder. A module that linked libgcc statically while libgomp stays a DLL would register its
# unwind frames with another unwinder than the one an exception is thrown through.
add_link_options(-shared-libgcc)
foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll libgomp-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS ${dll_path})
    message(FATAL_ERROR "the compiler's runtime ${dll} is missing")
  endif()
  file(COPY ${dll_path} DESTINATION ${ZQ_OUTPUT_DIR})
  list(APPEND ZQ_RUNTIME_DLLS ${dll_path})
endforeach()

# The static libtiff needs the libraries of its JPEG and Deflate codecs at link time.
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)

# The native build whose results the Windows build's tests compare with (make windows builds
# it first).
set(ZQ_REFERENCE_BIN_DIR "${PROJECT_SOURCE_DIR}/build/bin" CACHE PATH "bin folder of the native build")
