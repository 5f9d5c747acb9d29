// `since`, `before`, `not`, `any` and `all` need their parentheses.

const SINCE: bool = epochsentry::cfg!(since);
const BEFORE: bool = epochsentry::cfg!(before[1.34]);
const ANY: bool = epochsentry::cfg!(any { stable });

#[epochsentry::since]
fn attribute_without_arguments() {}

#[epochsentry::not]
fn not_without_arguments() {}

fn main() {}
