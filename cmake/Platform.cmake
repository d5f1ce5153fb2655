# Which platform folder each room builds (linux/ or windows/, beside the
# room's shared files), named once for every room. Any other system has none
# yet: the first room with platform code stops the configure and says where a
# port begins, rather than compiling the Linux folders for it.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(QDX_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(QDX_PLATFORM linux)
else()
  set(QDX_PLATFORM "")
endif()

# qdx_platform_folder(VAR): VAR names this room's folder for the system.
function(qdx_platform_folder var)
  if(QDX_PLATFORM STREQUAL "")
    file(RELATIVE_PATH room ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    message(FATAL_ERROR
      "${room}/ has a folder for Linux (linux/) and one for Windows (windows/), none for ${CMAKE_SYSTEM_NAME}. "
      "A port adds one beside them in each room; what each must provide: "
      "docs/architecture.md#another-platform")
  endif()
  set(${var} ${QDX_PLATFORM} PARENT_SCOPE)
endfunction()
