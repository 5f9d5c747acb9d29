// Selector trees: their reading from tokens and their truth for a compiler version.
#pragma once

#include <cstdint>
#include <string_view>

#include "bound.hpp"
#include "iter.hpp"
#include "owned.hpp"
#include "proc_macro.hpp"
#include "result.hpp"
#include "version.hpp"

namespace epochsentry {

class Expr {
 public:
  enum class Kind : std::uint8_t {
    Stable,
    Beta,
    Nightly,
    NightlyOf,
    Since,
    Before,
    StableOf,
    // The kinds from here on own what they hold: their children, or a predicate.
    Not,
    Any,
    All,
    // `cfg(PREDICATE)`: a leaf the compiler decides, its predicate kept as written.
    Cfg
  };

  static Expr stable() { return Expr(Kind::Stable); }
  static Expr beta() { return Expr(Kind::Beta); }
  static Expr nightly() { return Expr(Kind::Nightly); }
  // `nightly(DATE)`: the nightly of that date.
  static Expr nightly_of(epochsentry::Date date) {
    return Expr(Kind::NightlyOf, Bound::date(date));
  }
  static Expr since(Bound bound) { return Expr(Kind::Since, bound); }
  static Expr before(Bound bound) { return Expr(Kind::Before, bound); }
  // `stable(RELEASE)`: a stable compiler of that release.
  static Expr stable_of(epochsentry::Release release) {
    return Expr(Kind::StableOf, Bound::release(release));
  }
  static Expr negation(Expr operand);
  static Expr any(Sequence<Expr> children) { return Expr(Kind::Any, std::move(children)); }
  static Expr all(Sequence<Expr> children) { return Expr(Kind::All, std::move(children)); }
  static Expr cfg(proc_macro::TokenStream predicate);

  Expr(const Expr& other);
  // Selectors move at every step of their parse, unoptimised: a leaf, which owns nothing, is
  // copied here, without a call.
  Expr(Expr&& other) noexcept
      : kind_(other.kind_), has_cfg_leaf_(other.has_cfg_leaf_), bound_(other.bound_) {
    if (kind_ >= Kind::Not) take(std::move(other));
  }
  // By value: a copy is made before anything of this selector is released.
  Expr& operator=(Expr other) noexcept;
  ~Expr() {
    if (kind_ >= Kind::Not) release();
  }

  Kind kind() const { return kind_; }
  const epochsentry::Date& date() const { return bound_.date(); }
  const Bound& bound() const { return bound_; }
  const epochsentry::Release& release() const { return bound_.release(); }
  // The operand of `Not`, or the list of `Any` and `All`; asked of another kind, an internal
  // error.
  const Expr& operand() const { return children().front(); }
  const Sequence<Expr>& children() const;
  Sequence<Expr> take_children() &&;
  // The tokens inside the parentheses of `cfg(..)`, one predicate without a final comma; asked
  // of another kind, an internal error.
  const proc_macro::TokenStream& predicate() const;
  proc_macro::TokenStream take_predicate() &&;
  // Whether a `cfg` leaf stands anywhere in the tree, which `eval` cannot decide alone.
  bool has_cfg_leaf() const { return has_cfg_leaf_; }

  // Whether the selector holds for `version`, for a tree without a `cfg` leaf. Pure;
  // allocates nothing.
  bool eval(const Version& version) const;

  // A field that the kind does not use holds the same value in every selector of that kind.
  // Predicates are not compared: they are the compiler's to read, so two `cfg` leaves are
  // equal here whatever they hold.
  bool operator==(const Expr& o) const;

 private:
  // A leaf of a kind that owns nothing.
  explicit Expr(Kind kind) : kind_(kind) {}
  Expr(Kind kind, Bound bound) : kind_(kind), bound_(bound) {}
  Expr(Kind kind, Sequence<Expr> children);
  explicit Expr(proc_macro::TokenStream predicate);

  bool has_children() const {
    return kind_ == Kind::Not || kind_ == Kind::Any || kind_ == Kind::All;
  }
  void take(Expr&& other) noexcept;
  void release() noexcept;

  // A tagged struct (ARCHITECTURE.md, "Sum types"), its children or its predicate in a union
  // by its kind. The date of `NightlyOf` and the release of `StableOf` are held as bounds,
  // beside those of `Since` and `Before`.
  Kind kind_;
  bool has_cfg_leaf_ = false;
  Bound bound_ = Bound::date({});
  union {
    Sequence<Expr> children_;
    proc_macro::TokenStream predicate_;
  };
};

namespace expr {

// The words a selector starts with, in the order the parser tries them and its message
// lists them. Each also names the selector attribute that reads it. `cfg(..)` starts a
// selector too, tried after these; it names no attribute, and the message, fixed before
// it came, does not list it.
constexpr std::string_view KEYWORDS[] = {"stable", "beta", "nightly", "since",
                                         "before", "not",  "any",     "all"};

// "expected one of `stable`, ...": the message where no selector starts.
String keyword_list_message();

// The faults of a `cfg(..)` leaf: nothing in it, or a list where one predicate goes.
constexpr std::string_view CFG_EMPTY_MESSAGE = "expected cfg predicate, like `feature = \"std\"`";
constexpr std::string_view CFG_LIST_MESSAGE =
    "expected one cfg predicate; join several with `any(..)` or `all(..)`";

// Selectors nest no deeper than this; deeper input is answered with `nesting_message()` at
// the whole span of the first group that goes too deep. Parsing
// takes 0.6 to 1.3 KB of stack a level (g++ and clang++, -O0 and -O2), so the bound keeps
// within a third of a megabyte, far below the stack of the compiler's macro thread, and far
// above any selector a person writes.
constexpr int MAX_DEPTH = 256;

// "selector nested deeper than 256 levels".
String nesting_message();

// Reads exactly one selector; what follows it is left in the cursor.
Result<Expr> parse(Cursor& cursor);
// Reads a stream that is one selector and nothing after it.
Result<Expr> parse_whole(proc_macro::TokenStream&& selector);
// Whether `keyword` starts a selector that takes a parenthesized group: every word that starts
// a selector but `beta`.
bool takes_group(std::string_view keyword);
// `keyword(..)`, read from the keyword and the parenthesized group after it as `parse` reads
// them, for a keyword that takes a group.
Result<Expr> parse_call(std::string_view keyword, const proc_macro::Group& group);
// The selector of the selector attribute called `name`: `name(args)`, or `name` alone for
// empty `args`, read as that stream would be, without writing it out where it parses.
Result<Expr> parse_attribute(std::string_view name, proc_macro::TokenStream&& args);
// Reads selectors separated by commas, with one optional trailing comma, up to the end.
Result<Sequence<Expr>> parse_comma_separated(Cursor& cursor);

}  // namespace expr
}  // namespace epochsentry
