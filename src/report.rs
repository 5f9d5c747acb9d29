//! The build step's reading of a compiler's `-vV` report: whether its release names a
//! version, checked before the C++ core is compiled so that a report the core cannot read
//! stops the build with one sentence. The rule is the core's (`version::from_report`,
//! whose comment states it); `tests/fixtures/release-lines.txt` holds the cases on which
//! the two are tested alike.

/// What follows `release: ` on the report's first line that starts with it, without
/// trailing blanks or a CR.
pub fn release(report: &str) -> Option<&str> {
    report
        .split('\n')
        .find(|line| line.starts_with("release: "))
        .map(|line| {
            line["release: ".len()..].trim_end_matches(|c| c == ' ' || c == '\t' || c == '\r')
        })
}

/// `1.Y.Z`, or `1.Y.Z-` and any suffix, where Y and Z are decimal digits that fit 16 bits.
pub fn is_version(release: &str) -> bool {
    let numbers = release.split('-').next().unwrap_or("");
    let mut parts = numbers.splitn(3, '.');
    let mut number = || {
        let text = parts.next().unwrap_or("");
        if text.is_empty() || !text.bytes().all(|byte| byte.is_ascii_digit()) {
            return None;
        }
        text.parse::<u16>().ok()
    };
    number() == Some(1) && number().is_some() && number().is_some()
}
