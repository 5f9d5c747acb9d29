//! Writes the compiler report on stdin as the C++ string literal that the build step
//! writes, for the CMake build, by the build step's own code.

use std::io::{Read, Write};

#[path = "../src/report_literal.rs"]
mod report_literal;

fn main() {
    let mut report = Vec::new();
    std::io::stdin()
        .read_to_end(&mut report)
        .expect("the report on stdin");
    std::io::stdout()
        .write_all(report_literal::cxx_string_literal(&report).as_bytes())
        .expect("the literal written");
}
