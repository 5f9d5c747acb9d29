// The outcome of every fallible operation: a value or the one `Error` that ended the work.
#pragma once

#include <new>
#include <utility>

#include "error.hpp"

namespace epochsentry {

// Ends the invocation when a result's value is read but it holds `error`, or its error is
// read (`error` null) but it holds a value. Out of line, so that each `Result<T>` compiles
// to a test and a call.
[[noreturn]] void result_misread(const Error* error);

// A tagged union (ARCHITECTURE.md, "Sum types"). Results are returned, not kept: they move
// and never copy.
template <typename T>
class [[nodiscard]] Result {
 public:
  // Taken by reference, so that the value moves in once: a parameter by value is one more
  // move, and, unoptimised, its destructor one more call.
  Result(T&& value) : ok_(true), value_(std::move(value)) {}
  Result(const T& value) : ok_(true), value_(value) {}
  Result(Error&& error) : ok_(false), error_(std::move(error)) {}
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

  // The value of a result that is `ok()`; the error of one that is not. Reading the other
  // is the library's own fault: where assertions are on, it ends the invocation with an
  // internal error rather than read a member that is not there.
  T& value() & { return checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T& operator*() & { return checked_value(); }
  T* operator->() { return &checked_value(); }
  Error&& error() && {
#ifndef NDEBUG
    if (ok_) result_misread(nullptr);
#endif
    return std::move(error_);
  }

 private:
  T& checked_value() {
#ifndef NDEBUG
    if (!ok_) result_misread(&error_);
#endif
    return value_;
  }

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
