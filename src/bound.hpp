// The argument of `since(...)` and `before(...)`: a release or a nightly date.
#pragma once

#include <cstdint>

#include "date.hpp"
#include "owned.hpp"
#include "release.hpp"

namespace epochsentry {

class Bound {
 public:
  enum class Kind : std::uint8_t { Date, Release };

  static Bound date(epochsentry::Date date) { return Bound(Kind::Date, date, {}); }
  static Bound release(epochsentry::Release release) { return Bound(Kind::Release, {}, release); }

  Kind kind() const { return kind_; }
  const epochsentry::Date& date() const { return date_; }
  const epochsentry::Release& release() const { return release_; }

  bool operator==(const Bound& o) const {
    return kind_ == o.kind_ && (kind_ == Kind::Date ? date_ == o.date_ : release_ == o.release_);
  }

 private:
  Bound(Kind kind, epochsentry::Date date, epochsentry::Release release)
      : kind_(kind), date_(date), release_(release) {}

  Kind kind_;
  epochsentry::Date date_;
  epochsentry::Release release_;
};

namespace bound {

// The message where the argument is neither a release nor a date, with today's date as
// its example.
String message();

// Chooses by the first token: a literal starting with a digit is a release when it holds
// a `.` and a date otherwise.
Result<Bound> parse(const proc_macro::Group& group, Cursor& cursor);

}  // namespace bound
}  // namespace epochsentry
