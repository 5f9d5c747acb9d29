// The version of the compiler that builds the library, read at compile time from the
// report that the build captured from it.
#include "version.hpp"

namespace epochsentry {
namespace {

constexpr std::string_view REPORT =
#include "rustc_report.inc"
    ;

constexpr std::optional<Version> BUILT_BY = version::from_report(REPORT);
static_assert(BUILT_BY.has_value(),
              "the compiler's report names no version like 1.80.0 on its `release:` line");

}  // namespace

const Version BUILD_VERSION = *BUILT_BY;

}  // namespace epochsentry
