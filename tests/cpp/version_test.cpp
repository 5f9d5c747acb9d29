// Reading the compiler version from `rustc -vV` reports of every kind, and the version
// the build embedded.
#include "version.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "version_print.hpp"

namespace epochsentry {
namespace {

// Checks how a compiler report becomes a version, how a version is displayed, and that what the
// build embedded agrees with the files it came from. Most of the work is in one table of reports,
// each passed to `version::from_report` and compared with a version built by the small helpers
// below. The last two tests read files at run time and compare them with values fixed when the
// tests were compiled, so they need the build's generated files to be present.
struct ReportCase {
  const char* name;
  std::string_view report;
  // Holds `std::nullopt` where no version can be read at all. A readable number with an
  // unrecognized channel still gives a version, on the dev channel.
  std::optional<Version> expected;
};

// A version stores no major number: reports of major 0 or 2 are refused, so 1 is implied and
// `stable(80, 1)` stands for 1.80.1.
constexpr Version stable(std::uint16_t minor, std::uint16_t patch) {
  return {minor, patch, Channel::stable()};
}
constexpr Version beta(std::uint16_t minor, std::uint16_t patch) {
  return {minor, patch, Channel::beta()};
}
// The patch is fixed at 0, as in each nightly row of the table. This helper has to be `constexpr`
// because the static assertion further down calls it.
constexpr Version nightly(std::uint16_t minor, Date date) {
  return {minor, 0, Channel::nightly(date)};
}
// The expected result for suffixes that are neither beta nor nightly, and for nightlies whose
// commit date is absent or unreadable.
constexpr Version dev(std::uint16_t minor, std::uint16_t patch) {
  return {minor, patch, Channel::dev()};
}

// The number and suffix come from the `release:` line, which must start its line; the `rustc` line
// alone is not enough, and a report without it can still be read. No suffix means stable, and
// `-beta.3` is beta with its 3 dropped. A nightly takes its date from the `commit-date:` line.
// Numbers run up to 65535, and 65536 is refused rather than wrapped to 0. Month 256, one more than
// a byte can hold, likewise makes the date unusable, so that nightly becomes dev. Each raw string
// opens directly before its text, as a line break there would become part of the report.
const ReportCase REPORTS[] = {
    {"stable 1.95.0", R"(rustc 1.95.0 (59807616e 2026-04-14)
binary: rustc
commit-hash: 59807616e1fa2540724bfbac14d7976d7e4a3860
commit-date: 2026-04-14
host: x86_64-unknown-linux-gnu
release: 1.95.0
LLVM version: 22.1.2
)",
     stable(95, 0)},
    {"stable with a patch", R"(rustc 1.80.1 (3f5fd8dd4 2024-08-06)
binary: rustc
commit-hash: 3f5fd8dd41153bc5fdca9427e9e05be2c767ba23
commit-date: 2024-08-06
host: x86_64-unknown-linux-gnu
release: 1.80.1
LLVM version: 18.1.7
)",
     stable(80, 1)},
    {"old stable", R"(rustc 1.31.0 (abe02cefd 2018-12-04)
binary: rustc
commit-hash: abe02cefd6cd1916df62ad7dc80161bea50b72e8
commit-date: 2018-12-04
host: x86_64-apple-darwin
release: 1.31.0
LLVM version: 8.0
)",
     stable(31, 0)},
    {"distribution text after the version",
     R"(rustc 1.80.1 (3f5fd8dd4 2024-08-06) (Fedora 1.80.1-1.fc40)
binary: rustc
commit-hash: 3f5fd8dd41153bc5fdca9427e9e05be2c767ba23
commit-date: 2024-08-06
host: x86_64-redhat-linux-gnu
release: 1.80.1
LLVM version: 18.1.8
)",
     stable(80, 1)},
    {"distribution without commit information", R"(rustc 1.63.0
binary: rustc
commit-hash: unknown
commit-date: unknown
host: x86_64-unknown-linux-gnu
release: 1.63.0
LLVM version: 14.0.6
)",
     stable(63, 0)},
    {"beta.N", R"(rustc 1.96.0-beta.3 (8e4d8a1c2 2026-05-02)
binary: rustc
commit-hash: 8e4d8a1c2b7f90d3e6a5c4b3a29180f7e6d5c4b3
commit-date: 2026-05-02
host: x86_64-unknown-linux-gnu
release: 1.96.0-beta.3
LLVM version: 22.1.4
)",
     beta(96, 0)},
    {"plain beta, with a build-date line and no LLVM line",
     R"(rustc 1.0.0-beta (9854143cb 2015-04-02) (built 2015-04-02)
binary: rustc
commit-hash: 9854143cba679834bc4ef932858cd5303f015a0e
commit-date: 2015-04-02
build-date: 2015-04-02
host: x86_64-unknown-linux-gnu
release: 1.0.0-beta
)",
     beta(0, 0)},
    {"nightly of this machine", R"(rustc 1.97.0-nightly (e50aa6fba 2026-05-19)
binary: rustc
commit-hash: e50aa6fba4e63ab34c72bf9acfd2c307c1155d1a
commit-date: 2026-05-19
host: x86_64-unknown-linux-gnu
release: 1.97.0-nightly
LLVM version: 22.1.4
)",
     nightly(97, {2026, 5, 19})},
    {"nightly dated by its commit date", R"(rustc 1.97.0-nightly (4d1f98451 2026-05-15)
binary: rustc
commit-hash: 4d1f98451a0c3e2b7d6f5e4c3b2a1908f7e6d5c4
commit-date: 2026-05-15
host: aarch64-unknown-linux-gnu
release: 1.97.0-nightly
LLVM version: 22.1.4
)",
     nightly(97, {2026, 5, 15})},
    {"nightly with an unknown commit date", R"(rustc 1.97.0-nightly
binary: rustc
commit-hash: unknown
commit-date: unknown
host: x86_64-unknown-linux-gnu
release: 1.97.0-nightly
LLVM version: 22.1.4
)",
     dev(97, 0)},
    {"nightly without a commit-date line", R"(rustc 1.97.0-nightly
binary: rustc
host: x86_64-unknown-linux-gnu
release: 1.97.0-nightly
)",
     dev(97, 0)},
    {"nightly with a malformed commit date", R"(rustc 1.97.0-nightly (4d1f98451 2026-05)
binary: rustc
commit-hash: 4d1f98451a0c3e2b7d6f5e4c3b2a1908f7e6d5c4
commit-date: 2026-05
host: x86_64-unknown-linux-gnu
release: 1.97.0-nightly
)",
     dev(97, 0)},
    {"nightly whose month does not fit", R"(rustc 1.97.0-nightly (4d1f98451 2026-256-01)
commit-date: 2026-256-01
release: 1.97.0-nightly
)",
     dev(97, 0)},
    {"dev build", R"(rustc 1.97.0-dev
binary: rustc
commit-hash: unknown
commit-date: unknown
host: x86_64-unknown-linux-gnu
release: 1.97.0-dev
LLVM version: 22.1.4
)",
     dev(97, 0)},
    {"unknown suffix", R"(rustc 1.95.0-custom (59807616e 2026-04-14)
binary: rustc
commit-hash: 59807616e1fa2540724bfbac14d7976d7e4a3860
commit-date: 2026-04-14
host: x86_64-unknown-linux-gnu
release: 1.95.0-custom
LLVM version: 22.1.2
)",
     dev(95, 0)},
    {"alpha suffix", "rustc 1.95.0-alpha\nrelease: 1.95.0-alpha\n", dev(95, 0)},
    {"beta with a non-decimal number", "rustc 1.96.0-beta.x\nrelease: 1.96.0-beta.x\n", dev(96, 0)},
    {"empty suffix", "rustc 1.96.0-\nrelease: 1.96.0-\n", dev(96, 0)},
    {"CRLF line ends and trailing blanks",
     "rustc 1.97.0-nightly (4d1f98451 2026-05-15)\r\n"
     "binary: rustc\r\n"
     "commit-date: 2026-05-15 \t\r\n"
     "release: 1.97.0-nightly  \r\n",
     nightly(97, {2026, 5, 15})},
    {"no final newline", "rustc 1.80.0\nrelease: 1.80.0", stable(80, 0)},
    {"largest numbers", "release: 1.65535.65535\n", stable(65535, 65535)},

    {"no release line", R"(rustc 1.80.1 (3f5fd8dd4 2024-08-06)
binary: rustc
commit-hash: 3f5fd8dd41153bc5fdca9427e9e05be2c767ba23
commit-date: 2024-08-06
host: x86_64-unknown-linux-gnu
)",
     std::nullopt},
    {"major 2", "rustc 2.0.0\nrelease: 2.0.0\n", std::nullopt},
    {"major 0", "rustc 0.12.0\nrelease: 0.12.0\n", std::nullopt},
    {"minor 65536", "rustc 1.65536.0\nrelease: 1.65536.0\n", std::nullopt},
    {"patch 65536", "rustc 1.80.65536\nrelease: 1.80.65536\n", std::nullopt},
    {"no patch", "rustc 1.80\nrelease: 1.80\n", std::nullopt},
    {"four numbers", "release: 1.80.0.1\n", std::nullopt},
    {"a sign", "release: 1.+80.0\n", std::nullopt},
    {"release not at the start of its line", "rustc 1.80.0\n  release: 1.80.0\n", std::nullopt},
    {"empty release", "release: \n", std::nullopt},
    {"empty report", "", std::nullopt},
    {"garbage", "error: unknown flag `-vV`\n\x01\xff release: 1.80.0", std::nullopt},
};

