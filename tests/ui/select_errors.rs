// What `cfg_select!` reports about its arms, and where.

const EMPTY: u8 = epochsentry::cfg_select! {};
const NO_SELECTOR: u8 = epochsentry::cfg_select! { => 1 };
const NO_ARROW: u8 = epochsentry::cfg_select! { since(1.0) { 1 } };
const NO_ARROW_AT_THE_END: u8 = epochsentry::cfg_select! { since(1.0) };
const SPACED_ARROW: u8 = epochsentry::cfg_select! { since(1.0) = > 1 };
const NO_BODY: u8 = epochsentry::cfg_select! { since(1.0) => , _ => 2 };
const NO_BODY_AT_THE_END: u8 = epochsentry::cfg_select! { before(1.0) => 1, since(1.0) => };
const JUNK_AFTER_BRACES: u8 = epochsentry::cfg_select! { since(1.0) => { 1 }; _ => { 2 } };
const BRACES_IN_AN_EXPRESSION: usize = epochsentry::cfg_select! { _ => { "a" }.len() };
const NO_COMMA: u8 = epochsentry::cfg_select! { since(1.0) => 1 nightly => 2 };
const AFTER_THE_WILDCARD: u8 = epochsentry::cfg_select! { _ => 1, since(1.0) => 2 };

epochsentry::cfg_select! {
    _ => { pub struct Kept; }
    any(stable, beta) => { pub struct Unreachable; }
}

fn main() {}
