/*
 * Turns a Range header and a body size into the whole body, one slice or a refusal. Text that is
 * malformed, runs backwards or lists several ranges falls back to the whole body; a readable range
 * that selects no byte is unsatisfiable.
 */
#include "shell/byte_range.hpp"

#include <charconv>

namespace orvex::shell {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only, up to the last character: a sign, a trailing letter or a value beyond 64 bits gives
// none.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return {};
  std::string_view spec = trim(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (!spec.starts_with(kUnit)) return {};
  spec = trim(spec.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return {};
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first = trim(spec.substr(0, dash));
  const std::string_view last = trim(spec.substr(dash + 1));

  if (first.empty()) {  // suffix range: the last N bytes
    const auto n = number(last);
    if (!n) return {};
    if (*n == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
    // Of 100 bytes, "-30" gives 70 to 99, and "-500" is cut to 0 to 99.
    const std::uint64_t len = *n > size ? size : *n;
    return {RangeKind::Partial, {size - len, size - 1}};
  }
  const auto start = number(first);
  if (!start) return {};
  // An empty body must not reach size - 1, which would wrap around; the check on start below then
  // refuses it.
  std::uint64_t end = size == 0 ? 0 : size - 1;
  if (!last.empty()) {
    const auto e = number(last);
    if (!e || *e < *start) return {};
    if (*e < end) end = *e;
  }
  if (*start >= size) return {RangeKind::Unsatisfiable, {}};
  return {RangeKind::Partial, {*start, end}};
}

}  // namespace orvex::shell
