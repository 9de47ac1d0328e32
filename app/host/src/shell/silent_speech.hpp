#pragma once
// The web processes run with silent stand-ins for the speech synthesis libraries WebKitGTK links
// (silent_speech.cpp says why and when).
#include <string>
#include <vector>

namespace orvex::shell {

// What this process has loaded of the speech libraries: their file names ("libflite.so.1") and
// the speech functions the libraries that need them import. `known` is false when an object's
// symbols could not be read, so nothing can be told.
struct LoadedSpeech {
  std::vector<std::string> libraries;
  std::vector<std::string> imported;
  bool known = true;
};
LoadedSpeech loaded_speech();

// The stand-ins to preload (paths in `folder`) when there is one for every speech library loaded
// and every function imported is one they define; otherwise none, and the real libraries load.
std::vector<std::string> silent_speech_preload(const LoadedSpeech& loaded, const std::string& folder);

// Sets the web processes' preload to the stand-ins, when the program's own copies are installed
// and cover what this WebKit needs. Call before the first web view, while single-threaded.
void silence_speech_in_web_processes();

// Lets go of the read-only pages of the speech libraries this process loaded (it never speaks).
void drop_speech_library_pages();

// The folders where the program's own libraries may be: lib/orvex beside the program (build tree)
// and above it (installed).
std::vector<std::string> program_library_folders();

}  // namespace orvex::shell
