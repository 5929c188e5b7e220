# Compiles the chart of accounts sources (resources/charts: keys.txt, minimal/, templates/,
# menu.txt) into a C++ source holding the built-in charts; tools/chartc does the compiling
# and stops the build at the first fault, naming file and line.

# qs_embed_charts(<target> <folder>)
# Adds to <target> the source charts_data.cpp. Adding or removing a source reconfigures, so
# that the new file is depended on.
function(qs_embed_charts target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.txt)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/charts_data.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND chartc --output ${output} ${folder}
    DEPENDS chartc ${sources}
    COMMENT "Compiling the charts of accounts"
    VERBATIM)
  add_custom_target(${target}_charts DEPENDS ${output})
  add_dependencies(${target} ${target}_charts)
  target_sources(${target} PRIVATE ${output})
endfunction()
