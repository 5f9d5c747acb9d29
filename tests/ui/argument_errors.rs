// Each argument kind has one message for all its faults, covering the whole argument.

const NOT_A_RELEASE: bool = epochsentry::cfg!(stable(2.0));
const TOO_WIDE: bool = epochsentry::cfg!(stable(1.65536));
const BAD_PATCH: bool = epochsentry::cfg!(stable(1.31.x));
const SUFFIXED: bool = epochsentry::cfg!(stable(1.31f32));
const SLASHED_DATE: bool = epochsentry::cfg!(nightly(2025/01/01));
const MONTH_13: bool = epochsentry::cfg!(nightly(2025-13-01));
const YEAR_ONLY: bool = epochsentry::cfg!(nightly(2025));
const NOT_A_BOUND: bool = epochsentry::cfg!(since(x));
const STRING_BOUND: bool = epochsentry::cfg!(before("1.34"));
const EMPTY_BOUND: bool = epochsentry::cfg!(since());
const BOUND_AS_DATE: bool = epochsentry::cfg!(since(1));

#[epochsentry::since(1.x)]
fn attribute_argument() {}

#[epochsentry::nightly(2025-01-32)]
fn attribute_date() {}

#[epochsentry::before(1.31.x)]
fn attribute_patch() {}

fn main() {}
