# Fails when qmlformat would change any of FILES (a ;-separated list): prints the files it would
# change and the command that formats them.
set(unformatted "")
foreach(file IN LISTS FILES)
    execute_process(COMMAND ${QMLFORMAT} --ignore-settings ${file}
        OUTPUT_VARIABLE formatted RESULT_VARIABLE result ERROR_VARIABLE errors)
    file(READ ${file} original)
    if(NOT result EQUAL 0 OR NOT formatted STREQUAL original)
        list(APPEND unformatted ${file})
    endif()
endforeach()
if(unformatted)
    list(JOIN unformatted "\n    " shown)
    message(FATAL_ERROR "not formatted by qmlformat (scripts/in-env "
        "/usr/lib/qt6/bin/qmlformat -i FILE…):\n    ${shown}")
endif()
