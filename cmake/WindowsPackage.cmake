# The Windows package, included by the top-level CMakeLists.txt on Windows once every module is
# defined: the version resources of the shipped images, and the target windows_package
# (`make windows-package`), which writes ZqPmFcnv-<version>-win32.zip into the build folder
# with the ship set alone (scripts/windows-package.sh does the work):
#   bin/      the four modules, fcnv.exe and the compiler's runtime DLLs, stripped
#   include/  the host's headers
#   lib/      ZqPmFcnv.lib (for Microsoft's linker, made from ZqPmFcnv.def) and the CMake package
#   THIRD-PARTY-NOTICES
# and beside it ZqPmFcnv-<version>-win32-debug.zip, the images' debug information (each
# stripped image names its file through .gnu_debuglink).
set(ZQ_SHIP_TARGETS ZqPmFcnv Ltkrn15u Ltfil15u ZqImgPdf fcnv)
set(ZQ_SHIP_DESCRIPTION_ZqPmFcnv "Image file conversion library")
set(ZQ_SHIP_DESCRIPTION_Ltkrn15u "Imaging toolkit, kernel module")
set(ZQ_SHIP_DESCRIPTION_Ltfil15u "Imaging toolkit, file module")
set(ZQ_SHIP_DESCRIPTION_ZqImgPdf "PDF writer module")
set(ZQ_SHIP_DESCRIPTION_fcnv "Command-line host of the conversion library")

# One version resource per image, from the project's version.
foreach(target ${ZQ_SHIP_TARGETS})
  get_target_property(type ${target} TYPE)
  set(ZQ_RC_NAME ${target})
  set(ZQ_RC_DESCRIPTION ${ZQ_SHIP_DESCRIPTION_${target}})
  if(type STREQUAL "EXECUTABLE")
    set(ZQ_RC_TYPE VFT_APP)
    set(ZQ_RC_FILE ${target}.exe)
  else()
    set(ZQ_RC_TYPE VFT_DLL)
    set(ZQ_RC_FILE ${target}.dll)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package/version.rc.in ${CMAKE_BINARY_DIR}/package/version/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/package/version/${target}.rc)
endforeach()

# The libraries inside the images, each with its licence: the cross-built ones by their Debian
# source package (version in the prefix's versions.txt, copyright file under share/licenses)
# with the images that link them, the others by the machine's package that provides them.
# (minizip serves the XPS writer of the Linux stand-in only.)
set(ZQ_BUNDLED_SOURCES "zlib|Ltfil15u.dll, ZqImgPdf.dll" "libjpeg-turbo|Ltfil15u.dll, ZqImgPdf.dll"
  "libpng1.6|Ltfil15u.dll" "tiff|Ltfil15u.dll, ZqImgPdf.dll" "giflib|Ltfil15u.dll" "qpdf|Ltfil15u.dll"
  "openjpeg2|Ltfil15u.dll")
if(ZQ_JBIG2)
  list(APPEND ZQ_BUNDLED_SOURCES "jbig2dec|Ltfil15u.dll")
endif()
set(ZQ_BUNDLED_TOOLCHAIN_PACKAGES
  "gcc-mingw-w64-i686-posix-runtime|libgcc_s_dw2-1.dll, libstdc++-6.dll, libgomp-1.dll (the GCC runtime)"
  "mingw-w64-i686-dev|libwinpthread-1.dll and the start-up code in every image (the MinGW-w64 runtime)"
  "libcli11-dev|fcnv.exe (CLI11, its command line)")

find_program(ZQ_LLVM_DLLTOOL llvm-dlltool REQUIRED)
set(ZQ_PACKAGE_NAME ZqPmFcnv-${PROJECT_VERSION}-win32)
set(ZQ_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${ZQ_PACKAGE_NAME}.zip)
set(ZQ_PACKAGE_DEBUG_ZIP ${CMAKE_BINARY_DIR}/${ZQ_PACKAGE_NAME}-debug.zip)
set(ZQ_PACKAGE_INPUT ${CMAKE_BINARY_DIR}/package/windows)

