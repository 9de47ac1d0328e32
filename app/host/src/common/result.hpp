// A value or the message string that explains why there is none.
// Host modules return these instead of throwing across module boundaries.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orvex {

// A type of its own, so that Result<std::string> can tell a message from a value.
struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, which lets a function return either a plain value or
  // fail(...).
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Call only after ok(); on an error std::get throws std::bad_variant_access.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The reverse holds here: asking a successful result for its error throws.
  const std::string& error() const { return std::get<1>(state_).message; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// A variant cannot hold void, so this form stores just the message, and its absence means success.
template <>
class [[nodiscard]] Result<void> {
 public:
  // Lets a function report success with `return {};`.
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Call only when ok() is false: dereferencing the empty optional is undefined behaviour, not an
  // exception as in the general template.
  const std::string& error() const { return *error_; }
  Error take_error() && { return Error{std::move(*error_)}; }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

}  // namespace orvex
