/*
 * Checks downloaded data against a detached Ed25519 signature, with libsodium doing the
 * cryptography. Key and signature both arrive as base64 of a small text file whose lines hold
 * base64 again, so each is decoded twice. parse_public_key yields the key id and key that
 * verify_signature needs. That function verifies the data first, then a second signature over the
 * comment, and answers the comment only when both hold.
 */
#include "lib/updates/signing.hpp"

#include "common/base64.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace orvex::updates {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool ensure_sodium() {
  // A local static is initialised once, even with several threads calling. sodium_init answers 1
  // when the library was already started, so only a negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits text whose every line ends in "\n" ("\r\n" accepted) into its lines.
Result<std::vector<std::string_view>> lines_of(std::string_view text, std::size_t count, std::string_view what) {
  // The views point into the caller's text, which must outlive them; both callers keep the decoded
  // string in a local for that reason.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return fail(std::string(what) + std::string(" is missing its final line break"));
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  if (lines.size() != count) {
    return fail(std::string(what) + std::string(" must have ") + std::to_string(count) + " lines, not " + std::to_string(lines.size()));
  }
  return lines;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Prints the bytes last to first, as a little-endian number: 01 02 03 04 05 06 07 08 gives
// "0807060504030201".
std::string key_id_text(const KeyId& id) {
  std::string out;
  char hex[3];
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(hex, sizeof hex, "%02X", *it);
    out += hex;
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view setting) {
  auto file = decode_base64(setting);
  if (!file) return fail("the updater public key is not base64");
  const std::string text = as_text(*file);
  auto lines = lines_of(text, 2, "the updater public key");
  if (!lines) return std::move(lines).take_error();
  auto key = decode_base64((*lines)[1]);
  // 42 bytes: a two-letter algorithm, the 8-byte key id, then the 32-byte key. The size is tested
  // before the letters are indexed. The first line of the file is not looked at.
  if (!key || key->size() != 2 + 8 + 32 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail("the updater public key is not an Ed25519 key");
  }
  PublicKey out;
  std::memcpy(out.key_id.data(), key->data() + 2, 8);
  std::memcpy(out.key.data(), key->data() + 10, 32);
  return out;
}

Result<std::string> verify_signature(const std::vector<std::uint8_t>& data, std::string_view signature,
                                     const PublicKey& key) {
  if (!ensure_sodium()) return fail("the signature library failed to start");
  if (signature.empty()) return fail("the release has no signature");
  auto file = decode_base64(signature);
  if (!file) return fail("the release signature is not base64");
  const std::string text = as_text(*file);
  auto lines = lines_of(text, 4, "the release signature");
  if (!lines) return std::move(lines).take_error();
  auto sig = decode_base64((*lines)[1]);
  if (!sig || sig->size() != 2 + 8 + 64) return fail("the release signature is malformed");
  const std::string algorithm(sig->begin(), sig->begin() + 2);
  // "Ed" signs the data itself, "ED" signs its 64-byte BLAKE2b hash; the branch below follows this
  // choice.
  if (algorithm != "Ed" && algorithm != "ED") return fail("the release signature uses an unknown algorithm");
  KeyId id{};
  std::memcpy(id.data(), sig->data() + 2, 8);
  // Comparing ids gives a clearer message for a wrong key. It proves nothing by itself; the check
  // with the key below does.
  if (id != key.key_id) {
    return fail("the release was signed with key " + key_id_text(id) + ", not with the updater key " +
                key_id_text(key.key_id));
  }
  const unsigned char* raw_sig = sig->data() + 10;

  // Starts as a failure, so only a verify call that answers 0 gets past the test below.
  int verified = -1;
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(raw_sig, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(raw_sig, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return fail("the release signature does not match the downloaded file");

  const std::string_view trusted_line = (*lines)[2];
  if (!trusted_line.starts_with(kTrustedPrefix)) return fail("the release signature has no trusted comment");
  const std::string_view trusted = trusted_line.substr(kTrustedPrefix.size());
  auto global = decode_base64((*lines)[3]);
  // The verify call takes a bare pointer and reads 64 bytes from it, so the length has to be
  // checked first.
  if (!global || global->size() != crypto_sign_BYTES) return fail("the release signature is malformed");
  // The second signature covers the 64 bytes of the first followed by the comment without its
  // prefix. This ties the comment to this signature: one copied from another release fails.
  std::vector<std::uint8_t> signed_comment(raw_sig, raw_sig + 64);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0) {
    return fail("the release signature's trusted comment does not verify");
  }
  // Copied, because the view points into the local decoded text.
  return std::string(trusted);
}

}  // namespace orvex::updates
