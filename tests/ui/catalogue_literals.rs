// Every kind of literal where a release, a date or a bound is expected. Each argument has
// one message for every fault, covering the whole argument.

// A release: `1.` and then decimal digits, with an optional `.` and patch.
const BYTE_STRING: bool = epochsentry::cfg!(stable(b"1.34"));
const RAW_STRING: bool = epochsentry::cfg!(stable(r#"1.34"#));
const BYTE_CHAR: bool = epochsentry::cfg!(stable(b'1'));
const EXPONENT: bool = epochsentry::cfg!(stable(1.3e1));
const INTEGER_EXPONENT: bool = epochsentry::cfg!(stable(1e3));
const SUFFIXED_MINOR: bool = epochsentry::cfg!(stable(1.34_f64));
const SUFFIXED_PATCH: bool = epochsentry::cfg!(stable(1.34.2u16));
const HEX_PATCH: bool = epochsentry::cfg!(stable(1.34.0x2));
const NEGATIVE: bool = epochsentry::cfg!(stable(-1.34));
const NEGATIVE_PATCH: bool = epochsentry::cfg!(stable(1.34.-2));
const LEADING_ZERO: bool = epochsentry::cfg!(stable(01.34));

// A date: three decimal literals joined by `-`.
const DATE_STRING: bool = epochsentry::cfg!(nightly("2025-01-01"));
const SUFFIXED_YEAR: bool = epochsentry::cfg!(nightly(2025u16-01-01));
const SUFFIXED_DAY: bool = epochsentry::cfg!(nightly(2025-01-01i32));
const FLOAT_MONTH: bool = epochsentry::cfg!(nightly(2025-1.0-01));
const EXPONENT_DAY: bool = epochsentry::cfg!(nightly(2025-01-1e1));
const NEGATIVE_YEAR: bool = epochsentry::cfg!(nightly(-2025-01-01));
const SEPARATED_YEAR: bool = epochsentry::cfg!(nightly(2_025-01-01));
const BINARY_MONTH: bool = epochsentry::cfg!(nightly(2025-0b1-01));

// A bound: a literal starting with a digit, a release when it holds a `.`, else a date.
const BOUND_BYTE_STRING: bool = epochsentry::cfg!(since(b"1.34"));
const BOUND_RAW_BYTE_STRING: bool = epochsentry::cfg!(since(br"1.34"));
const BOUND_CHAR: bool = epochsentry::cfg!(before('1'));
const BOUND_NEGATIVE: bool = epochsentry::cfg!(since(-1.34));
const BOUND_EXPONENT_RELEASE: bool = epochsentry::cfg!(since(1.34e0));
const BOUND_EXPONENT_DATE: bool = epochsentry::cfg!(before(1e3));
const BOUND_SUFFIXED_DATE: bool = epochsentry::cfg!(since(1u8));
const BOUND_HEX_DATE: bool = epochsentry::cfg!(since(0x1));
const BOUND_SUFFIXED_RELEASE: bool = epochsentry::cfg!(before(1.34f32));

// Quotes, backslashes and a newline inside the literal: the message covers all of it.
const QUOTED: bool = epochsentry::cfg!(since("1.\"34\" \\
"));
const QUOTED_RAW: bool = epochsentry::cfg!(stable(r##"1."#34"## ));

fn main() {}
