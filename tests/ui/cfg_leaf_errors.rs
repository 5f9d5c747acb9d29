// A `cfg(..)` leaf holds exactly one predicate, in parentheses, in every macro.

#[epochsentry::any(since(1.0), cfg)]
fn without_parentheses() {}

#[epochsentry::all(cfg[unix], since(1.0))]
fn in_brackets() {}

#[epochsentry::not(cfg())]
fn empty() {}

#[epochsentry::any(before(1.0), cfg(unix, windows))]
fn two_predicates() {}

#[epochsentry::attr(all(since(1.0), cfg(feature = "a", feature = "b",)), inline)]
fn two_predicates_and_a_comma() {}

// Where the selector can hold, `const` needs a function on every compiler.
#[epochsentry::attr(cfg(unix), const)]
struct NotAFunction;

const IN_CFG: bool = epochsentry::cfg!(any(cfg(,), since(1.0)));
const JOINED_ARMS: u8 = epochsentry::cfg_select! { cfg(unix), since(1.0) => 1, _ => 2 };

fn main() {}
