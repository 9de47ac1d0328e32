#!/usr/bin/env bash
# Prints the editor figures of the test build, measured inside the program: render time of a 1 MB
# note beside marked alone, open-to-editable time of a 1 MB note, and keystroke-to-paint latency in
# a 300 KB note beside a bare editor, among others (tests/bench/editor.mjs lists them all).
exec bash "$(dirname "$0")/bench-in-program.sh" editor.mjs "$@"
