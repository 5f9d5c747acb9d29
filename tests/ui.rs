//! Every message of the macros, and where the compiler shows it.

use std::path::{Path, PathBuf};

mod report;

#[test]
fn ui() {
    let cases = trybuild::TestCases::new();
    cases.compile_fail("tests/ui/*.rs");
    cases.compile_fail(none_holds(Path::new(env!("CARGO_TARGET_TMPDIR"))));
}

/// The one message that names the compiler: its case is written out here, with the
/// version of the compiler that runs the test.
fn none_holds(dir: &Path) -> PathBuf {
    let line = "const NONE: u8 = epochsentry::cfg_select! { before(1.0) => 1, any() => { 2 } };";
    let source = format!(
        "// No arm holds, and there is no `_`: the error covers the whole invocation.\n{}\n\nfn main() {{}}\n",
        line
    );
    let path = dir.join("select_none_holds.rs");
    let column = line.find("epochsentry").unwrap();
    let stderr = format!(
        "error: none of the selectors in this `cfg_select!` holds for rustc {version}
 --> {path}:2:{column}
  |
2 | {line}
  | {indent}{carets}
  |
  = note: this error originates in the macro `epochsentry::cfg_select` \
(in Nightly builds, run with -Z macro-backtrace for more info)
",
        version = report::Compiler::building_the_tests().shown(),
        path = path.display(),
        column = column + 1,
        line = line,
        indent = " ".repeat(column),
        carets = "^".repeat(line.len() - column - 1),
    );
    std::fs::write(&path, source).unwrap();
    std::fs::write(path.with_extension("stderr"), stderr).unwrap();
    path
}
