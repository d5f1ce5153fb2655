# Icons are drawn once, as SVG, and turned into PNGs by rsvg-convert
# (librsvg2-bin). Rendering happens at configure time because JUCE's
# juce_add_binary_data wants its files to exist then; the SVG is a configure
# dependency, so editing it re-renders on the next build.
find_program(QDX_RSVG_CONVERT rsvg-convert REQUIRED)

function(qdx_render_svg svg png width height)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
  get_filename_component(folder ${png} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(
    COMMAND ${QDX_RSVG_CONVERT} --width ${width} --height ${height} --output ${png} ${svg}
    RESULT_VARIABLE status ERROR_VARIABLE message)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert could not render ${svg}: ${message}")
  endif()
endfunction()
