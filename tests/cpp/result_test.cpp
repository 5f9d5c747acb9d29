// Results as every fallible step returns them: a value or the one error, moved on, and a
// read of the member that is not there refused where assertions are on.
#include "result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "proc_macro.hpp"

namespace epochsentry {
namespace {

using proc_macro::InternalError;
using proc_macro::Span;

Result<std::string> failed() { return Error::at(Span::call_site(), "expected `,`"); }

TEST(Result, HoldsAValueOrAnErrorThroughAMove) {
  Result<std::string> value = std::string("since");
  Result<std::string> moved = std::move(value);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, "since");
  EXPECT_EQ(moved->size(), 5u);
  EXPECT_EQ(std::move(moved).value(), "since");

  Result<std::string> error = failed();
  ASSERT_FALSE(error);
  EXPECT_EQ(std::move(error).error().message(), "expected `,`");
}

#ifndef NDEBUG
TEST(Result, ReadingTheMemberThatIsNotThereIsAnInternalError) {
  Result<std::string> error = failed();
  EXPECT_THROW(error.value(), InternalError);
  EXPECT_THROW(*error, InternalError);
  EXPECT_THROW(std::move(error).value(), InternalError);
  try {
    (void)error->size();
    ADD_FAILURE() << "read the value of a failed result";
  } catch (const InternalError& raised) {
    EXPECT_EQ(raised.message.view(),
              "the value of a result that holds an error was read: expected `,`");
  }
  Result<std::string> value = std::string("since");
  EXPECT_THROW(std::move(value).error(), InternalError);
}
#endif

}  // namespace
}  // namespace epochsentry
