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

// The attribute tokens of `#[cfg_attr(all(), <attributes>)]` made here, from the two trees
// that start at `at`; nothing when they are not that.
std::optional<Trees> cfg_attr_attributes(const Trees& output, std::size_t at);

// Lower-case, without a final full stop, as every message of the library is.
bool is_message(std::string_view message);

}  // namespace epochsentry::fuzz
