// The user's home folder: $HOME, read at each call, else the password database.
#pragma once

#include <string>

namespace orvex {

std::string home_dir();

}  // namespace orvex
