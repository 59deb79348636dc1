#!/usr/bin/env bash
# The step and failure reporting the MinGW builds share (scripts/deb-source.sh): a failing command
# ends the script with its own status, names the step (numbered when the count is known) and shows
# the last lines of the step's log; a step begun prints its line.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME SCRIPT-BODY: runs the body after sourcing the helper, in a bash of its own.
run() {
    printf '%s\n' "set -Eeuo pipefail" ". '$here/scripts/deb-source.sh'" "$2" >"$work/$1.sh"
    bash "$work/$1.sh" >"$work/$1.out" 2>"$work/$1.err"
    echo $? >"$work/$1.status"
}
expect() { # NAME STREAM TEXT
    if ! grep -qF -- "$3" "$work/$1.$2"; then
        echo "FAIL $1: $2 lacks \"$3\"; it holds:" >&2
        sed 's/^/    /' "$work/$1.$2" >&2
        failures=$((failures + 1))
    fi
}
refuse() { # NAME STREAM TEXT
    if grep -qF -- "$3" "$work/$1.$2"; then
        echo "FAIL $1: $2 holds \"$3\"" >&2
        failures=$((failures + 1))
    fi
}

run numbered "velmap_report 'Qt for MinGW' 2
velmap_step 'packages'
velmap_step 'build'
velmap_log=$work/numbered.log
printf 'line %s\n' \$(seq 1 50) >\"\$velmap_log\"
(exit 3)
echo 'not reached'"
expect numbered status 3
expect numbered out "Qt for MinGW [1/2] packages (0 s)"
expect numbered out "Qt for MinGW [2/2] build ("
refuse numbered out "not reached"
expect numbered err "Qt for MinGW FAILED at step 2 of 2 (build), exit status 3"
expect numbered err "--- last lines of $work/numbered.log:"
expect numbered err "line 50"
refuse numbered err "line 10"

# A failure inside a function, as the libraries' build() is, and a part named without a line.
run unnumbered "velmap_report 'MinGW libraries'
velmap_step_name='squish 1.15-1'
build() { velmap_step \"source of \$1\"; false; }
build libsquish-dev"
expect unnumbered status 1
expect unnumbered out "MinGW libraries: source of libsquish-dev ("
expect unnumbered err "MinGW libraries FAILED (source of libsquish-dev), exit status 1"
refuse unnumbered err "last lines"

run named "velmap_report 'MinGW libraries'
velmap_step_name='squish 1.15-1'
false"
expect named err "MinGW libraries FAILED (squish 1.15-1), exit status 1"
refuse named out "squish"

run passing "velmap_report 'MinGW libraries'
velmap_step 'packages'
echo done"
expect passing status 0
expect passing out "done"

if [ "$failures" -ne 0 ]; then
    echo "build report: $failures failures" >&2
    exit 1
fi
echo "build report: steps and failures reported as the MinGW builds need"
