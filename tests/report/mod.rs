//! The report of the compiler that builds the tests, and what the library makes of it, for
//! the tests whose expectations follow the compiler. The reading is the library's rule,
//! written again here so that the tests check the core's reading rather than repeat it.

// Each test crate that includes the module uses a part of it.
#![allow(dead_code)]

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

/// A compiler as the library reads its report.
pub struct Compiler {
    /// `1.95.0`: the release without its suffix.
    pub release: String,
    /// `stable`, `beta`, `nightly` or `dev`.
    pub channel: &'static str,
    /// The commit date of a nightly, as the library shows dates.
    pub date: Option<String>,
}

impl Compiler {
    /// The compiler that builds the tests.
    pub fn building_the_tests() -> Compiler {
        Compiler::of_report(&of_compiler())
    }

    /// The library's rule: no suffix is stable; `-beta` or `-beta.N` beta; `-nightly` with
    /// a commit date of three decimal numbers a nightly of that date; anything else dev.
    pub fn of_report(report: &str) -> Compiler {
        let release = field(report, "release: ").expect("a release line");
        let mut parts = release.splitn(2, '-');
        let release = parts.next().unwrap_or("").to_string();
        let date = field(report, "commit-date: ").and_then(date);
        let (channel, date) = match parts.next() {
            None => ("stable", None),
            Some(suffix) if is_beta(suffix) => ("beta", None),
            Some("nightly") if date.is_some() => ("nightly", date),
            Some(_) => ("dev", None),
        };
        Compiler {
            release,
            channel,
            date,
        }
    }

    /// As the library's messages show it: `1.95.0 stable`, `1.97.0 nightly 2026-05-19`.
    pub fn shown(&self) -> String {
        match &self.date {
            Some(date) => format!("{} {} {}", self.release, self.channel, date),
            None => format!("{} {}", self.release, self.channel),
        }
    }
}

/// What follows `key` on the first line of the report that starts with it, without
/// trailing blanks.
fn field<'a>(report: &'a str, key: &str) -> Option<&'a str> {
    report
        .split('\n')
        .find(|line| line.starts_with(key))
        .map(|line| line[key.len()..].trim_end_matches(|c| c == ' ' || c == '\t' || c == '\r'))
}

fn is_digits(text: &str) -> bool {
    !text.is_empty() && text.bytes().all(|byte| byte.is_ascii_digit())
}

fn is_beta(suffix: &str) -> bool {
    let mut parts = suffix.splitn(2, '.');
    parts.next() == Some("beta") && parts.next().map_or(true, is_digits)
}

/// `Y-M-D`, decimal numbers of at most 65535, 255 and 255, written as the library writes
/// a date.
fn date(text: &str) -> Option<String> {
    let mut parts = text.splitn(3, '-');
    let mut number = |max: u32| {
        let part = parts.next().filter(|part| is_digits(part))?;
        part.parse::<u32>().ok().filter(|&value| value <= max)
    };
    let (year, month, day) = (number(65535)?, number(255)?, number(255)?);
    Some(format!("{:04}-{:02}-{:02}", year, month, day))
}
