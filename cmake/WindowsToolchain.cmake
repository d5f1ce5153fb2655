# Cross-building for Windows 10/11 on x86-64 with Debian's mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake ...
# (`make windows` does it.) The -posix compilers carry the winpthreads-based
# C++ runtime that std::thread and std::mutex need; the -win32 ones lack them.
set(CMAKE_SYSTEM_NAME Windows)
# Windows' own name for x86-64, as CMake reports it on a Windows machine;
# libjpeg-turbo chooses its code paths by it.
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QDX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QDX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QDX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QDX_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's tree only; programs (juceaide,
# rsvg-convert, ImageMagick) run on the build machine. Further roots (the
# libraries tools/windows/build-deps.sh builds) are appended by the project.
set(CMAKE_FIND_ROOT_PATH /usr/${QDX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
