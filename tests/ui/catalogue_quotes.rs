// Literals that `attr` hands on to `cfg_attr` keep every quote, backslash and newline:
// the compiler shows them as written.
#![deny(unused_must_use, deprecated)]

#[epochsentry::attr(all(), must_use = "a \"quoted\" note, a \\ backslash,
and a second line")]
fn must_use_note() -> u32 {
    1
}

#[epochsentry::attr(since(1.0), deprecated(note = r#"raw "quotes" and a \ alone"#))]
fn deprecated_raw() {}

fn main() {
    must_use_note();
    deprecated_raw();
}
