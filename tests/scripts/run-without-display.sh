#!/usr/bin/env bash
# scripts/run.sh with DISPLAY naming a display where no X server runs: it says what to do,
# exits non-zero, and no shell error (an unbound variable in its exit trap) follows.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

n=150
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
    n=$((n + 1))
done

failures=0
passed=0
check() {
    local what=$1 args=$2
    local output status before=$failures
    # shellcheck disable=SC2086 # args is a word list on purpose
    output=$(DISPLAY=":$n" XAUTHORITY=/dev/null timeout 300 bash "$repo/scripts/run.sh" $args 2>&1)
    status=$?
    local expected="No X display at :$n: start velmap from a desktop session, or run an X server there."
    if [ "$status" -eq 0 ]; then
        echo "FAIL ($what): exit status 0"
        failures=$((failures + 1))
    fi
    if ! grep -qxF "$expected" <<<"$output"; then
        echo "FAIL ($what): no line \"$expected\""
        failures=$((failures + 1))
    fi
    if grep -E "unbound variable|line [0-9]+:|command not found|syntax error" <<<"$output"; then
        echo "FAIL ($what): a shell error above"
        failures=$((failures + 1))
    fi
    if [ "$failures" -ne "$before" ]; then
        echo "--- output ($what):"
        echo "$output"
    else
        passed=$((passed + 1))
    fi
}

check "with the demo" ""
check "without the demo" "--no-demo"

echo "$passed passed, $((2 - passed)) failed"
[ "$passed" -eq 2 ]
