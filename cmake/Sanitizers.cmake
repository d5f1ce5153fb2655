# QDX_SANITIZE=address builds everything (JUCE included) with AddressSanitizer
# and UndefinedBehaviorSanitizer; QDX_SANITIZE=thread with ThreadSanitizer.
if(QDX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QDX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QDX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QDX_SANITIZE must be empty, 'address' or 'thread'")
endif()
