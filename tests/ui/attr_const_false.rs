// A false selector leaves the function as written: not `const`.

#[epochsentry::attr(before(1.0), const)]
fn not_const() -> u32 {
    2
}

const VALUE: u32 = not_const();

fn main() {}
