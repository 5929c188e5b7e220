# Compiles the column set and column list sources into a C++ source holding the tables
# COLS_Resources and COL_Resources; tools/columnc does the compiling and stops the build at
# the first fault, naming file and line.

# qs_embed_columns(<target> <sets.txt> <lists.txt>)
# Adds to <target> the source columns_data.cpp. A custom target carries the rule, so
# <target> may live in another folder than the tool.
function(qs_embed_columns target sets lists)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/columns_data.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND columnc --sets ${sets} --lists ${lists} --output ${output}
    DEPENDS columnc ${sets} ${lists}
    COMMENT "Compiling the column sets and lists"
    VERBATIM)
  add_custom_target(${target}_columns DEPENDS ${output})
  add_dependencies(${target} ${target}_columns)
  target_sources(${target} PRIVATE ${output})
endfunction()
