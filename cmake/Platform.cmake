# Which platform folder each room builds (linux/ or windows/, beside the
# room's shared files), named once for every room. Any other system has none
# yet, and the configure stops here, before JUCE, libsodium or any room looks
# for its system's libraries, and says where a port begins.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(QDX_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(QDX_PLATFORM linux)
else()
  message(FATAL_ERROR
    "The rooms have a folder for Linux (linux/) and one for Windows (windows/), none for ${CMAKE_SYSTEM_NAME}. "
    "A port maps ${CMAKE_SYSTEM_NAME} to its folder in cmake/Platform.cmake and adds that folder beside them in each room; "
    "what each must provide: docs/architecture.md#another-platform")
endif()

# qdx_platform_folder(VAR): VAR names this room's folder for the system. A
# port in progress, its system mapped above, stops at the first room that has
# no folder for it yet.
function(qdx_platform_folder var)
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${QDX_PLATFORM})
    file(RELATIVE_PATH room ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    message(FATAL_ERROR
      "${room}/ has a folder for Linux (linux/) and one for Windows (windows/), none for ${CMAKE_SYSTEM_NAME} (${QDX_PLATFORM}/). "
      "A port adds one beside them in each room; what each must provide: "
      "docs/architecture.md#another-platform")
  endif()
  set(${var} ${QDX_PLATFORM} PARENT_SCOPE)
endfunction()
