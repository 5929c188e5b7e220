# Compiles the form template sources of a folder (<number>-<name>.txt) into a C++ source
# holding the table of their compiled templates; tools/formc does the compiling and stops
# the build at the first fault, naming file and line. An empty folder gives an empty table.

# qs_embed_forms(<target> <folder> <name> <table>)
# Adds to <target> the source <name>_data.cpp defining the BuiltInFormTemplate array
# <table>. Adding or removing a source changes formc's command line, which regenerates.
# A custom target carries the rule, so <target> may live in another folder.
function(qs_embed_forms target folder name table)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.txt)
  list(SORT sources)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_data.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND formc --output ${output} --table ${table} ${sources}
    DEPENDS formc ${sources}
    COMMENT "Compiling the form templates of ${folder}"
    VERBATIM)
  add_custom_target(${name}_forms DEPENDS ${output})
  add_dependencies(${target} ${name}_forms)
  target_sources(${target} PRIVATE ${output})
endfunction()
