/*
 * Makes 26-character ULIDs from 10 characters of millisecond time and 16 of randomness. The
 * alphabet ascends in ASCII, so identifiers from different milliseconds sort by time as plain
 * text; within one millisecond the order is random.
 */
#include "common/ulid.hpp"

#include <sys/random.h>

#include <chrono>
#include <random>

namespace orvex {

std::int64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 counts as 0, since a negative value would become huge in new_ulid's
  // unsigned cast.
  return ms < 0 ? 0 : ms;
}

std::string ulid_from(std::uint64_t millis, const std::uint8_t (&random)[10]) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out(26, '0');
  // Filled from the right, 5 bits at a time: 33 ends in "11".
  for (int i = 9; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kAlphabet[millis & 31];
    millis >>= 5;
  }
  // 80 random bits in 16 characters of 5 bits, most significant first.
  unsigned __int128 bits = 0;
  for (const std::uint8_t byte : random) bits = (bits << 8) | byte;
  for (int i = 25; i >= 10; --i) {
    out[static_cast<std::size_t>(i)] = kAlphabet[static_cast<unsigned>(bits & 31)];
    bits >>= 5;
  }
  return out;
}

std::string new_ulid() {
  std::uint8_t random[10] = {};
  // A failed or short read falls back to random_device, which refills all ten bytes.
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    std::random_device device;
    for (auto& byte : random) byte = static_cast<std::uint8_t>(device());
  }
  return ulid_from(static_cast<std::uint64_t>(unix_millis_now()), random);
}

}  // namespace orvex
