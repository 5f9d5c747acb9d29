// The outcome of every fallible operation: a value or the one `Error` that ended the work.
#pragma once

#include <new>
#include <utility>

#include "error.hpp"

namespace epochsentry {

// A tagged union written out rather than a `std::variant` or a pair of `std::optional`s,
// whose machinery every user compiles and, unoptimised, runs at each step of a macro.
// Results are returned, not kept: they move and never copy.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true), value_(std::move(value)) {}
  Result(Error error) : ok_(false), error_(std::move(error)) {}
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) Error(std::move(other.error_));
    }
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Error();
    }
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  // The value of a result that is `ok()`; the error of one that is not.
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }
  T& operator*() & { return value_; }
  T* operator->() { return &value_; }
  Error&& error() && { return std::move(error_); }

 private:
  bool ok_;
  union {
    T value_;
    Error error_;
  };
};

// For operations that give nothing back but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace epochsentry
