# The column compiler as the build runs it: the real sources compile, and each faulty
# source stops it with a non-zero exit naming file and line, leaving no output behind.
# Run with -DCOLUMNC=... -DSOURCES=<resources/columns> -DFOLDER=...
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(output "${FOLDER}/columns_data.cpp")

function(compile sets lists expected_status expected_error)
  file(REMOVE "${output}")
  execute_process(COMMAND "${COLUMNC}" --sets "${sets}" --lists "${lists}" --output "${output}"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "columnc exited ${status}, not ${expected_status}:\n${error}")
  endif()
  if(expected_status EQUAL 0)
    if(NOT EXISTS "${output}")
      message(FATAL_ERROR "columnc wrote nothing")
    endif()
    return()
  endif()
  string(FIND "${error}" "${expected_error}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "columnc said \"${error}\", not \"${expected_error}\"")
  endif()
  if(EXISTS "${output}")
    message(FATAL_ERROR "columnc left an output after a fault")
  endif()
endfunction()

set(good_sets "${SOURCES}/sets.txt")
set(good_lists "${SOURCES}/lists.txt")
compile("${good_sets}" "${good_lists}" 0 "")

set(long "")
foreach(i RANGE 1 32)
  string(APPEND long "abcdefgh")
endforeach()

# name, which file is faulty, its text, the line named, the message.
set(cases
  "repeated|sets|set 5 Name flags 0x44 stretch 0\n  \"Code\" 4 80L\nset 5 Name flags 0 stretch -1\n|3|set 5 is declared twice"
  "table|sets|set 5 Nobody flags 0x44 stretch -1\n|1|unknown table"
  "field|sets|set 5 Name flags 0x44 stretch 0\n  \"Code\" 4 80L\n  \"Far\" 300 80L\n|3|no field 300"
  "calculation|sets|set 5 Name flags 0 stretch 0\n  \"Code\" 4 \"Gross\" 80L\n|2|a calculation on a column whose field is not -128"
  "title|sets|set 5 Name flags 0 stretch 0\n  \"${long}\" 4 80L\n|2|a title longer than 255 bytes"
  "stretch|lists|list 7 header 18 line 18 footer 0 flags 0x60 stretch 1\n  \"A\" 40 LLL\n|1|the stretch column is not below the column count"
  "listid|lists|list 7 header 18 line 18 footer 0 flags 0x60 stretch -1\nlist 7 header 18 line 18 footer 0 flags 0x60 stretch -1\n|2|list 7 is declared twice")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 which)
  list(GET parts 2 text)
  list(GET parts 3 line)
  list(GET parts 4 message)
  string(REPLACE "\\n" "\n" text "${text}")
  set(bad "${FOLDER}/${name}.txt")
  file(WRITE "${bad}" "${text}")
  if(which STREQUAL "sets")
    compile("${bad}" "${good_lists}" 1 "${bad}:${line}: ${message}")
  else()
    compile("${good_sets}" "${bad}" 1 "${bad}:${line}: ${message}")
  endif()
endforeach()
