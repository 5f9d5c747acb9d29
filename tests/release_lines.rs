//! The build step's reading of a compiler's release, on the lines that the C++ core's
//! tests read too.

#[path = "../src/report.rs"]
mod build_step;

use std::path::Path;

#[test]
fn release_lines_read_as_the_core_reads_them() {
    let table = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixtures/release-lines.txt");
    let table = std::fs::read_to_string(table).expect("the table of release lines");
    let mut verdicts = Vec::new();
    for line in table
        .lines()
        .filter(|line| !line.starts_with('#') && !line.is_empty())
    {
        let (verdict, release) = line.split_at(line.find(' ').expect("a verdict, then a space"));
        assert!(
            verdict == "version" || verdict == "none",
            "the verdict of {:?}",
            line
        );
        let release = &release[1..release.rfind('|').expect("the release ends at `|`")];
        let release = release.replace("\\r", "\r").replace("\\t", "\t");
        let report = format!("rustc 1.95.0\nrelease: {}\nLLVM version: 22.1.2\n", release);
        let read = build_step::release(&report).map_or(false, build_step::is_version);
        assert_eq!(read, verdict == "version", "the release line {:?}", line);
        verdicts.push(verdict);
    }
    assert!(verdicts.contains(&"version") && verdicts.contains(&"none"));
}
