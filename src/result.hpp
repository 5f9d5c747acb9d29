// The outcome of every fallible operation: a value or the one `Error` that ended the work.
#pragma once

#include <optional>
#include <utility>

#include "error.hpp"

namespace epochsentry {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  T&& value() && { return *std::move(value_); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  Error&& error() && { return *std::move(error_); }

 private:
  // Two optionals rather than a variant: far less template machinery to compile, and
  // exactly one of them is ever set.
  std::optional<T> value_;
  std::optional<Error> error_;
};

// For operations that give nothing back but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace epochsentry
