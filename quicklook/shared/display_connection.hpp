// Opening the display for both programs, before any window is made.
#pragma once

namespace orvex::quicklook {

// Initialises GTK on the display, trying again twice (after 100 and 300 ms) when the connection
// is refused: a file manager starts thumbnailers in bursts, and a display server under such a
// burst can turn a connection away (seen with 8 at once on a loaded Xvfb). False when no display
// could be opened.
bool open_display(int* argc, char*** argv);

}  // namespace orvex::quicklook
