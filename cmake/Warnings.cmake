# Our own targets build warning-free with -Wall -Wextra; JUCE's headers are
# included as system headers so their warnings stay out of our builds.
function(qdx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
