// Invisible groups, which `macro_rules!` puts around substituted fragments: an empty one
// vanishes, nested ones are read through, and an error inside them points at the user's
// own tokens.

// An empty visibility reaches a macro as an empty invisible group.
macro_rules! cfg_after_empty {
    ($v:vis, $($selector:tt)*) => {
        epochsentry::cfg!($v $($selector)*)
    };
}
macro_rules! all_after_empty {
    ($v:vis, $($list:tt)*) => {
        epochsentry::cfg!(all($v $($list)*))
    };
}
macro_rules! since_after_empty {
    ($v:vis, $($bound:tt)*) => {
        epochsentry::cfg!(since($v $($bound)*))
    };
}
macro_rules! attr_after_empty {
    ($v:vis, $($args:tt)*) => {
        #[epochsentry::attr($v $($args)*)]
        $v struct Unit;
    };
}

// A path handed on as the start of a meta item arrives in two invisible groups.
macro_rules! any_meta {
    ($m:meta) => {
        epochsentry::cfg!(any($m))
    };
}
macro_rules! path_then {
    ($p:path, $($rest:tt)*) => {
        any_meta!($p $($rest)*)
    };
}

const NOTHING_BUT_EMPTY: bool = cfg_after_empty!(,);
const EMPTY_THEN_COMMA: bool = all_after_empty!(, , stable);
const EMPTY_THEN_EXTRA: bool = cfg_after_empty!(, stable beta);
const EMPTY_BOUND: bool = since_after_empty!(,);
const EMPTY_BEFORE_BAD_BOUND: bool = since_after_empty!(, x);
const NESTED_BAD_BOUND: bool = path_then!(since, (x));
const NESTED_MISSING_COMMA: bool = path_then!(any, (stable beta));

mod empty_selector {
    attr_after_empty!(, , inline);
}
mod const_after_empty {
    attr_after_empty!(, all(), const);
}

fn main() {}
