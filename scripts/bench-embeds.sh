#!/usr/bin/env bash
# Prints key-to-paint latency and the longest frame while typing in a small note that embeds a
# note of about 21 MB, measured inside the program (tests/bench/embeds.mjs).
exec bash "$(dirname "$0")/bench-in-program.sh" embeds.mjs "$@"
