// `const` left to a predicate: the function twice, made `const` where the predicate holds
// and as written where it fails, both of the user's own tokens, so the compiler reports
// once, at them.

#[epochsentry::attr(all(since(1.0), cfg(feature = "stdd")), const)]
fn misspelt() {}

#[epochsentry::attr(cfg(unix), const)]
fn mistyped() -> u32 {
    "two"
}

#[epochsentry::attr(any(before(1.0), cfg(not(unix))), const)]
fn not_const() -> u32 {
    2
}

const VALUE: u32 = not_const();

fn main() {}
