# Fails when more bindings and functions of the QML module are left to the interpreter than
# UNCOMPILED_CEILING, or when qmllint's compiler category warns more than WARNING_CEILING times.
# Both ceilings may only go down. Reads the per-file statistics qmlcachegen wrote for the module
# (the list names only the module's current files) and runs qmllint with the lint target's arguments.
#   cmake -DSTATS_LIST=… -DUNCOMPILED_CEILING=N -DQMLLINT=… -DLINT_RSP=… -DWARNING_CEILING=N -P …

file(STRINGS "${STATS_LIST}" stats_files)
set(compiled 0)
set(uncompiled 0)
foreach(stats_file IN LISTS stats_files)
    if(NOT EXISTS "${stats_file}")
        message(FATAL_ERROR "missing compiler statistics: ${stats_file}")
    endif()
    file(READ "${stats_file}" stats)
    string(REGEX MATCHALL "\"codegenSuccessfull\": *true" ok "${stats}")
    string(REGEX MATCHALL "\"codegenSuccessfull\": *false" failed "${stats}")
    list(LENGTH ok ok_count)
    list(LENGTH failed failed_count)
    math(EXPR compiled "${compiled} + ${ok_count}")
    math(EXPR uncompiled "${uncompiled} + ${failed_count}")
    if(failed_count GREATER 0)
        string(REGEX REPLACE ".*/qmlcache/[^/]+_qml/(.*)_qml\\.cpp\\.aotstats$" "\\1" name "${stats_file}")
        message(STATUS "  ${name}: ${failed_count} uncompiled")
    endif()
endforeach()
math(EXPR total "${compiled} + ${uncompiled}")
math(EXPR permille "(${compiled} * 1000) / ${total}")
math(EXPR whole "${permille} / 10")
math(EXPR tenth "${permille} % 10")
message(STATUS "compiled: ${compiled} of ${total} bindings and functions (${whole}.${tenth} %), "
               "${uncompiled} left to the interpreter (ceiling ${UNCOMPILED_CEILING})")

execute_process(COMMAND "${QMLLINT}" --compiler warning "@${LINT_RSP}"
                OUTPUT_VARIABLE lint_out ERROR_VARIABLE lint_err)
string(REGEX MATCHALL "Warning: [^\n]*\\[compiler\\]" lint_warnings "${lint_out}${lint_err}")
list(LENGTH lint_warnings warning_count)
message(STATUS "qmllint compiler category: ${warning_count} warnings (ceiling ${WARNING_CEILING})")

if(uncompiled GREATER UNCOMPILED_CEILING)
    message(FATAL_ERROR "more bindings and functions are left uncompiled than the ceiling allows")
endif()
if(warning_count GREATER WARNING_CEILING)
    message(FATAL_ERROR "qmllint's compiler category warns more than the ceiling allows")
endif()
