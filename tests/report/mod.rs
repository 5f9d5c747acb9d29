//! The report of the compiler that builds the tests, for the tests whose expectations
//! follow it.

use std::process::Command;

/// The `rustc -vV` report of the compiler in `RUSTC` when set (a wrapper, say), else of
/// the `rustc` of this toolchain.
pub fn of_compiler() -> String {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let output = Command::new(&rustc)
        .arg("-vV")
        .output()
        .expect("running rustc -vV");
    String::from_utf8(output.stdout).expect("a UTF-8 report")
}

/// What follows `key` on the first line of the report that starts with it.
pub fn field<'a>(report: &'a str, key: &str) -> Option<&'a str> {
    report
        .lines()
        .find(|line| line.starts_with(key))
        .map(|line| &line[key.len()..])
}
