#!/usr/bin/env bash
# Prints the canvas figures of the test build, measured inside the program: opening a 2,000-card
# canvas, frame times while dragging a card on it, and what saving an unedited or recoloured canvas
# writes.
exec bash "$(dirname "$0")/bench-in-program.sh" canvas.mjs "$@"
