# The shipped binaries start on every supported x86_64 desktop (glibc 2.35 or
# later): they may need only libraries that all of them have under the same
# name (tests/packaging checks the list).
#
# JUCE's image code links the system's libpng and libjpeg. libpng16.so.16 is
# the same everywhere; libjpeg's name is not (libjpeg.so.62 on Debian,
# libjpeg.so.8 on Ubuntu), so its static archive is linked instead. JUCE
# decodes no JPEG for us, but its image format list refers to the decoder,
# so the library cannot simply be left out.
#
# On Windows both are the archives tools/windows/build-deps.sh builds, zlib
# Debian's mingw-w64 one.
add_library(qdx_image_libs INTERFACE)
if(WIN32)
  find_library(QDX_PNG_ARCHIVE NAMES libpng16.a REQUIRED)
  find_library(QDX_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
  find_path(QDX_IMAGE_INCLUDE_DIR NAMES png.h jpeglib.h REQUIRED)
  target_include_directories(qdx_image_libs SYSTEM INTERFACE ${QDX_IMAGE_INCLUDE_DIR})
  # After libpng, which needs it: the linker reads archives once, in order.
  target_link_libraries(qdx_image_libs INTERFACE ${QDX_PNG_ARCHIVE} ${QDX_JPEG_ARCHIVE} z)
else()
  pkg_check_modules(QDX_PNG REQUIRED IMPORTED_TARGET libpng16)
  find_library(QDX_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
  target_link_libraries(qdx_image_libs INTERFACE PkgConfig::QDX_PNG ${QDX_JPEG_ARCHIVE})
endif()

# The C++ and GCC runtimes linked in, so that no GLIBCXX_ or GCC_ symbol
# version is needed from the system: a newer build machine's libstdc++ would
# otherwise be required. The runtime's one use of a glibc newer than 2.35 is
# replaced (packaging/portable/Arc4random.cpp). Sanitizer and fuzz builds keep
# the shared runtimes that their own runtimes expect. A Windows build links
# everything in already (cmake/Windows.cmake).
function(qdx_portable_runtime target)
  if(QDX_SANITIZE STREQUAL "" AND NOT WIN32)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/portable/Arc4random.cpp)
  endif()
endfunction()
