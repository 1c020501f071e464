# Fails when the number of test programs that docs/build.md states is not the number the build
# makes, and says which figure to write. PROGRAMS: the tst_* programs the build makes; DOC: the page.
file(READ "${DOC}" text)
string(REGEX MATCHALL "[0-9]+ test programs \\(`tst_\\*`\\)" stated "${text}")
set(wanted "${PROGRAMS} test programs (`tst_*`)")
list(LENGTH stated count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "${DOC} should state the number of test programs once, as \"${wanted}\"; "
        "it does so ${count} times")
endif()
string(REGEX MATCH "^[0-9]+" figure "${stated}")
if(NOT figure EQUAL PROGRAMS)
    message(FATAL_ERROR "${DOC} states ${figure} test programs, the build makes ${PROGRAMS}: "
        "write \"${wanted}\" there")
endif()
message(STATUS "${DOC}: ${wanted}, as the build makes them")
