// Sortable unique identifiers (ULID): 48 bits of milliseconds since the Unix
// epoch and 80 random bits, as 26 characters of Crockford's base 32.
#pragma once

#include <cstdint>
#include <string>

namespace orvex {

// Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::int64_t unix_millis_now();

std::string new_ulid();

// The ULID text of a given time and 10 random bytes.
std::string ulid_from(std::uint64_t millis, const std::uint8_t (&random)[10]);

}  // namespace orvex
