// Identifiers and literals beyond ASCII: keywords compare byte for byte, and the messages
// point at the whole token.

const UMLAUT: bool = epochsentry::cfg!(stäble);
const IN_LIST: bool = epochsentry::cfg!(any(stable, bêta));
const CJK: bool = epochsentry::cfg!(not(安定));
const SUFFIX: bool = epochsentry::cfg!(stable(1.3é));
const IN_STRING: bool = epochsentry::cfg!(since("1.34 ü"));

#[epochsentry::all(since(1.0), nöt(beta))]
fn in_selector_attribute() {}

#[epochsentry::attr(ünstable, inline)]
fn in_attr_selector() {}

fn main() {}
