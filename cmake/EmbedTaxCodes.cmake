# Compiles the default tax-code table, resources/taxcodes/defaults.txt, into a C++ source.
#
# Included, it defines qs_embed_tax_codes(); run with -P, it is the generator that the
# build calls whenever the table changes. The table's format is described at its top:
# one row a line, eight cells separated by "|", "#" lines and blank lines ignored. A
# malformed row stops the build with the file and line named.

set(_qs_embed_taxcodes_script ${CMAKE_CURRENT_LIST_FILE})

# qs_embed_tax_codes(<target> <table file>)
# Adds to <target> a generated source holding master_rate_table from the file.
function(qs_embed_tax_codes target table)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/taxcodes_data.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DQS_TAXCODES_TABLE=${table} -DQS_TAXCODES_OUTPUT=${output}
            -P ${_qs_embed_taxcodes_script}
    DEPENDS ${table} ${_qs_embed_taxcodes_script}
    COMMENT "Compiling the default tax codes"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE OR NOT DEFINED QS_TAXCODES_OUTPUT)
  return()
endif()
cmake_policy(VERSION 3.25)  # empty cells are list elements too

# A C++ string literal of a cell; \s stands for a blank the cell's trimming would drop.
function(_qs_tax_literal text result)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\\\\s" " " text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")  # never a trigraph
  set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A rate cell: a decimal percentage, or "all" for the all-tax marker -1.
function(_qs_tax_rate cell where result)
  if(cell STREQUAL "all")
    set(${result} "-1.0" PARENT_SCOPE)
  elseif(cell MATCHES "^[0-9]+(\\.[0-9]+)?$")
    if(cell MATCHES "\\.")
      set(${result} "${cell}" PARENT_SCOPE)
    else()
      set(${result} "${cell}.0" PARENT_SCOPE)
    endif()
  else()
    message(FATAL_ERROR "${where}: a rate is a percentage or \"all\", not \"${cell}\"")
  endif()
endfunction()

file(READ ${QS_TAXCODES_TABLE} content)
string(ASCII 13 cr)
string(REPLACE "${cr}\n" "\n" content "${content}")
string(APPEND content "\n")
set(rows "")
set(count 0)
set(number 0)
while(NOT content STREQUAL "")
  string(FIND "${content}" "\n" end)
  string(SUBSTRING "${content}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${content}" ${next} -1 content)
  math(EXPR number "${number} + 1")
  set(where "${QS_TAXCODES_TABLE}:${number}")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "[;\\[\\]]")
    message(FATAL_ERROR "${where}: \";\", \"[\" and \"]\" are not taken in a row")
  endif()
  # The row as a CMake list of its cells, each trimmed.
  string(REPLACE "|" ";" cells "${line}")
  list(LENGTH cells cell_count)
  if(NOT cell_count EQUAL 8)
    message(FATAL_ERROR "${where}: a row has 8 cells, this one ${cell_count}")
  endif()
  set(trimmed "")
  foreach(cell IN LISTS cells)
    string(STRIP "${cell}" cell)
    list(APPEND trimmed "${cell}")
  endforeach()
  list(GET trimmed 0 locale)
  list(GET trimmed 1 code)
  list(GET trimmed 2 before)
  list(GET trimmed 3 changeover)
  list(GET trimmed 4 from)
  list(GET trimmed 5 type)
  list(GET trimmed 6 formula)
  list(GET trimmed 7 name)
  if(NOT locale MATCHES "^[A-Z](-[A-Z][A-Z])?$")
    message(FATAL_ERROR "${where}: \"${locale}\" is no locale tag")
  endif()
  string(LENGTH "${code}" length)
  if(length EQUAL 0 OR length GREATER 4)
    message(FATAL_ERROR "${where}: a code has 1 to 4 characters")
  endif()
  _qs_tax_rate("${before}" "${where}" before_value)
  _qs_tax_rate("${from}" "${where}" from_value)
  if((before STREQUAL "all") AND NOT (from STREQUAL "all"))
    message(FATAL_ERROR "${where}: an all-tax code says \"all\" in both rate cells")
  endif()
  if(NOT changeover MATCHES "^[0-9][0-9]?/[0-9][0-9]?/[0-9][0-9]([0-9][0-9])?$")
    message(FATAL_ERROR "${where}: the changeover is day/month/year, not \"${changeover}\"")
  endif()
  if(NOT type MATCHES "^[123]$")
    message(FATAL_ERROR "${where}: the type is 1, 2 or 3")
  endif()
  string(LENGTH "${formula}" length)
  if(length GREATER 31)
    message(FATAL_ERROR "${where}: a formula has at most 31 characters")
  endif()
  if((type EQUAL 3) AND (length EQUAL 0))
    message(FATAL_ERROR "${where}: a combined code (type 3) needs a formula")
  endif()
  string(LENGTH "${name}" length)
  if(length GREATER 59)
    message(FATAL_ERROR "${where}: a name has at most 59 bytes")
  endif()
  _qs_tax_literal("${locale}" locale_text)
  _qs_tax_literal("${code}" code_text)
  _qs_tax_literal("${changeover}" changeover_text)
  _qs_tax_literal("${name}" name_text)
  _qs_tax_literal("${formula}" formula_text)
  string(APPEND rows "    {${locale_text}, ${code_text}, ${from_value}, ${changeover_text}, "
                     "${before_value}, ${name_text}, ${type}, ${formula_text}},\n")
  math(EXPR count "${count} + 1")
endwhile()

file(WRITE ${QS_TAXCODES_OUTPUT} "// Generated by cmake/EmbedTaxCodes.cmake from resources/taxcodes/defaults.txt. Do not edit.
#include \"model/ledgers/taxdefaults.h\"

const tMasterRate master_rate_table[] = {
${rows}    {nullptr, nullptr, 0.0, nullptr, 0.0, nullptr, 0, nullptr},
};

const int kMasterRateCount = ${count};
")
