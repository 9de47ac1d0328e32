#!/usr/bin/env bash
# Prints the time from pasting a large image to its link in the note, the longest frame gap and
# the longest host round trip meanwhile, measured inside the program (tests/bench/paste.mjs).
exec bash "$(dirname "$0")/bench-in-program.sh" paste.mjs "$@"
