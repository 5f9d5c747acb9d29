//! Keep, drop or alter items according to the version and release channel of the compiler
//! that builds your crate: attributes and the `cfg!` and `cfg_select!` macros, with no
//! build script of your own.
//!
//! ```
//! // An item for old compilers and its replacement for new ones.
//! #[epochsentry::since(1.84)]
//! fn root(n: u32) -> u32 {
//!     n.isqrt()
//! }
//!
//! #[epochsentry::before(1.84)]
//! fn root(n: u32) -> u32 {
//!     (n as f64).sqrt() as u32
//! }
//!
//! // A `const fn` where the compiler allows loops in one (1.46), a plain `fn` before.
//! #[epochsentry::attr(since(1.46), const)]
//! fn triangle(n: u32) -> u32 {
//!     let (mut sum, mut i) = (0, 0);
//!     while i <= n {
//!         sum += i;
//!         i += 1;
//!     }
//!     sum
//! }
//!
//! fn main() {
//!     assert_eq!(root(17), 4);
//!     assert_eq!(triangle(4), 10);
//!     // A boolean wherever an expression goes.
//!     let channel = if epochsentry::cfg!(nightly) { "nightly" } else { "stable or beta" };
//!     println!("built on {}", channel);
//!     // The tokens of the first arm that holds, wherever a macro may stand.
//!     let bytes: Vec<epochsentry::cfg_select! { since(1.80) => u8, _ => u16 }> = Vec::new();
//!     assert!(bytes.is_empty());
//! }
//! ```
//!
//! # The macros
//!
//! | Macro | Written as | Does |
//! |---|---|---|
//! | [`stable`], [`beta`], [`nightly`] | `#[epochsentry::nightly]`, `#[epochsentry::stable(1.80)]` | keep the item on that channel, else remove it |
//! | [`since`], [`before`] | `#[epochsentry::since(1.80)]`, `#[epochsentry::before(2025-01-01)]` | keep the item from a release or nightly date on, or before it |
//! | [`not`], [`any`], [`all`] | `#[epochsentry::any(beta, nightly)]` | keep the item when the combined selector holds |
//! | [`attr`] | `#[epochsentry::attr(since(1.46), const)]`, `#[epochsentry::attr(nightly, inline)]` | add attributes, or make a function `const`, when the selector holds |
//! | [`cfg!`](cfg) | `epochsentry::cfg!(any(stable, beta))` | the literal `true` or `false`, or a block of that value with a [`cfg` leaf](#cfg-leaves) left to the compiler |
//! | [`cfg_select!`](cfg_select) | `epochsentry::cfg_select! { since(1.80) => { ... } _ => { ... } }` | the tokens of the first arm whose selector holds |
//! | [`nested`] | `#[epochsentry::nested]` on an item | the library's attributes inside the item, on fields, variants, match arms, statements, parameters, become the `cfg` and `cfg_attr` the compiler applies there |
//!
//! An attribute's name and its parentheses together are the selector: `#[epochsentry::since(1.80)]`
//! is the selector `since(1.80)`, `#[epochsentry::nightly]` is `nightly`, and
//! `#[epochsentry::any(stable, beta)]` is `any(stable, beta)`. `cfg!` and `attr` take a
//! selector written out in full, and `cfg_select!` one in front of each `=>`.
//!
//! # The selector language
//!
//! A selector is decided against the version of the compiler that builds your crate,
//! `1.m.p` on one of four channels (see [How the version is found](#how-the-version-is-found)
//! for which compilers count as which). The whole language:
//!
//! | Selector | stable `1.m.p` | beta `1.m.p` | nightly `1.m.p` of date `d` | dev `1.m.p` |
//! |---|---|---|---|---|
//! | `stable` | true | false | false | false |
//! | `stable(1.M)` | `m = M`, any patch | false | false | false |
//! | `stable(1.M.P)` | `m.p = M.P` | false | false | false |
//! | `beta` | false | true | false | false |
//! | `nightly` | false | false | true | true |
//! | `nightly(Y-M-D)` | false | false | `d = Y-M-D` | false |
//! | `since(1.M)` | `m ≥ M` | `m ≥ M` | `m ≥ M` | `m ≥ M` |
//! | `since(1.M.P)` | `m.p ≥ M.P` | `m.p ≥ M.P` | `m.p ≥ M.P` | `m.p ≥ M.P` |
//! | `before(1.M)` | `m < M` | `m < M` | `m < M` | `m < M` |
//! | `before(1.M.P)` | `m.p < M.P` | `m.p < M.P` | `m.p < M.P` | `m.p < M.P` |
//! | `since(Y-M-D)` | false | false | `d ≥ Y-M-D` | true |
//! | `before(Y-M-D)` | true | true | `d < Y-M-D` | false |
//! | `not(s)` | `s` does not hold | | | |
//! | `any(s1, s2, ...)` | one of them holds; `any()` never holds | | | |
//! | `all(s1, s2, ...)` | every one holds; `all()` always holds | | | |
//! | `cfg(p)` | the cfg predicate `p`, decided by the compiler: see [`cfg` leaves](#cfg-leaves) | | | |
//!
//! Read `m.p ≥ M.P` as "the minor number is greater, or equal with a patch at least `P`".
//! `before(x)` is always exactly `not(since(x))`.
//!
//! Release bounds compare numbers only, on every channel. A beta or nightly reports the
//! release it is heading for: the nightly `1.97.0-nightly` satisfies `since(1.97)` weeks
//! before 1.97 is released, including the early nightlies of that cycle, made before an API
//! stabilised during the cycle had landed. Where that matters, bound nightlies by date:
//! `any(all(not(nightly), since(1.97)), since(2026-05-01))`, with the date of the first
//! nightly that has what you need. `stable(..)` holds only on a stable compiler.
//!
//! Arguments:
//!
//! - A release is `1.M` or `1.M.P`, decimal numbers from 0 to 65535: `1.80`, `1.80.1`. The
//!   major number is always `1`.
//! - A date is `YYYY-MM-DD`, year below 3000, month up to 12, day up to 31; leading zeros
//!   are optional (`2025-1-9`), and dates are compared as numbers, not checked against a
//!   calendar.
//! - One trailing comma is allowed inside any parentheses: `since(1.80,)`,
//!   `any(stable, beta,)`.
//! - Keywords are compared exactly: `Stable` and `r#stable` are not selectors.
//! - Selectors nest up to 256 levels deep; deeper ones are an error.
//!
//! ## `cfg` leaves
//!
//! `cfg(p)` takes one predicate `p` exactly as `#[cfg(p)]` takes it (`feature = "std"`,
//! `unix`, `all(windows, target_pointer_width = "64")`, a `$p:meta` fragment), which
//! epochsentry does not interpret, and may stand wherever a selector may. epochsentry
//! evaluates every version and channel leaf and simplifies (`all` with a leaf that fails
//! fails, `any` with a leaf that holds holds, `not` flips); when that decides the selector,
//! no `cfg` leaf reaches the compiler, and the macro does what it does without one, so a
//! predicate an old compiler cannot read (`target_has_atomic` before 1.60) may sit behind a
//! version leaf that fails there. Otherwise the compiler gets the predicate `P` left: the
//! undecided leaves, your own tokens, with the `not`, `any` and `all` around them, which it
//! checks with its own messages (`unexpected_cfgs` for a misspelt feature) at your tokens.
//! One trailing comma inside `cfg(..)` is dropped; any other comma at its top level is an
//! error, so that `any` or `all` around a leaf cannot change its meaning.
//!
//! A selector attribute left undecided emits `#[cfg(P)]` and the item, behind the allow
//! prefix:
//!
//! ```
//! #[epochsentry::all(since(1.60), cfg(target_has_atomic = "64"))]
//! type Counter = std::sync::atomic::AtomicU64;
//! #[epochsentry::not(all(since(1.60), cfg(target_has_atomic = "64")))]
//! type Counter = std::sync::Mutex<u64>;
//!
//! fn main() {
//!     let _counter = Counter::new(0);
//! }
//! ```
//!
//! `attr(selector, attributes)` emits `#[cfg_attr(P, attributes)]`:
//!
//! ```
//! #[epochsentry::attr(any(cfg(debug_assertions), before(1.0)), derive(Debug))]
//! struct Probe;
//!
//! fn main() {
//!     #[cfg(debug_assertions)]
//!     println!("{:?}", Probe);
//! }
//! ```
//!
//! `attr(selector, const)` emits the item twice: made `const` under `#[cfg(P)]`, and as
//! written under `#[cfg(not(P))]`, both of the compiler's own tokens, so errors inside the
//! function point at your source as they would without the macro, and it works as well
//! under a renamed dependency. The item must be a function wherever the selector can hold.
//!
//! ```
//! #[epochsentry::attr(all(since(1.46), cfg(target_pointer_width = "64")), const)]
//! fn words(bytes: usize) -> usize {
//!     (bytes + 7) / 8
//! }
//!
//! #[cfg(target_pointer_width = "64")]
//! const WORDS: usize = words(20);
//!
//! fn main() {
//!     assert_eq!(words(20), 3);
//! }
//! ```
//!
//! `cfg!(selector)` becomes a block that is `true` exactly where `P` holds, in every
//! edition and in `const` items, whatever `cfg` names where it stands:
//!
//! ```
//! const WIDE: bool = epochsentry::cfg!(all(since(1.0), cfg(target_pointer_width = "64")));
//!
//! fn main() {
//!     assert_eq!(WIDE, cfg!(target_pointer_width = "64"));
//!     // Decided by `since(1.0)`: the literal `true`, as without the leaf.
//!     assert!(epochsentry::cfg!(any(since(1.0), cfg(unix))));
//! }
//! ```
//!
//! `cfg_select!` drops the arms that fail and ends the list at the first arm that holds, as
//! always; when every arm before that one is decided, it emits that arm's body on every
//! compiler. When an arm before it is left to a predicate, the arms left go to the standard
//! library's `core::cfg_select!`, each with its `P` and the arm that holds as `_`, which
//! works wherever std's does. std has `cfg_select!` from rustc 1.95; on older compilers
//! such an invocation is an error saying so.
//!
//! ```
//! # #[epochsentry::since(1.95)]
//! # mod on_1_95 {
//! epochsentry::cfg_select! {
//!     before(1.0) => { pub const WIDTH: u32 = 0; }
//!     cfg(target_pointer_width = "64") => { pub const WIDTH: u32 = 64; }
//!     _ => { pub const WIDTH: u32 = 32; }
//! }
//! # }
//! # #[epochsentry::since(1.95)]
//! # use on_1_95::WIDTH;
//! # #[epochsentry::before(1.95)]
//! # const WIDTH: u32 = 64;
//!
//! fn main() {
//!     if cfg!(target_pointer_width = "64") {
//!         assert_eq!(WIDTH, 64);
//!     }
//! }
//! ```
//!
//! An attribute cannot tell `#[m]` from `#[m()]`: the compiler hands the macro no arguments
//! for both. So `#[epochsentry::stable()]` is `#[epochsentry::stable]`, and
//! `#[epochsentry::all()]` is the bare keyword `all`, which is an error ("expected `(` after
//! `all`"). Use `cfg!(all())`, or a list that is not empty.
//!
//! # What the macros emit
//!
//! - A selector attribute that holds emits the item behind the *allow prefix*
//!   `#[allow(clippy::incompatible_msrv)]`; one that does not hold emits nothing, so the
//!   item is gone before name resolution and type checking. A removed item may name types,
//!   functions and methods that the compiler lacks, but it must still be valid syntax for
//!   every compiler that builds your crate.
//! - `attr(selector, attributes)` adds `#[cfg_attr(all(), attributes)]` (an attribute the
//!   compiler then always applies) to the item, behind the allow prefix, when the selector
//!   holds, and leaves the item untouched otherwise. `attr(selector, const)` inserts `const`
//!   in front of the function's `async`, `unsafe` and `extern "abi"` qualifiers instead.
//! - `cfg!(selector)` becomes the identifier `true` or `false`: usable in `if`, in `const`
//!   items, as an argument. (A selector left to a [`cfg` leaf](#cfg-leaves) becomes a block
//!   of the same value instead.) Both branches of an `if` are still compiled on every compiler,
//!   so code that needs a newer API belongs in an item behind a selector attribute, not in
//!   an `if epochsentry::cfg!(...)`.
//! - `cfg_select!` emits the tokens of its first arm whose selector holds, as the compiler
//!   handed them over, and nothing else; the other arms are gone before name resolution,
//!   like the items of a false selector. It adds no allow prefix (an arm may be a type or
//!   an expression, where no attribute goes), and clippy's `incompatible_msrv` sees
//!   through it: an item in an arm that uses a newer API needs its own
//!   `#[allow(clippy::incompatible_msrv)]`.
//!
//! ## `cfg_select!`
//!
//! The input is a list of arms, `selector => body`, tried in order; `_` holds always and
//! must be the last arm. A body is either
//!
//! - a brace group, whose contents are emitted without the braces, followed by an
//!   optional comma: `since(1.80) => { fn f() {} }`; a body that starts with a brace group
//!   is such a body, so `{ x }.len()` needs braces of its own, `{ { x }.len() }`; or
//! - the tokens up to the comma before the next arm, or to the end of the input (a final
//!   comma is dropped): `since(1.80) => "fast", _ => "portable"`. Rust code never has `=>`
//!   outside delimiters, so the next arm is found by its `=>`, and the body may hold commas
//!   of its own: `|a, b| a + b`, `HashMap<K, V>`.
//!
//! Every selector is read and checked on every compiler, whichever arm is taken, with the
//! messages `cfg!` gives for it at the same tokens; the bodies are never looked into, and
//! a braced body not taken is never even fetched from the compiler, so its size costs
//! nothing. When no arm holds, the invocation is an error that names the compiler
//! version.
//!
//! Fragments of a `macro_rules!` reach an arm in the invisible groups that keep `$e:expr`
//! together as one operand, and the compiler keeps that grouping for a braced body, whose
//! contents go back as the very stream it handed over: with `$e` = `1 + 2`,
//! `_ => { $e * 3 }` is 9. An unbraced body goes back tree by tree, and rustc (1.95 and the
//! 1.97 nightly, at least) then no longer groups the fragment: `_ => $e * 3` is 7. Put
//! fragments whose precedence matters in a braced body.
//!
//! Where it may stand, as rustc's release notes date each position for function-like
//! procedural macros: an item (in a module, an `impl` or a `trait`), from 1.30; a type,
//! generic arguments included, and an item of an `extern` block, from 1.40; an expression,
//! a pattern and a statement, from 1.45. epochsentry's tests build and run `cfg_select!` in
//! each of these positions, and inside a `macro_rules!` with fragments, on rustc 1.95.0 and
//! the 1.97.0 nightly of 2026-05-19.
//!
//! Macros expand in the order they are written, and `#[test]` does its work when it
//! expands: write epochsentry's attributes *above* it, so that a removed test is gone
//! before `#[test]` registers it, and the `#[ignore]` of
//! `#[epochsentry::attr(not(nightly), ignore)]` is there when `#[test]` looks for it.
//!
//! clippy sees each `cfg!` as the `true` or `false` it becomes, so two selectors of equal
//! value in one `if`/`else if` chain read to it as a repeated condition
//! (`clippy::ifs_same_cond`, an error); name them first, as in
//! `const STABLE: bool = epochsentry::cfg!(stable);`. rustfmt formats the input of
//! `cfg!(...)` as an expression and writes `since(2026-05-01)` as `since(2026 - 05 - 01)`,
//! which means the same.
//!
//! ## `nested`
//!
//! The compiler runs attribute macros only on items; on a field, a variant, a match arm, a
//! statement or a parameter it refuses them ("expected an inert attribute, found an
//! attribute macro"), where it applies `#[cfg]` itself. `#[epochsentry::nested]` on the
//! enclosing item reads the whole item once and rewrites, at every depth (the item's own
//! later attributes, inner attributes, bodies, `macro_rules!` definitions and macro
//! arguments inside it), each `#[epochsentry::NAME(..)]` and `#[::epochsentry::NAME(..)]`:
//!
//! - a selector attribute becomes the allow prefix alone when its selector holds (the node
//!   stays as it is), `#[cfg(any())]` when it does not, `#[cfg(P)]` when a `cfg(P)` leaf is
//!   left to decide, so the compiler keeps or removes the node by its own rules;
//! - `attr(selector, attributes)` becomes `#[cfg_attr(all(), attributes)]`, or nothing, or
//!   `#[cfg_attr(P, attributes)]`, so it works for a derive's helper attributes on fields;
//! - a node that may be kept carries the allow prefix as well, except a macro call, on
//!   which the compiler warns of a lint attribute as unused, and where a selector that
//!   holds becomes `#[cfg(all())]`;
//! - `attr(selector, const)`, `cfg!`, `cfg_select!` and every other attribute stay as they
//!   are: the compiler runs `attr` on the function it stands on.
//!
//! Everything else goes back as the compiler's own tokens, each group with nothing to
//! rewrite as the tree it was, so spans, hygiene and the invisible groups of `macro_rules!`
//! fragments are kept. Every malformed attribute is reported at its own tokens, all in one
//! build, and the rest of the item is still emitted without it. Attributes are rewritten
//! inside at most 256 groups of the item. A name brought in by `use` (`#[since(1.40)]`) or
//! a renamed dependency cannot be told from tokens and is left alone.
//!
//! An item whose text, as the compiler prints it, does not hold the word `epochsentry` has
//! nothing to rewrite: `nested` asks for that text once and hands the item back unread, at
//! about the cost of an attribute macro that returns its item. In an item that does hold it,
//! the walk stops reading once it has met the word as often as the text holds it, and what
//! follows goes back unread.
//!
//! Put `nested` above `#[derive(..)]`: attributes run in the order they are written, and a
//! derive works on the item as it finds it, so under `nested` it sees the fields that are
//! kept and the helper attributes that `attr` adds; above `nested` it would see the
//! unrewritten fields.
//!
//! Where it works, each position tried through rustc 1.95.0 and the 1.97.0 nightly of
//! 2026-05-19 with a selector that holds and one that does not:
//!
//! | Position | |
//! |---|---|
//! | named and tuple fields, enum variants | yes |
//! | match arms | yes |
//! | `let` statements; expression statements that are a call, a method call, a block or a macro call | yes |
//! | expression statements that are an assignment or an operator (`n += 1;`) | no: the attribute belongs to the first operand, an expression |
//! | a block's tail expression | yes; a removed tail leaves the block `()` |
//! | array elements, call and method-call arguments, tuple elements | yes |
//! | struct-literal fields | yes |
//! | function, method and closure parameters | yes |
//! | generic parameters (types, lifetimes, consts) | yes |
//! | trait and impl items, items in an inline `mod` | yes |
//! | inside `macro_rules!` bodies | yes, wherever the expansion puts the node |
//! | a `let` initializer, a closure's body, an arm's body, a `where` clause | no: the compiler takes no `#[cfg]` there without a nightly feature, and says so at the attribute |
//!
//! ## The allow prefix
//!
//! clippy's `incompatible_msrv` lint flags every use of an API newer than the
//! `rust-version` your `Cargo.toml` declares. An item behind `#[epochsentry::since(1.84)]`
//! exists only on compilers that have 1.84's APIs, so the lint would be wrong there, and
//! epochsentry puts `#[allow(clippy::incompatible_msrv)]` in front of every item it emits
//! after a true selector. The lint keeps firing on your unguarded uses, and the allow does
//! nothing when clippy does not run. `nested` writes it as
//! `#[cfg_attr(clippy, allow(clippy::incompatible_msrv))]`, so that rustc, which looks the
//! lint's name up at every `allow` it reads, drops it unread on the many nodes it marks.
//!
//! # Errors
//!
//! A malformed selector is a compile error at the offending tokens, or at the whole
//! attribute when the fault is in the attribute's name or missing parentheses, and the item
//! is not emitted. The messages:
//!
//! | Message | Cause |
//! |---|---|
//! | expected one of `stable`, `beta`, `nightly`, `since`, `before`, `not`, `any`, `all` | no selector where one must start: `cfg!()`, `Stable`, a stray comma |
//! | expected `(` after `cfg` | `cfg` without its parentheses |
//! | expected cfg predicate, like `feature = "std"` | `cfg()`, with no predicate |
//! | expected one cfg predicate; join several with `any(..)` or `all(..)` | `cfg(unix, windows)`: a comma at the leaf's top level |
//! | expected `(` after `since` | `since`, `before`, `not`, `any`, `all` without arguments, including `#[epochsentry::all()]` |
//! | expected `(` | brackets or braces where parentheses belong: `since[1.80]` |
//! | expected `,` | two selectors in a list without a comma; `attr` without a comma after its selector |
//! | unexpected token | something after a whole selector: `cfg!(stable, beta)`, `beta(1.80)`, `since(1.80, 1.81)`, `attr(stable, const, inline)` |
//! | expected rustc release number, like 1.31 | a bad release in `stable(..)`, or in a bound that holds a `.`: `2.0`, `1.65536`, `1.80f32` |
//! | expected nightly date, like 2026-05-20 | a bad date: `2025/01/01`, `2025-13-01`, a lone year (the example is today's date) |
//! | expected rustc release number like 1.85, or nightly date like 2026-05-20 | a bound that starts with no digit: `since(x)`, `before("1.80")`, `since()` |
//! | expected one or more attrs | `attr(selector,)` with nothing after the comma |
//! | only allowed on a fn item | `attr(selector, const)` on an item that is no function, when the selector holds or is left to a `cfg` predicate |
//! | selector nested deeper than 256 levels | more than 256 nested `not`, `any`, `all` |
//! | unexpected argument: `nested` takes none | `#[epochsentry::nested(x)]`; the item is rewritten all the same |
//! | attribute nested deeper than 256 levels in the item | a library attribute inside more than 256 groups of a `nested` item |
//!
//! `cfg_select!` reports its selectors' faults as above, and these of its own:
//!
//! | Message | Cause |
//! |---|---|
//! | expected one or more arms | `cfg_select! {}` |
//! | expected `=>` | something other than `=>` after a whole selector or `_`: `stable beta => ..`, `since(1.80) { .. }` |
//! | expected arm body after `=>` | nothing, or a comma, after `=>` |
//! | unexpected token after arm body | a braced body followed by neither a comma nor the next arm: `{ 1 };`, `{ x }.len()` |
//! | expected `,` between arms | an unbraced body running into the next arm: `stable => 1 nightly => 2` |
//! | unreachable arm after `_` | any arm after `_`, which always holds |
//! | none of the selectors in this `cfg_select!` holds for rustc 1.95.0 stable | no arm holds and there is no `_`; the message names the compiler, as `1.96.0 beta`, `1.97.0 nightly 2026-05-19` or `1.97.0 dev` |
//! | this `cfg_select!` leaves `cfg` arms to `core::cfg_select!`, which needs rustc 1.95 or newer | an arm before the one that holds is left to a `cfg` predicate, on a compiler before 1.95 |
//!
//! # How the version is found
//!
//! epochsentry's build script runs `$RUSTC -vV`, the compiler that cargo builds your crate
//! with (a `RUSTC_WRAPPER` such as sccache does not change which compiler is asked), and
//! the version in that report is compiled into the macros as a constant. Cargo rebuilds
//! epochsentry, and so reads the version again, whenever the compiler changes. Nothing is
//! asked of the compiler while the macros expand.
//!
//! The report's `release:` line decides:
//!
//! | `release:` | Channel |
//! |---|---|
//! | `1.80.0`, no suffix | stable |
//! | `1.81.0-beta`, `1.81.0-beta.3` | beta |
//! | `1.82.0-nightly`, with a readable `commit-date:` line | nightly, of that date |
//! | `1.82.0-nightly` without a readable date, `1.82.0-dev`, any other suffix | dev |
//!
//! The date of a nightly is its `commit-date:`, the date `rustc --version` shows in
//! parentheses: `rustc 1.97.0-nightly (e50aa6fba 2026-05-19)` is the nightly of
//! 2026-05-19. Rustup names a nightly by the day it was published, usually the day after
//! that date: the toolchain `nightly-2026-05-20` reports 2026-05-19, and
//! `nightly(2026-05-19)` selects it.
//!
//! A dev compiler is one built from source or modified, on no release channel, of unknown
//! age: it is taken as newer than every nightly. `nightly` holds on it, every
//! `since(date)` holds and every `before(date)` fails, no `nightly(date)` matches, and no
//! `stable` or `stable(..)` does; release bounds compare its numbers as on any channel.
//!
//! A compiler that cannot be run, or whose report has no `release:` line, stops
//! epochsentry's build with a message saying so; a `release:` line without a version like
//! `1.80.0` stops it with "the compiler's report names no version like 1.80.0 on its
//! `release:` line".
//!
//! # Building
//!
//! The macros are implemented in C++17, compiled by epochsentry's build script with the
//! [`cc`](https://docs.rs/cc) crate: a C++17 compiler must be installed, found as `cc`
//! finds it (`c++` by default on Unix, or the one named in `CXX`), with the flags in
//! `CXXFLAGS` added.
//!
//! The crate is written for Rust 1.31, the first with edition 2018: the `proc_macro` API it
//! uses (`Ident::new`, `Punct::new`, `Group::new`, `Literal::string`, `set_span`,
//! `Span::call_site`, building and extending `TokenStream`s) was stable by 1.30. It
//! declares `rust-version = "1.34"`, because its build dependency `cc` 1.0.73 uses
//! `str::split_ascii_whitespace`, stable since 1.34.
//! Newer `cc` releases need newer compilers: on an old one, pin it with
//! `cargo update -p cc --precise 1.0.73`.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

