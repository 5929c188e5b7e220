# The chart compiler as the build runs it: the program's charts and the test fixtures'
# compile, and each faulty source stops it with a non-zero exit naming file and line,
# leaving no output behind.
# Run with -DCHARTC=... -DSOURCES=<resources/charts> -DFIXTURES=<tests/fixtures/charts> -DFOLDER=...
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(output "${FOLDER}/charts_data.cpp")

function(compile folder expected_status expected_error)
  file(REMOVE "${output}")
  execute_process(COMMAND "${CHARTC}" --output "${output}" "${folder}" RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "chartc exited ${status}, not ${expected_status}:\n${error}")
  endif()
  if(expected_status EQUAL 0)
    if(NOT EXISTS "${output}")
      message(FATAL_ERROR "chartc wrote nothing")
    endif()
    return()
  endif()
  string(FIND "${error}" "${expected_error}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "chartc said \"${error}\", not \"${expected_error}\"")
  endif()
  if(EXISTS "${output}")
    message(FATAL_ERROR "chartc left an output after a fault")
  endif()
endfunction()

compile("${SOURCES}" 0 "")
compile("${FIXTURES}" 0 "")

string(ASCII 9 tab)
set(minimal_good "#Bank\nBANK1${tab}Bank${tab}BK${tab}${tab}*${tab}${tab}\n")
set(taxes "${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*${tab}*")
set(template_good "!NA\n#Bank\nBANK1${tab}Bank${tab}BK${tab}${tab}*${tab}${tab}${tab}${taxes}\n")

# case, the faulty file (under the case's folder), its text, the message.
function(refused name file text message)
  set(folder "${FOLDER}/${name}")
  file(MAKE_DIRECTORY "${folder}/minimal" "${folder}/templates")
  file(WRITE "${folder}/minimal/gst.txt" "${minimal_good}")
  file(WRITE "${folder}/templates/Good.txt" "${template_good}")
  file(WRITE "${folder}/${file}" "${text}")
  compile("${folder}" 1 "${folder}/${file}:${message}")
endfunction()

refused(minimal_columns minimal/gst.txt "/x\n#Bank\nBANK1${tab}Bank${tab}BK${tab}${tab}*${tab}\n"
        "3: an account line has 7 columns, this one 6")
refused(extended_columns "templates/Retail.txt" "!N\nBANK1${tab}Bank${tab}BK${tab}${tab}*${tab}${tab}${tab}${tab}*${tab}*\n"
        "2: an account line has 21 columns, this one 10")
refused(minimal_type minimal/gst.txt "${minimal_good}4000${tab}Sales${tab}XX${tab}${tab}*${tab}${tab}PL\n"
        "3: \"XX\" is no account type")
refused(extended_type "templates/Retail.txt" "!N\n4000${tab}Sales${tab}in${tab}${tab}*${tab}${tab}PL${tab}${taxes}\n"
        "2: \"in\" is no account type")
refused(long_code minimal/gst.txt "${minimal_good}${minimal_good}ABCDEFGH${tab}Long${tab}EX${tab}${tab}*${tab}${tab}PL\n"
        "5: the code \"ABCDEFGH\" is too long")
refused(long_department "templates/Retail.txt" "!N\n4000-ABCDEF${tab}Sales${tab}IN${tab}${tab}*${tab}${tab}PL${tab}${taxes}\n"
        "2: the code \"4000-ABCDEF\" is too long")
refused(no_country_line "templates/Retail.txt" "4000${tab}Sales${tab}IN${tab}${tab}*${tab}${tab}PL${tab}${taxes}\n"
        "1: a template begins with")
refused(carriage_returns minimal/gst.txt "#Bank\r\nBANK1${tab}Bank${tab}BK${tab}${tab}*${tab}${tab}\n"
        "1: lines end with a line feed alone")
refused(unknown_key keys.txt "128 gst\n130 vat\n" "2: no minimal chart \"vat\"")
refused(menu_names_nothing menu.txt "Good\nRetail\n" "2: no template \"Retail\"")
