// The version of the compiler that builds the library, read at compile time from the
// report that the build captured from it.
#include "version.hpp"

namespace epochsentry {
namespace {

// The report is a string literal that may hold any byte, a NUL too.
constexpr char REPORT_TEXT[] =
#include "rustc_report.inc"
    ;
constexpr std::string_view REPORT(REPORT_TEXT, sizeof REPORT_TEXT - 1);

constexpr std::optional<Version> BUILT_BY = version::from_report(REPORT);
static_assert(BUILT_BY.has_value(),
              "the compiler's report names no version like 1.80.0 on its `release:` line");

}  // namespace

const Version BUILD_VERSION = *BUILT_BY;

String Version::to_string() const {
  String text = "1." + String::decimal(minor) + '.' + String::decimal(patch);
  switch (channel.kind()) {
    case Channel::Kind::Stable: return text + " stable";
    case Channel::Kind::Beta: return text + " beta";
    case Channel::Kind::Nightly: return text + " nightly " + channel.date().to_string();
    case Channel::Kind::Dev: return text + " dev";
  }
  return text;
}

}  // namespace epochsentry