# The CMake package for hosts built with Microsoft's tools.
set(ZQ_PACKAGE_DLLS)
foreach(target ${ZQ_SHIP_TARGETS})
  if(NOT target STREQUAL "fcnv")
    list(APPEND ZQ_PACKAGE_DLLS ${target}.dll)
  endif()
endforeach()
foreach(dll ${ZQ_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  list(APPEND ZQ_PACKAGE_DLLS ${name})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/ZqPmFcnvWindowsConfig.cmake.in
  ${ZQ_PACKAGE_INPUT}/ZqPmFcnvConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${ZQ_PACKAGE_INPUT}/ZqPmFcnvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

# What the script reads: bash assignments, file paths resolved at generation time.
set(images)
foreach(target ${ZQ_SHIP_TARGETS})
  string(APPEND images " \"$<TARGET_FILE:${target}>\"")
endforeach()
foreach(dll ${ZQ_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  string(APPEND images " \"${ZQ_OUTPUT_DIR}/${name}\"")
endforeach()
set(sources)
foreach(entry ${ZQ_BUNDLED_SOURCES})
  string(APPEND sources " \"${entry}\"")
endforeach()
set(toolchain_packages)
foreach(entry ${ZQ_BUNDLED_TOOLCHAIN_PACKAGES})
  string(APPEND toolchain_packages " \"${entry}\"")
endforeach()
file(GENERATE OUTPUT ${ZQ_PACKAGE_INPUT}/package.conf CONTENT "name=${ZQ_PACKAGE_NAME}
version=${PROJECT_VERSION}
zip=\"${ZQ_PACKAGE_ZIP}\"
debug_zip=\"${ZQ_PACKAGE_DEBUG_ZIP}\"
work=\"${CMAKE_BINARY_DIR}/package/stage\"
images=(${images})
headers=(\"${PROJECT_SOURCE_DIR}/include/ZqPmFcnv.h\" \"${PROJECT_SOURCE_DIR}/include/ZqPmFcnvDibSize.h\" \"${CMAKE_BINARY_DIR}/include/ZqPmFcnvVersion.h\")
cmake_files=(\"${ZQ_PACKAGE_INPUT}/ZqPmFcnvConfig.cmake\" \"${ZQ_PACKAGE_INPUT}/ZqPmFcnvConfigVersion.cmake\")
objcopy=\"${CMAKE_OBJCOPY}\"
dlltool=\"${ZQ_LLVM_DLLTOOL}\"
deps_prefix=\"${ZQ_DEPS_PREFIX}\"
bundled_sources=(${sources})
toolchain_packages=(${toolchain_packages})
")

set(ZQ_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/windows-package.sh)
set(depends)
foreach(target ${ZQ_SHIP_TARGETS})
  list(APPEND depends $<TARGET_FILE:${target}>)
endforeach()
add_custom_command(OUTPUT ${ZQ_PACKAGE_ZIP} ${ZQ_PACKAGE_DEBUG_ZIP}
  COMMAND bash ${ZQ_PACKAGE_SCRIPT} ${ZQ_PACKAGE_INPUT}/package.conf
  DEPENDS ${ZQ_PACKAGE_SCRIPT} ${ZQ_PACKAGE_INPUT}/package.conf ${depends} ${ZQ_DEPS_PREFIX}/versions.txt
  COMMENT "Packing ${ZQ_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(windows_package DEPENDS ${ZQ_PACKAGE_ZIP})

# cmake --install of the Windows build: the package's folder as the zip holds it.
install(CODE "
  if(NOT EXISTS \"${CMAKE_BINARY_DIR}/package/stage/${ZQ_PACKAGE_NAME}/bin/ZqPmFcnv.dll\")
    message(FATAL_ERROR \"the package is not made: build the target windows_package (make windows-package) first\")
  endif()
")
install(DIRECTORY ${CMAKE_BINARY_DIR}/package/stage/${ZQ_PACKAGE_NAME}/ DESTINATION . USE_SOURCE_PERMISSIONS)
