// Every malformed attribute inside a `nested` item is reported at its own tokens, in one
// build, and the rest of the item is still emitted.

#[epochsentry::nested(x)]
pub enum Error {
    #[epochsentry::since(x)]
    A,
    #[epochsentry::since]
    B,
    #[epochsentry::nightly(2025-13-01)]
    C,
    #[epochsentry::attr(since(1.0))]
    D,
    #[epochsentry::attr(since(1.0),)]
    E,
    #[::epochsentry::any(stable, bogus)]
    F,
}

#[epochsentry::nested]
pub fn inside(x: u8) -> u8 {
    #![epochsentry::not()]
    match x {
        #[epochsentry::before(1.0.0.0)]
        0 => 1,
        _ => 2,
    }
}

#[epochsentry::nested]
#[allow(unused_macros)]
macro_rules! made {
    () => {
        #[epochsentry::since(1.)]
        fn made() {}
    };
}

// Attributes are rewritten inside at most 256 groups. (Past them, one on an item is left
// for the compiler to run.)
#[epochsentry::nested]
pub fn deep() {
    {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
    #[epochsentry::since(1.0)] let _within = ();
    { #[epochsentry::since(1.0)] fn _past() {} }
    }}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}
}

fn main() {}
