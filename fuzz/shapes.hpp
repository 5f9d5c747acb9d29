// The output shapes every macro keeps to: the `compile_error!` invocation of an error,
// and the allow prefix (with `cfg_attr` for `attr`) in front of what a true selector emits.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tokens.hpp"

namespace epochsentry::fuzz {

// The message of an output that is `compile_error! { "message" }` as the library makes it;
// nothing for an output of any other shape. An output of that shape whose message is not
// one of the library's, or whose spans are not those of input tokens or the call site,
// fails a property.
std::optional<std::string> compile_error_message(const Trees& output,
                                                 const std::set<std::uint32_t>& input_spans);

// The output starts with `#[allow(clippy::incompatible_msrv)]`, made here.
bool has_allow_prefix(const Trees& output);
constexpr std::size_t ALLOW_PREFIX_TREES = 2;

// What is inside the parentheses of `#[name(...)]` made here, from the two trees that start
// at `at`; nothing when they are not that.
std::optional<Trees> attribute_arguments(const Trees& output, std::size_t at,
                                         std::string_view name);

// The attribute tokens of `#[cfg_attr(all(), <attributes>)]` made here, from the two trees
// that start at `at`; nothing when they are not that.
std::optional<Trees> cfg_attr_attributes(const Trees& output, std::size_t at);

// A selector as the library decides it: held, failed, or left to the compiler with the
// predicate that decides the rest.
struct Decision {
  enum class Kind { Holds, Fails, Predicate };
  Kind kind;
  Trees predicate;
};

// What a `cfg!` output that is no error means: `true`, `false`, or the block that is `true`
// exactly where the predicate in it holds. Every predicate token is the input's own or made
// here; any other output fails a property.
Decision cfg_decision(const Trees& output, const std::set<std::uint32_t>& input_spans);

// `name(operand)` made here, as the library wraps a predicate in `not`, `any` or `all`.
Trees wrapped(const char* name, const Trees& operand);

// Lower-case, without a final full stop, as every message of the library is.
bool is_message(std::string_view message);

}  // namespace epochsentry::fuzz
