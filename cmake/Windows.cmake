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

# Every image's PE flags: relocatable (DYNAMICBASE) and without executable data (NX_COMPAT),
# as the linker gives by default, and NO_SEH: with DWARF unwinding nothing of ours registers a
# structured exception handler, and the flag tells the loader that none is to be trusted.
add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--no-seh)

# Version resources of the shipped images (cmake/WindowsPackage.cmake adds them).
enable_language(RC)

# The static libtiff and qpdf need the libraries of their JPEG and Deflate coding at link time.
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)

# The native build whose results the Windows build's tests compare with (make windows builds
# it first).
set(ZQ_REFERENCE_BIN_DIR "${PROJECT_SOURCE_DIR}/build/bin" CACHE PATH "bin folder of the native build")

# Test programs of folders that do build on Windows but that test what only POSIX has.
set(ZQ_POSIX_ONLY_TESTS
  exports_test                        # reads the ELF export tables (windows_exports covers the DLLs)
  toolkit_module_exports_test         # dlopen of the ELF modules
  toolkit_file_write_failure_test     # a file-size rlimit (Windows has none)
  toolkit_file_truncated_input_test   # runs loads in forked children
  batch_memory_limit_test             # jobs in forked children under an address-space rlimit
  load_pdf_bounds_test                # loads in forked children under an address-space limit
  output_xps_output_test              # XPS printing: Wine's spooler offers no XPS Document Writer
  output_split_zero_pages_test        # its stand-in module comes through SetDllDirectoryW, which
                                      # Windows searches after the application folder
)

# Test cases of programs that run on Windows, left out there (gtest filter patterns): cases
# that cannot run there, each with its reason.
set(ZQ_WINDOWS_EXCLUDED_CASES
  # Reads the ELF module's dynamic symbols (Modules.WindowsExportsAreExactlyTheNamedFunctions
  # checks the DLLs').
  "WriterModule.ExportsExactlyTheFiveFunctions"
  # The writer reads names and setup text in the ANSI code page: with the platform layer that
  # is UTF-8, which these bytes are not (or are, four-byte sequences included); Wine's 1252
  # holds every byte string. InfoStringsAreHexadecimal checks code-page text on both.
  "WriterTest.BytesThatAreNoTextInTheCodePageAreRefused" "Texts/InfoTest.SetupTextGivesTheDocumentInformation/non_ascii"
  # XPS outputs are printed (Wine's spooler offers no XPS Document Writer).
  "AlphaKindsByOutput/TransparencyTest.*_xps_*"
  # The compiler's std::filesystem makes no symbolic links on Windows (where making one needs
  # a privilege); the hard-link and other spellings run.
  "Spellings/InputAsOutputTest.IsRefusedBeforeAnythingIsWritten/*_symbolic_link"
  # "?" cannot stand in a Windows file name: the substituted name this guards cannot exist.
  "DataSafetyTest.OutputNameTheWriterCannotHoldFailsTheOpen"
  # fcnv: XPS output is printed, and Wine's spooler offers no XPS Document Writer.
  "FcnvXpsTest.*"
  # fcnv: Windows hands a program its arguments in UTF-16, so no argument is bytes that are
  # not UTF-8.
  "BadCommandLines/FcnvUsageTest.ExitsWithTwoAndWritesNothing/NameNotUtf8"
  # fcnv's loader: a buffer for the largest DIB (1 GiB), which a 32-bit process has no room
  # for (the loader then reports that it is out of memory without asking the library).
  "DibLoader.NoBufferIsLargerThanTheLargestDibTheLibraryDelivers" "DibLoader.ARefusedLoadLeavesTheBufferUntouched"
)

# The PDF reader's cases of the Linux stand-in's own answer to a temporary root that is a file
# (a folder of the process under /tmp); Windows names the variable's value as it is.
list(APPEND ZQ_WINDOWS_EXCLUDED_CASES "PathBufferTempTest.TempRootThatIsAFileGivesAFolderOfTheProcess"
  "ExtractionTest.WithoutTempFolderTheCurrentDirectoryIsNeverUsed")
