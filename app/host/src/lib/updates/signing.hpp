// Verifying releases: the updater's public key and the detached signature of a
// downloaded release, both in the minisign formats.
//
// Public key setting: base64 of a two-line text file: a comment line, then the
// base64 of "Ed", an 8-byte key id and a 32-byte Ed25519 public key.
// Signature: base64 of a four-line text file: an untrusted comment, the base64
// of the algorithm ("Ed": over the file itself, "ED": over its BLAKE2b-512
// digest), the 8-byte key id and the 64-byte signature; a "trusted comment: "
// line; and the base64 of a signature over the first signature followed by the
// trusted comment's text. Every line ends in a line break.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvex::updates {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Decodes the public key setting.
Result<PublicKey> parse_public_key(std::string_view setting);

// Checks `signature` (the base64 text of a signature file) over `data` with
// `key`: the key id must match, and both the signature and the signature over
// the trusted comment must verify. Answers the trusted comment's text.
Result<std::string> verify_signature(const std::vector<std::uint8_t>& data, std::string_view signature,
                                     const PublicKey& key);

// Key ids are shown as minisign shows them: 16 upper-case hex digits, last byte first.
std::string key_id_text(const KeyId& id);

}  // namespace orvex::updates
