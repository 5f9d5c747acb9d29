// Raw identifiers are never keywords: not the eight of the selectors, not `const` after
// the comma of `attr`, not `fn` in an item that `attr` makes `const`.

const RAW_STABLE: bool = epochsentry::cfg!(r#stable);
const RAW_BETA: bool = epochsentry::cfg!(r#beta);
const RAW_NIGHTLY: bool = epochsentry::cfg!(r#nightly);
const RAW_SINCE: bool = epochsentry::cfg!(r#since(1.0));
const RAW_BEFORE: bool = epochsentry::cfg!(r#before(1.0));
const RAW_NOT: bool = epochsentry::cfg!(r#not(beta));
const RAW_ANY: bool = epochsentry::cfg!(any(stable, r#any()));
const RAW_ALL: bool = epochsentry::cfg!(not(r#all()));

#[epochsentry::any(beta, r#nightly)]
fn raw_in_selector_attribute() {}

#[epochsentry::attr(r#since(1.0), inline)]
fn raw_in_attr_selector() {}

// `r#const` is an attribute path for `cfg_attr`, which finds no such attribute.
#[epochsentry::attr(all(), r#const)]
fn raw_const() {}

#[epochsentry::attr(all(), const)]
static r#fn: u32 = 0;

fn main() {}
