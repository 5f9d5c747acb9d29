// A selector must start with one of the eight keywords.

const NOTHING: bool = epochsentry::cfg!();
const CASE: bool = epochsentry::cfg!(Stable);
const RAW: bool = epochsentry::cfg!(r#stable);
const LITERAL: bool = epochsentry::cfg!(1.34);
const GROUP: bool = epochsentry::cfg!((stable));
const LEADING_COMMA: bool = epochsentry::cfg!(any(, stable));
const DOUBLE_COMMA: bool = epochsentry::cfg!(all(stable,, beta));
const EMPTY_NOT: bool = epochsentry::cfg!(not());

#[epochsentry::any(stable, Beta)]
fn in_attribute() {}

fn main() {}
