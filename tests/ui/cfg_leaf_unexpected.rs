// The predicate left to the compiler is the user's own tokens: a misspelt feature gets the
// compiler's warning at the misspelling, and its syntax errors are the compiler's.

#[epochsentry::all(since(1.0), cfg(feature = "stdd"))]
fn misspelt() {}

#[epochsentry::any(before(1.0), cfg(unix = ))]
fn malformed() {}

fn main() {}
