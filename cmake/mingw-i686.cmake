# Cross settings of the 32-bit Windows build: MinGW-w64's i686 compilers with the posix thread
# model, the libraries that scripts/windows-deps.sh builds into ZQ_DEPS_PREFIX, and Wine as the
# emulator that runs the test programs, so CTest runs them as it does natively.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(ZQ_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH "Cross-built libraries")
set(CMAKE_FIND_ROOT_PATH ${ZQ_DEPS_PREFIX} /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds the prefix's .pc files through the prefix path; the machine's own stay out.
set(CMAKE_PREFIX_PATH ${ZQ_DEPS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${ZQ_DEPS_PREFIX}/lib/pkgconfig")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
