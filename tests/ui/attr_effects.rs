// What `attr` adds is seen by the compiler: a lint made an error shows it.
#![deny(unused_must_use, deprecated)]

#[epochsentry::attr(since(1.0), must_use)]
fn must_be_used() -> u32 {
    1
}

#[epochsentry::attr(all(), deprecated(note = "gone"))]
fn deprecated_now() {}

fn main() {
    must_be_used();
    deprecated_now();
}
