//! The build step's reading of a compiler's `-vV` report: whether its release names a
//! version, checked before the C++ core is compiled so that a report the core cannot read
//! stops the build with one sentence. The rule is the core's (`version::from_report`,
//! whose comment states it); `tests/fixtures/release-lines.txt` holds the cases on which
//! the two are tested alike. Plain loops over bytes, since the build script that uses it is
//! compiled in every clean build.

/// What follows `release: ` on the report's first line that starts with it, without
/// trailing blanks or a CR.
pub fn release(report: &str) -> Option<&str> {
    for line in report.split('\n') {
        if line.starts_with("release: ") {
            let value = &line["release: ".len()..];
            let mut end = value.len();
            while end > 0 && is_trailing_blank(value.as_bytes()[end - 1]) {
                end -= 1;
            }
            return Some(&value[..end]);
        }
    }
    None
}

fn is_trailing_blank(byte: u8) -> bool {
    byte == b' ' || byte == b'\t' || byte == b'\r'
}

/// `1.Y.Z`, or `1.Y.Z-` and any suffix, where Y and Z are decimal digits that fit 16 bits.
pub fn is_version(release: &str) -> bool {
    let numbers = match release.find('-') {
        Some(dash) => &release[..dash],
        None => release,
    };
    let mut parts = numbers.splitn(3, '.');
    let major = number(parts.next());
    let minor = number(parts.next());
    let patch = number(parts.next());
    // Matched rather than compared: each `==` and `is_some` is one more function for the
    // build script to compile.
    match (major, minor, patch) {
        (Some(1), Some(_), Some(_)) => true,
        _ => false,
    }
}

/// The value of decimal digits that fit 16 bits; nothing for any other text.
fn number(text: Option<&str>) -> Option<u16> {
    let text = match text {
        Some(text) if !text.is_empty() => text,
        _ => return None,
    };
    let mut value: u32 = 0;
    for byte in text.bytes() {
        if !byte.is_ascii_digit() {
            return None;
        }
        value = value * 10 + u32::from(byte - b'0');
        if value > 0xFFFF {
            return None;
        }
    }
    Some(value as u16)
}
