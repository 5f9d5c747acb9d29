// Each selector of `cfg_select!` is read as `cfg!` reads its input, taken or not, with the
// same message at the same tokens; what follows a whole selector must be `=>`.

const KEYWORD: bool = epochsentry::cfg!(Stable);
const KEYWORD_ARM: u8 = epochsentry::cfg_select! { Stable => 1, _ => 2 };

const PARENTHESES: bool = epochsentry::cfg!(since[1.34]);
const PARENTHESES_ARM: u8 = epochsentry::cfg_select! { since(1.0) => 1, since[1.34] => 2 };

const RELEASE: bool = epochsentry::cfg!(stable(1.34.x));
const RELEASE_ARM: u8 = epochsentry::cfg_select! { since(1.0) => { 1 } stable(1.34.x) => { 2 } };

const BOUND: bool = epochsentry::cfg!(not(since(x)));
const BOUND_ARM: u8 = epochsentry::cfg_select! { since(1.0) => 1, not(since(x)) => 2, _ => 3 };

const LIST: bool = epochsentry::cfg!(any(stable beta));
const LIST_ARM: u8 = epochsentry::cfg_select! { any(stable beta) => 1, _ => 2 };

const AFTER_A_SELECTOR: bool = epochsentry::cfg!(stable, beta);
const AFTER_A_SELECTOR_ARM: u8 = epochsentry::cfg_select! { stable, beta => 1, _ => 2 };

// A closure's commas stay in an unbraced body; the comma before the next arm ends it.
const ADD: fn(u8, u8) -> u8 = epochsentry::cfg_select! { since(1.0) => |a, b| a + b, Beta => |a, b| a };

fn main() {}
