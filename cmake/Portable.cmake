# The shipped binaries start on every supported x86_64 desktop (glibc 2.35 or
# later): they may need only libraries that all of them have under the same
# name (tests/packaging checks the list).
#
# JUCE's image code links the system's libpng and libjpeg. libpng16.so.16 is
# the same everywhere; libjpeg's name is not (libjpeg.so.62 on Debian,
# libjpeg.so.8 on Ubuntu), so its static archive is linked instead. JUCE
# decodes no JPEG for us, but its image format list refers to the decoder,
# so the library cannot simply be left out.
pkg_check_modules(QDX_PNG REQUIRED IMPORTED_TARGET libpng16)
find_library(QDX_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
add_library(qdx_image_libs INTERFACE)
target_link_libraries(qdx_image_libs INTERFACE PkgConfig::QDX_PNG ${QDX_JPEG_ARCHIVE})

# The C++ and GCC runtimes linked in, so that no GLIBCXX_ or GCC_ symbol
# version is needed from the system: a newer build machine's libstdc++ would
# otherwise be required. The runtime's one use of a glibc newer than 2.35 is
# replaced (packaging/portable/Arc4random.cpp). Sanitizer and fuzz builds keep
# the shared runtimes that their own runtimes expect.
function(qdx_portable_runtime target)
  if(QDX_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/portable/Arc4random.cpp)
  endif()
endfunction()
