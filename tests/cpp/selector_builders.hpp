// Short names for the selector trees that tests write out by hand.
#pragma once

#include <cstdint>
#include <optional>

#include "expr.hpp"

namespace epochsentry::builders {

inline Release rel(std::uint16_t minor) { return {minor, std::nullopt}; }
inline Release rel(std::uint16_t minor, std::uint16_t patch) { return {minor, patch}; }

inline Expr since(Release r) { return Expr::since(Bound::release(r)); }
inline Expr since(Date d) { return Expr::since(Bound::date(d)); }
inline Expr before(Release r) { return Expr::before(Bound::release(r)); }
inline Expr before(Date d) { return Expr::before(Bound::date(d)); }

}  // namespace epochsentry::builders
