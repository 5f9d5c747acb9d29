// A kept item reaches the compiler as written: a `compile_error!` inside it fires at its
// own place, with every quote, backslash and newline of its message. Doc comments and
// macro calls are no selectors.

#[epochsentry::since(1.0)]
/// Kept, so the error inside fires.
fn kept() {
    compile_error!("kept by `since`: \"quoted\", a \\ backslash,\nand a second line");
}

#[epochsentry::attr(all(), inline)]
fn kept_with_attributes() {
    compile_error!("kept by `attr`");
}

#[epochsentry::attr(all(), const)]
/// Made `const`, and the error inside fires.
fn made_const() {
    compile_error!("made const by `attr`");
}

const DOC_COMMENT: bool = epochsentry::cfg!(
    /// a doc comment
    stable
);
const INNER_DOC: bool = epochsentry::cfg!(all(stable, //! an inner doc comment
));
const BLOCK_DOC: bool = epochsentry::cfg!(any(/** a block doc comment */ stable));
const MACRO_CALL: bool = epochsentry::cfg!(compile_error!("not read"));
const MACRO_CALL_AFTER: bool = epochsentry::cfg!(stable compile_error!("not read"));

#[epochsentry::any(/// a doc comment
    stable)]
fn doc_in_attribute() {}

fn main() {}
