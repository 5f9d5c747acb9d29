//! The compiler's report as the C++ string literal that the core includes as
//! `rustc_report.inc`, written by the build step and, through `cmake/report_literal.rs`,
//! by the CMake build alike.

/// The bytes as a C++ string literal, one line of the report to a line: every byte but
/// printable ASCII is an octal escape, which no character after it can extend, so no text
/// can end the literal early. `?` is escaped against trigraphs.
pub fn cxx_string_literal(bytes: &[u8]) -> String {
    let mut literal = String::from("\"");
    for &byte in bytes {
        match byte {
            b'\n' => literal.push_str("\\n\"\n\""),
            b'\\' | b'"' | b'?' => {
                literal.push('\\');
                literal.push(byte as char);
            }
            b' '..=b'~' => literal.push(byte as char),
            _ => {
                // Three octal digits, the most a byte needs.
                literal.push('\\');
                literal.push((b'0' + (byte >> 6)) as char);
                literal.push((b'0' + ((byte >> 3) & 7)) as char);
                literal.push((b'0' + (byte & 7)) as char);
            }
        }
    }
    literal.push_str("\"\n");
    literal
}
