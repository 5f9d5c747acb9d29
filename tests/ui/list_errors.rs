// What may follow a selector: a comma in a list, nothing at the end of the input.

const MISSING_COMMA: bool = epochsentry::cfg!(any(stable beta));
const BETA_ARGUMENT_IN_LIST: bool = epochsentry::cfg!(any(beta(1.34), stable));
const TWO_SELECTORS: bool = epochsentry::cfg!(stable, beta);
const BETA_GROUP: bool = epochsentry::cfg!(beta());
const STABLE_BRACKETS: bool = epochsentry::cfg!(stable[1.34]);
const NOT_TWO_OPERANDS: bool = epochsentry::cfg!(not(stable, beta));
const DOUBLE_TRAILING_COMMA: bool = epochsentry::cfg!(since(1.34,,));

#[epochsentry::beta(x)]
fn beta_with_arguments() {}

fn main() {}
