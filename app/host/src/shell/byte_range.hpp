// HTTP "Range: bytes=..." requests for a body of known size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex::shell {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // inclusive
  std::uint64_t length() const { return end - start + 1; }
};

enum class RangeKind {
  Whole,          // no usable range: answer the whole body with 200
  Partial,        // answer `range` with 206
  Unsatisfiable,  // answer 416 with "Content-Range: bytes */size"
};

struct RangeDecision {
  RangeKind kind = RangeKind::Whole;
  ByteRange range;
};

// Only one range is honoured; a list of ranges or a malformed header is
// answered with the whole body, as servers commonly do.
RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace orvex::shell