// As the message of a `cfg_select!` with no arm that holds names the compiler.
TEST(Version, DisplaysWithItsChannel) {
  // The leading `1.` is supplied by the printing, since the values hold only minor and patch.
  // Nightly is the one channel here that adds a date.
  const std::pair<Version, const char*> cases[] = {
      {{95, 0, Channel::stable()}, "1.95.0 stable"},
      {{96, 1, Channel::beta()}, "1.96.1 beta"},
      {{97, 0, Channel::nightly({2026, 5, 19})}, "1.97.0 nightly 2026-05-19"},
      {{97, 0, Channel::dev()}, "1.97.0 dev"},
  };
  for (const auto& [version, expected] : cases) EXPECT_EQ(version.to_string().view(), expected);
}

TEST(VersionFromReport, ReadsEveryKindOfReport) {
  // The trace adds the row's name to a failure, and since the check is an expectation, one bad row
  // does not hide those after it.
  for (const ReportCase& c : REPORTS) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(version::from_report(c.report), c.expected);
  }
}

// Only the first `release:` line counts, whatever follows.
TEST(VersionFromReport, TakesTheFirstReleaseLine) {
  // Gives 1.80.0 stable; the later beta line changes neither the number nor the channel.
  EXPECT_EQ(version::from_report("release: 1.80.0\nrelease: 1.81.0-beta\n"), stable(80, 0));
  // A malformed first line is final: `1.80` lacks its patch, and the complete `1.81.0` below it is
  // not tried instead.
  EXPECT_EQ(version::from_report("release: 1.80\nrelease: 1.81.0\n"), std::nullopt);
}

