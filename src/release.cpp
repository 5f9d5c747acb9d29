#include "release.hpp"

#include <cstdint>
#include <utility>

#include "argument.hpp"

namespace epochsentry::release {

Result<Release> parse(const proc_macro::Group& group, Cursor& cursor) {
  // `1.31` is one literal; a patch arrives as a `.` and a second literal.
  argument::Reader in(cursor);
  const std::string_view head = in.literal();
  Release release{in.number(in.after("1.", head), UINT16_MAX), std::nullopt};
  if (in.optional_punct('.')) release.patch = in.number(in.literal(), UINT16_MAX);
  if (in.failed()) return Error::group(group, String(MESSAGE));
  return release;
}

}  // namespace epochsentry::release
