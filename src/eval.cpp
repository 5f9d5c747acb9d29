// The truth of a selector tree for a compiler version.
#include "expr.hpp"

namespace epochsentry {
namespace {

using ChannelKind = Channel::Kind;

// A release without patch is reached by every patch of its minor.
bool reaches(const Version& version, const Release& release) {
  if (version.minor != release.minor) return version.minor > release.minor;
  return !release.patch || version.patch >= *release.patch;
}

bool matches(const Version& version, const Release& release) {
  return version.minor == release.minor && (!release.patch || version.patch == *release.patch);
}

// Only nightlies have dates; a dev compiler counts as newer than every nightly.
bool reaches(const Channel& channel, const Date& date) {
  switch (channel.kind()) {
    case ChannelKind::Stable:
    case ChannelKind::Beta: return false;
    case ChannelKind::Nightly: return channel.date() >= date;
    case ChannelKind::Dev: return true;
  }
  proc_macro::internal_error("a compiler channel outside the four");
}

// Whether `since(bound)` holds; `before(bound)` is its exact negation on every channel.
bool reaches(const Version& version, const Bound& bound) {
  switch (bound.kind()) {
    case Bound::Kind::Date: return reaches(version.channel, bound.date());
    case Bound::Kind::Release: return reaches(version, bound.release());
  }
  proc_macro::internal_error("a bound that is neither a release nor a date");
}

}  // namespace

bool Expr::eval(const Version& version) const {
  const ChannelKind channel = version.channel.kind();
  switch (kind_) {
    case Kind::Stable: return channel == ChannelKind::Stable;
    case Kind::Beta: return channel == ChannelKind::Beta;
    case Kind::Nightly: return channel == ChannelKind::Nightly || channel == ChannelKind::Dev;
    case Kind::NightlyOf:
      return channel == ChannelKind::Nightly && version.channel.date() == date();
    case Kind::Since: return reaches(version, bound());
    case Kind::Before: return !reaches(version, bound());
    case Kind::StableOf: return channel == ChannelKind::Stable && matches(version, release());
    case Kind::Not: return !operand().eval(version);
    case Kind::Any:
      for (const Expr& child : children()) {
        if (child.eval(version)) return true;
      }
      return false;
    case Kind::All:
      for (const Expr& child : children()) {
        if (!child.eval(version)) return false;
      }
      return true;
    case Kind::Cfg: proc_macro::internal_error("a `cfg` leaf decided without the compiler");
  }
  proc_macro::internal_error("a selector node of no known kind");
}

}  // namespace epochsentry
