#!/usr/bin/env bash
# tests/host/unnamed-skips against small logs in both forms it reads: ctest's "SKIP   : …" lines
# (as ctest -V prefixes them too) and scripts/test's own "test: skipped …" lines. A skip that
# docs/tests.md names passes; any other fails and is printed.
set -uo pipefail
check=$1/tests/host/unnamed-skips
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failures=0
# expect CODE PRINTED LINE…: the log holds the lines; the check exits with CODE and prints PRINTED.
expect() {
    local code=$1 printed=$2 out got=0
    shift 2
    printf '%s\n' "$@" >"$log"
    out=$("$check" "$log") || got=$?
    if [ "$got" != "$code" ] || [ "$out" != "$printed" ]; then
        printf 'for %s\n  expected exit %s printing [%s], got exit %s printing [%s]\n' \
            "$*" "$code" "$printed" "$got" "$out"
        failures=$((failures + 1))
    fi
}
named='TestSecureStore::keyFileOfAnotherUserFails'
row='TestStartupFiles::unreadableSignInKeepsWhatTheAccountLeft(the key belongs to another user)'
for form in 'SKIP   : ' '12: SKIP   : ' 'test: skipped '; do
    expect 1 'TestMadeUp::neverNamed()' "${form}TestMadeUp::neverNamed() needs nothing"
    expect 1 'TestMadeUp::neverNamed(a row)' "${form}TestMadeUp::neverNamed(a row) needs nothing"
    expect 0 '' "${form}${named}() not root" "${form}${row} not root"
    expect 1 'TestStartupFiles::unreadableSignInKeepsWhatTheAccountLeft(another row)' \
        "${form}TestStartupFiles::unreadableSignInKeepsWhatTheAccountLeft(another row) not root"
    expect 0 '' "${form}pages::TicketPage::test_emojiDrawInColourInTitlesAndMessages(title) no font"
done
# The rows that skip without root of the machine, as a normal user's run skips them.
for skip in "TestLog::fullLogStaysWithinItsSizeWhateverItsEarlierFile(another owner's file)" \
    "TestService::configIsNeverSavedOverWhatALinkNames(the user's 0444 file, elevated)" \
    "TestService::configIsNeverSavedOverWhatALinkNames(a root-owned 0644 file in the user's folder, elevated)"; do
    expect 0 '' "SKIP   : ${skip} not root"
done
# Both forms of one run name each skip once.
expect 1 'TestMadeUp::neverNamed()' 'SKIP   : TestMadeUp::neverNamed() x' 'test: skipped TestMadeUp::neverNamed() x'
expect 0 '' 'PASS   : TestMadeUp::neverNamed()' 'test: 0 test functions skipped'
echo "$failures failed"
[ "$failures" = 0 ]
