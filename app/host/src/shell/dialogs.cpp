/*
 * Builds a file-name pattern by writing each ASCII letter as a bracketed lower and upper case pair
 * and copying other characters unchanged: "mp4" gives "*.[mM][pP]4".
 */
#include "shell/dialogs.hpp"

namespace orvex::shell {

std::string case_insensitive_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) {
      glob += c;
      continue;
    }
    const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
    glob += '[';
    glob += l;
    glob += static_cast<char>(l - 'a' + 'A');
    glob += ']';
  }
  return glob;
}

}  // namespace orvex::shell