// The registration table: every macro of the core's list (src/macros.def), in its order,
// with its documentation. build.rs makes `registered_macros!` from that list, so a macro
// left out here, or one here that the core does not run, fails to build.
include!(concat!(env!("OUT_DIR"), "/registered_macros.rs"));

registered_macros! {

/// Keeps the item on a stable compiler; with a release, `#[stable(1.80)]` or
/// `#[stable(1.80.1)]`, only on that stable release.
///
/// ```
/// #[epochsentry::stable]
/// const CHANNEL: &str = "stable";
/// #[epochsentry::not(stable)]
/// const CHANNEL: &str = "beta, nightly or dev";
///
/// // Every 1.80.x stable, and no beta or nightly of 1.80.
/// #[epochsentry::stable(1.80)]
/// const ON_1_80: bool = true;
/// #[epochsentry::not(stable(1.80))]
/// const ON_1_80: bool = false;
///
/// fn main() {
///     assert_eq!(CHANNEL == "stable", epochsentry::cfg!(stable));
///     assert_eq!(ON_1_80, epochsentry::cfg!(all(stable, since(1.80), before(1.81))));
/// }
/// ```
attribute stable;

/// Keeps the item on a beta compiler. It takes no arguments: `since(1.81)` and the like
/// combine with it, as in `#[all(beta, since(1.81))]`.
///
/// ```
/// #[epochsentry::beta]
/// fn release_kind() -> &'static str {
///     "a beta"
/// }
///
/// #[epochsentry::not(beta)]
/// fn release_kind() -> &'static str {
///     "not a beta"
/// }
///
/// fn main() {
///     let expected = if epochsentry::cfg!(beta) { "a beta" } else { "not a beta" };
///     assert_eq!(release_kind(), expected);
/// }
/// ```
attribute beta;

/// Keeps the item on a nightly or dev compiler; with a date, `#[nightly(2026-05-19)]`,
/// only on the nightly of that date (the date `rustc --version` shows).
///
/// ```
/// struct Toolchain;
///
/// impl Toolchain {
///     #[epochsentry::nightly]
///     fn unstable_features(&self) -> bool {
///         true
///     }
///
///     #[epochsentry::not(nightly)]
///     fn unstable_features(&self) -> bool {
///         false
///     }
/// }
///
/// // Kept on exactly one nightly, dropped everywhere else.
/// #[epochsentry::nightly(2026-05-19)]
/// const PINNED: bool = true;
/// #[epochsentry::not(nightly(2026-05-19))]
/// const PINNED: bool = false;
///
/// fn main() {
///     assert_eq!(Toolchain.unstable_features(), epochsentry::cfg!(nightly));
///     assert_eq!(PINNED, epochsentry::cfg!(nightly(2026-05-19)));
/// }
/// ```
attribute nightly;

/// Keeps the item from a release on, `#[since(1.84)]`, `#[since(1.84.1)]`, on every
/// channel, or from a nightly date on, `#[since(2026-05-01)]`, on nightly and dev
/// compilers only.
///
/// ```
/// #[epochsentry::since(1.84)]
/// fn root(n: u32) -> u32 {
///     n.isqrt()
/// }
///
/// #[epochsentry::before(1.84)]
/// fn root(n: u32) -> u32 {
///     (n as f64).sqrt() as u32
/// }
///
/// fn main() {
///     assert_eq!(root(17), 4);
/// }
/// ```
attribute since;

/// Keeps the item before a release, `#[before(1.80)]`, on every channel, or before a
/// nightly date, `#[before(2026-05-01)]`, which stable and beta compilers always are.
/// `before(x)` holds exactly where `since(x)` does not.
///
/// ```
/// #[epochsentry::before(1.80)]
/// fn greeting() -> &'static str {
///     "hello"
/// }
///
/// #[epochsentry::since(1.80)]
/// fn greeting() -> &'static str {
///     static GREETING: std::sync::LazyLock<String> = std::sync::LazyLock::new(|| "hello".into());
///     &GREETING
/// }
///
/// fn main() {
///     assert_eq!(greeting(), "hello");
///     assert_eq!(epochsentry::cfg!(before(1.80)), !epochsentry::cfg!(since(1.80)));
/// }
/// ```
attribute before;

/// Keeps the item when its one selector does not hold: `#[not(nightly)]`,
/// `#[not(any(beta, nightly))]`.
///
/// ```
/// #[epochsentry::not(nightly)]
/// const FEATURES: &str = "stable features";
/// #[epochsentry::nightly]
/// const FEATURES: &str = "unstable features too";
///
/// fn main() {
///     assert_eq!(FEATURES == "stable features", epochsentry::cfg!(not(nightly)));
/// }
/// ```
attribute not;

/// Keeps the item when one of its selectors holds: `#[any(stable, beta)]`.
///
/// ```
/// #[epochsentry::any(stable, beta)]
/// const RELEASED: bool = true;
/// #[epochsentry::nightly]
/// const RELEASED: bool = false;
///
/// // Kept on every compiler: one of the two always holds.
/// #[epochsentry::any(since(1.80), before(1.80))]
/// fn always() {}
///
/// fn main() {
///     always();
///     assert_eq!(RELEASED, epochsentry::cfg!(any(stable, beta)));
/// }
/// ```
attribute any;

/// Keeps the item when all of its selectors hold: `#[all(since(1.80), not(nightly))]`.
/// The list must not be empty: `#[all()]` reaches the macro as a bare `#[all]`, an
/// error.
///
/// ```
/// #[epochsentry::all(since(1.0), not(before(1.0)))]
/// fn always() -> u32 {
///     1
/// }
///
/// #[epochsentry::all(since(1.80), not(nightly))]
/// const RELEASED_1_80: bool = true;
/// #[epochsentry::not(all(since(1.80), not(nightly)))]
/// const RELEASED_1_80: bool = false;
///
/// fn main() {
///     assert_eq!(always(), 1);
///     assert_eq!(RELEASED_1_80, epochsentry::cfg!(all(since(1.80), any(stable, beta))));
/// }
/// ```
attribute all;

/// When its selector holds, adds attributes to the item, `#[attr(since(1.27),
/// must_use)]`, through `#[cfg_attr(all(), ...)]`, or makes a function `const`,
/// `#[attr(since(1.46), const)]`, by inserting `const` before its `async`, `unsafe` and
/// `extern` qualifiers. When the selector does not hold, the item is left as written.
///
/// Several attributes may follow the comma, as in `cfg_attr`. Write `attr` above the
/// attributes it feeds: `#[test]` reads its `#[ignore]` when it expands, so a test ignored
/// on stable and beta is `#[epochsentry::attr(not(nightly), ignore)]` followed by
/// `#[test]`.
///
/// ```
/// #[epochsentry::attr(since(1.0), derive(Debug, Clone, PartialEq), repr(C))]
/// struct Pair(u8, u32);
///
/// #[epochsentry::attr(since(1.46), const)]
/// fn triangle(n: u32) -> u32 {
///     let (mut sum, mut i) = (0, 0);
///     while i <= n {
///         sum += i;
///         i += 1;
///     }
///     sum
/// }
///
/// // Only where `triangle` is a `const fn`.
/// #[epochsentry::since(1.46)]
/// const TEN: u32 = triangle(4);
///
/// fn main() {
///     let pair = Pair(1, 2);
///     assert_eq!(format!("{:?}", pair.clone()), "Pair(1, 2)");
///     assert_eq!(triangle(4), 10);
/// }
/// ```
attribute attr;

/// `true` when the selector holds, else `false`, as a boolean literal:
/// `cfg!(any(stable, beta))`. Both branches of an `if` on it are compiled on every
/// compiler; put code that needs a newer API in an item behind a selector attribute.
///
/// ```
/// const NIGHTLY: bool = epochsentry::cfg!(nightly);
///
/// fn main() {
///     assert!(epochsentry::cfg!(since(1.0)));
///     assert!(!epochsentry::cfg!(before(1.0)));
///     assert!(epochsentry::cfg!(all()) && !epochsentry::cfg!(any()));
///     assert_eq!(epochsentry::cfg!(not(nightly)), !NIGHTLY);
///     let channel = if NIGHTLY { "nightly or dev" } else { "stable or beta" };
///     println!("built on {}", channel);
/// }
/// ```
function cfg;

/// The tokens of the first arm whose selector holds, wherever a macro may stand: items,
/// statements, expressions, types, patterns. An arm is `selector => { tokens }`, with an
/// optional comma after the braces, or `selector => tokens,` without them; `_` always
/// holds, and must come last.
///
/// ```
/// use std::collections::HashMap;
///
/// // Items: the braces are not emitted.
/// epochsentry::cfg_select! {
///     since(1.80) => {
///         fn cell() -> std::sync::LazyLock<u8> {
///             std::sync::LazyLock::new(|| 1)
///         }
///     }
///     _ => {
///         fn cell() -> Box<u8> {
///             Box::new(1)
///         }
///     }
/// }
///
/// // A type, here a generic argument; an unbraced body may hold commas of its own.
/// type Counts = Vec<epochsentry::cfg_select! { since(1.36) => HashMap<u8, u32>, _ => () }>;
///
/// fn main() {
///     assert_eq!(*cell(), 1);
///     let counts: Counts = Vec::new();
///     assert!(counts.is_empty());
///     // An expression, and a pattern.
///     let how = epochsentry::cfg_select! { nightly => "nightly", _ => "stable or beta" };
///     match 7 {
///         epochsentry::cfg_select! { since(1.0) => 0..=9, _ => 0..=0 } => {}
///         _ => unreachable!(),
///     }
///     println!("{}", how);
/// }
/// ```
function cfg_select;

/// Rewrites the library's attributes inside the item into the `cfg` and `cfg_attr` that the
/// compiler applies on fields, variants, match arms, statements, parameters and wherever
/// else it runs no attribute macro. Put it above `#[derive(..)]`, so that the derive sees
/// the fields as they are kept; see [`nested`](index.html#nested) for where it works.
///
/// ```
/// // A hidden variant for compilers before `#[non_exhaustive]` (1.40).
/// #[epochsentry::nested]
/// #[epochsentry::attr(since(1.40), non_exhaustive)]
/// #[derive(Debug)]
/// pub enum Error {
///     Io(std::io::Error),
///     #[epochsentry::before(1.40)]
///     #[doc(hidden)]
///     __Nonexhaustive,
/// }
///
/// // A match arm for a variant that std added in 1.85.
/// #[epochsentry::nested]
/// fn describe(kind: std::io::ErrorKind) -> &'static str {
///     match kind {
///         #[epochsentry::since(1.85)]
///         std::io::ErrorKind::QuotaExceeded => "quota",
///         _ => "other",
///     }
/// }
///
/// // A field, and a derive's helper attribute, where the compiler has what they need.
/// #[epochsentry::nested]
/// #[derive(Debug, Default, PartialEq)]
/// enum Level {
///     #[epochsentry::attr(since(1.62), default)]
///     Low,
///     High,
/// }
///
/// fn main() {
///     let error = Error::Io(std::io::ErrorKind::Other.into());
///     assert!(format!("{:?}", error).starts_with("Io("));
///     assert_eq!(describe(std::io::ErrorKind::Other), "other");
///     assert_eq!(Level::default(), Level::Low);
///     assert_ne!(Level::Low, Level::High);
/// }
/// ```
attribute nested;

}
