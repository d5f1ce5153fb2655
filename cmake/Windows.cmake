# The Windows build, cross-built on Debian with mingw-w64
# (cmake/WindowsToolchain.cmake; `make windows` configures build-windows and
# builds the third-party libraries into build-windows-deps).
#
# The programs must start on any Windows 10 or 11 on x86-64 as they are: no
# DLL beyond Windows' own, so everything else is linked in (tests/packaging/
# windows_imports.sh checks the imports).

# The target's libpng, libjpeg and GoogleTest/GoogleMock, built by
# tools/windows/build-deps.sh. The prefix becomes a find root, so that
# find_library, find_path and find_package (GTest's config package among them,
# for test suites cross-built later) look there as in the compiler's own tree.
set(QDX_WINDOWS_DEPS "" CACHE PATH
    "Prefix holding the target's libpng, libjpeg and GoogleTest (tools/windows/build-deps.sh DIR puts them in DIR/prefix)")
if(NOT IS_DIRECTORY "${QDX_WINDOWS_DEPS}/lib")
  message(FATAL_ERROR "QDX_WINDOWS_DEPS (${QDX_WINDOWS_DEPS}) holds no libraries: run tools/windows/build-deps.sh, or make windows")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QDX_WINDOWS_DEPS})

# Debian's JUCE CMake package is the build machine's, outside every find root.
if(NOT JUCE_DIR)
  file(GLOB qdx_juce_dirs /usr/lib/*/cmake/JUCE-7.*)
  list(GET qdx_juce_dirs 0 qdx_juce_dir)
  set(JUCE_DIR ${qdx_juce_dir} CACHE PATH "Debian's JUCE CMake package (juce-modules-source)")
endif()

# Each program carries its version information, icon and manifest as
# resources (packaging/windows/).
enable_language(RC)

# JUCE's modules compile to objects with more sections than COFF's default
# limit allows.
add_compile_options(-Wa,-mbig-obj)
# Everything linked in: the C++ and GCC runtimes and winpthreads (the -posix
# compilers' threads), besides the libraries above. A release build ships
# without symbols.
add_link_options(-static -static-libstdc++ -static-libgcc $<$<CONFIG:Release>:-s>)

# The Windows libraries our code and JUCE's call into, named once for every
# program. JUCE names its modules' own too; listing one that a program does
# not use adds no import.
add_library(qdx_windows_libs INTERFACE)
target_link_libraries(qdx_windows_libs INTERFACE
  gdi32 user32 comdlg32 ole32 oleaut32 imm32 shlwapi version winmm ws2_32 wininet
  uuid rpcrt4 shell32 comctl32 dxgi d2d1 dwrite dxguid d3d11
  setupapi hid cfgmgr32)  # the device link