// The build reads its own compiler's report at compile time, nightly dates included.
static_assert(version::from_report("rustc 1.97.0-nightly (4d1f98451 2026-05-15)\n"
                                   "commit-date: 2026-05-15\nrelease: 1.97.0-nightly\n") ==
              nightly(97, {2026, 5, 15}));

// Returns the file's exact contents. Binary mode prevents line-end translation on platforms that
// do it, which would break a byte-for-byte comparison.
std::string file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // GoogleTest's `ASSERT_` macros return without a value, so they cannot be used in a function
  // that returns a string. A file that does not open is recorded as a failure here, and the
  // function goes on to return an empty string.
  EXPECT_TRUE(file) << path;
  // Stream buffer iterators deliver every character, whereas `std::istream_iterator<char>` would
  // skip whitespace by default.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The literal the build step writes holds the report byte for byte, whatever it holds:
// quotes, backslashes, trigraphs, control bytes and bytes that are no UTF-8.
TEST(BuildReport, TheLiteralHoldsEveryByteOfTheReport) {
  // An array rather than a pointer, so that `sizeof` gives the literal's full length even if it
  // contains zero bytes. The included file supplies the initializer, and the semicolon after it
  // ends the declaration.
  constexpr char literal[] =
#include "report_escapes.inc"
      ;
  // The path is joined by the concatenation of adjacent literals, so the macro has to expand to a
  // string literal.
  const std::string fixture = file_bytes(EPOCHSENTRY_FIXTURES "/report-escapes.txt");
  // The length is passed explicitly because a string built from the pointer alone would stop at
  // the first zero byte. One is subtracted for the terminator that the compiler appends to the
  // literal.
  EXPECT_EQ(std::string(literal, sizeof literal - 1), fixture);
}

// The version built in is the one of the report the compiler printed, as the build step
// captured it before writing its literal.
TEST(BuildVersion, IsTheVersionOfTheCompilersReport) {
  const std::string report = file_bytes(EPOCHSENTRY_GENERATED "/rustc_report.txt");
  // The embedded version is wrapped in an optional to match the parser's return type. A report
  // that cannot be read then gives `std::nullopt` and fails the comparison, with no empty optional
  // dereferenced.
  EXPECT_EQ(std::optional<Version>(BUILD_VERSION), version::from_report(report));
}

}  // namespace
}  // namespace epochsentry
