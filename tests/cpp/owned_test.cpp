#include "owned.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace epochsentry {
namespace {

TEST(OwnedString, DecimalDigits) {
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {256, "256"}, {UINT64_MAX, "18446744073709551615"}};
  for (const auto& [value, digits] : cases) EXPECT_EQ(String::decimal(value).view(), digits);
}

TEST(OwnedString, ConcatenatesInOrder) {
  const String name = "since";
  EXPECT_EQ(("expected `(` after `" + name + '`').view(), "expected `(` after `since`");
  EXPECT_EQ((String() + "").view(), "");
  String long_text;
  for (int i = 0; i < 1000; ++i) long_text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(long_text.size(), 1000u);
  EXPECT_EQ(long_text.view().substr(24, 4), "yzab");
}

// Counts the values alive, so that every value made is ended exactly once.
struct Counted {
  static inline int alive = 0;
  int value;
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& other) : value(other.value) { ++alive; }
  Counted(Counted&& other) noexcept : value(other.value) {
    other.value = -1;
    ++alive;
  }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --alive; }
};

TEST(OwnedSequence, GrowsKeepingOrderAndEndsEveryValueOnce) {
  {
    Sequence<Counted> values;
    for (int i = 0; i < 100; ++i) values.emplace_back(i);
    while (values.size() < values.capacity()) values.emplace_back(int(values.size()));
    // A value of the sequence itself, pushed as its room moves.
    const std::size_t full = values.size();
    values.push_back(values[0]);
    ASSERT_GT(values.capacity(), full);
    EXPECT_EQ(values.back().value, 0);
    for (std::size_t i = 0; i < full; ++i) EXPECT_EQ(values[i].value, int(i));

    Sequence<Counted> copy = values;
    Sequence<Counted> moved = std::move(values);
    EXPECT_TRUE(values.empty());  // NOLINT(bugprone-use-after-move): moved from is empty
    EXPECT_EQ(moved.size(), copy.size());
    copy = std::move(moved);
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(Counted::alive, static_cast<int>(copy.size()));
  }
  EXPECT_EQ(Counted::alive, 0);
}

// Lent room is filled in place, travels with a move and is left, never freed, once the values
// outgrow it: freeing it would be freeing the stack, which aborts the run.
TEST(OwnedSequence, FillsLentRoomAndMovesOutOfItAsItGrows) {
  {
    alignas(Counted) std::uint8_t room[4 * sizeof(Counted) + 1];
    const auto* const in_room = reinterpret_cast<const Counted*>(room);
    Sequence<Counted> values = Sequence<Counted>::lent(room, 4);
    EXPECT_EQ(values.capacity(), 4u);
    for (int i = 0; i < 4; ++i) values.emplace_back(i);
    EXPECT_EQ(values.data(), in_room);
    Sequence<Counted> moved = std::move(values);
    EXPECT_EQ(moved.data(), in_room);
    moved.emplace_back(4);
    EXPECT_NE(moved.data(), in_room);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(moved[i].value, i);
    EXPECT_EQ(Counted::alive, 5);
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace epochsentry
