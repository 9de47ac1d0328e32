#!/usr/bin/env bash
# Prints the live-table figures of the test build, measured inside the program: open to first draw
# of a 10,000-row table, typing in one of its cells, and the table engine's format and sort of
# 10,000 rows (in the web view and in Node), each beside its target.
exec bash "$(dirname "$0")/bench-in-program.sh" tables.mjs "$@"
