// Errors in fragments that `macro_rules!` substituted point at the user's tokens.

macro_rules! select_expr {
    ($selector:expr) => {
        epochsentry::cfg!($selector)
    };
}

macro_rules! select_tokens {
    ($($selector:tt)*) => {
        epochsentry::cfg!($($selector)*)
    };
}

macro_rules! attribute {
    ($selector:tt $item:item) => {
        #[epochsentry::attr $selector]
        $item
    };
}

macro_rules! const_fn {
    ($selector:tt, $vis:vis $name:ident) => {
        #[epochsentry::attr $selector]
        $vis fn $name() {}
    };
}

const IN_EXPR: bool = select_expr!(since(1.x));
const IN_TOKENS: bool = select_tokens!(any(stable beta));

attribute!((all(), const) pub struct NotAFunction;);
attribute!((since(x), inline) fn bad_bound() {});
const_fn!((all(), const, inline), pub(crate) extra_token);

fn main() {}
