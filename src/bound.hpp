// The argument of `since(...)` and `before(...)`: a release or a nightly date.
#pragma once

#include "date.hpp"
#include "release.hpp"

namespace epochsentry {

class Bound {
 public:
  enum class Kind : std::uint8_t { Nightly, Stable };

  static Bound nightly(Date date) { return Bound(Kind::Nightly, date, {}); }
  static Bound stable(Release release) { return Bound(Kind::Stable, {}, release); }

  Kind kind() const { return kind_; }
  const Date& date() const { return date_; }
  const Release& release() const { return release_; }

  bool operator==(const Bound& o) const {
    return kind_ == o.kind_ && (kind_ == Kind::Nightly ? date_ == o.date_ : release_ == o.release_);
  }

 private:
  Bound(Kind kind, Date date, Release release) : kind_(kind), date_(date), release_(release) {}

  Kind kind_;
  Date date_;
  Release release_;
};

namespace bound {

// Chooses by the first token: a literal starting with a digit is a release when it holds
// a `.` and a date otherwise.
Result<Bound> parse(proc_macro::Group group, IterImpl& cursor);

}  // namespace bound
}  // namespace epochsentry
