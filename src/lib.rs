//! Keep, drop or alter items according to the version and release channel of the
//! compiler that builds this crate.
//!
//! ```ignore
//! #[epochsentry::since(1.34)]
//! fn uses_new_api() {}
//!
//! const NIGHTLY: bool = epochsentry::cfg!(nightly);
//! ```

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Keeps the item on a stable compiler, or with `#[stable(1.34)]` on that stable release.
#[proc_macro_attribute]
pub fn stable(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Stable, args, item)
}

/// Keeps the item on a beta compiler.
#[proc_macro_attribute]
pub fn beta(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Beta, args, item)
}

/// Keeps the item on a nightly or dev compiler, or with `#[nightly(2025-01-01)]` on the
/// nightly of that date.
#[proc_macro_attribute]
pub fn nightly(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Nightly, args, item)
}

/// Keeps the item from a release or nightly date on: `#[since(1.34)]`, `#[since(2025-01-01)]`.
#[proc_macro_attribute]
pub fn since(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Since, args, item)
}

/// Keeps the item before a release or nightly date: `#[before(1.34)]`.
#[proc_macro_attribute]
pub fn before(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Before, args, item)
}

/// Keeps the item when the selector does not hold: `#[not(nightly)]`.
#[proc_macro_attribute]
pub fn not(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Not, args, item)
}

/// Keeps the item when one of the selectors holds: `#[any(stable, beta)]`.
#[proc_macro_attribute]
pub fn any(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Any, args, item)
}

/// Keeps the item when all of the selectors hold: `#[all(since(1.31), before(1.34))]`.
#[proc_macro_attribute]
pub fn all(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::All, args, item)
}

/// Adds attributes to the item, or makes a function `const`, when the selector holds:
/// `#[attr(since(1.33), repr(packed(2)))]`, `#[attr(since(1.32), const)]`.
#[proc_macro_attribute]
pub fn attr(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Attr, args, item)
}

/// `true` when the selector holds, else `false`: `cfg!(any(stable, beta))`.
#[proc_macro]
pub fn cfg(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Macro::Cfg, input, TokenStream::new())
}
