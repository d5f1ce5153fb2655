# Our own targets build warning-free with -Wall -Wextra; JUCE's headers are
# included as system headers so their warnings stay out of our builds.
function(qdx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # mingw-w64's GCC 12 at -O2 takes the std::string inside a brace-built
  # aggregate (Result { ..., {}, ... }) for maybe uninitialised where the
  # Linux GCC 12 sees it is not; the same code is checked by the Linux build,
  # which keeps the warning.
  if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()
