# JUCE's modules compiled once into one static library that every target of
# ours links, instead of once per executable.
add_library(qdx_juce STATIC)
target_link_libraries(qdx_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
  PUBLIC
    juce::juce_recommended_config_flags
    qdx_image_libs)  # instead of juce::pkgconfig_JUCE_IMG_LINUX_DEPS: cmake/Portable.cmake
target_compile_definitions(qdx_juce
  PUBLIC
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
target_include_directories(qdx_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:qdx_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qdx_juce INTERFACE
  $<TARGET_PROPERTY:qdx_juce,COMPILE_DEFINITIONS>)
set_target_properties(qdx_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# mingw-w64 only: a name JUCE's JPEG loader expects (see the header); and
# juce_graphics' #warning that DirectWrite is not used with MinGW (text is
# drawn with GDI; the embedded fonts still serve) is known, not news.
if(MINGW)
  target_compile_options(qdx_juce PRIVATE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/windows/JuceJpegBoolean.h" -Wno-cpp)
endif()
