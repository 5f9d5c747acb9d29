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
        version = reported_version(),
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

/// The compiler's version as the library shows it: `1.95.0 stable`, `1.96.0 beta`,
/// `1.97.0 nightly 2026-05-19`, `1.97.0 dev`, read from its report independently.
fn reported_version() -> String {
    let report = report::of_compiler();
    let release = report::field(&report, "release: ").expect("a release line");
    let mut parts = release.splitn(2, '-');
    let number = parts.next().unwrap();
    let channel = match (parts.next(), report::field(&report, "commit-date: ")) {
        (None, _) => "stable".to_string(),
        (Some(suffix), _) if suffix.starts_with("beta") => "beta".to_string(),
        (Some("nightly"), Some(date)) if date != "unknown" => format!("nightly {}", date),
        _ => "dev".to_string(),
    };
    format!("{} {}", number, channel)
}
