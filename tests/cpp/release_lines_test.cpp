// The core's reading of a compiler's release, on the lines that the build step's test
// reads too: the build step refuses what the core cannot read, so the two must agree.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "version.hpp"

namespace epochsentry {
namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

TEST(ReleaseLines, ReadAsTheBuildStepReadsThem) {
  std::ifstream table(EPOCHSENTRY_FIXTURES "/release-lines.txt");
  ASSERT_TRUE(table) << "the table of release lines";
  bool seen[2] = {false, false};
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find(' ');
    const std::size_t end = line.rfind('|');
    ASSERT_NE(space, std::string::npos) << line;
    ASSERT_NE(end, std::string::npos) << line;
    const std::string verdict = line.substr(0, space);
    ASSERT_TRUE(verdict == "version" || verdict == "none") << line;
    std::string release = line.substr(space + 1, end - space - 1);
    replace_all(release, "\\r", "\r");
    replace_all(release, "\\t", "\t");
    const std::string report = "rustc 1.95.0\nrelease: " + release + "\nLLVM version: 22.1.2\n";
    EXPECT_EQ(version::from_report(report).has_value(), verdict == "version") << line;
    seen[verdict == "version"] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

}  // namespace
}  // namespace epochsentry
