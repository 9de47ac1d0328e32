/*
 * Looks up the home folder, treating an empty HOME as unset and answering "" when no password
 * entry helps either.
 */
#include "common/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orvex {

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

}  // namespace orvex
