"""The crates the benchmark suite builds: the floors (proc macros that do the least any
implementation of these macros can do) and the benchmarked crates. Each benchmarked
source file is shared by two packages, one that depends on epochsentry and one that
depends on a floor under the name `epochsentry`, so that both compile the same text."""

from dataclasses import dataclass
from pathlib import Path

ATTRIBUTES = ["stable", "beta", "nightly", "since", "before", "not", "any", "all", "attr",
              "nested"]
HUGE_TOKENS = 1_000_000
MANY_ITEMS = 5_000


def write(path: Path, text: str) -> None:
    """Writes only when the text changed, so that cargo's fingerprints survive a rerun."""
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def proc_macro_manifest(name: str, build_script: bool, build_dependencies: str = "") -> str:
    build = 'build = "build.rs"\n' if build_script else ""
    return (
        f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2018"\n{build}\n'
        "[lib]\nproc-macro = true\n\n"
        f"[build-dependencies]\n{build_dependencies}\n[workspace]\n"
    )


PREFIX = """\
fn prefixed(item: TokenStream) -> TokenStream {
    let lint: TokenStream = vec![
        TokenTree::Ident(Ident::new("clippy", Span::call_site())),
        TokenTree::Punct(Punct::new(':', Spacing::Joint)),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        TokenTree::Ident(Ident::new("incompatible_msrv", Span::call_site())),
    ]
    .into_iter()
    .collect();
    let allow: TokenStream = vec![
        TokenTree::Ident(Ident::new("allow", Span::call_site())),
        TokenTree::Group(Group::new(Delimiter::Parenthesis, lint)),
    ]
    .into_iter()
    .collect();
    let mut out: TokenStream = vec![
        TokenTree::Punct(Punct::new('#', Spacing::Alone)),
        TokenTree::Group(Group::new(Delimiter::Bracket, allow)),
    ]
    .into_iter()
    .collect();
    out.extend(std::iter::once(item));
    out
}
"""

# The floor of a version-detecting library also carries the report of `$RUSTC -vV`.
REPORT = """\
const REPORT: &str = include_str!(concat!(env!("OUT_DIR"), "/rustc-vV.txt"));

fn holds() -> bool {
    REPORT.contains("release: ")
}
"""

BUILD_SCRIPT = """\
use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::Command;

fn main() {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc).arg("-vV").output().expect("runs $RUSTC -vV");
    assert!(output.status.success(), "$RUSTC -vV failed");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    fs::write(out_dir.join("rustc-vV.txt"), output.stdout).expect("writes the report");
    println!("cargo:rerun-if-changed=build.rs");
}
"""


FIRST_BODY = """\
#[proc_macro]
pub fn cfg_select(input: TokenStream) -> TokenStream {
    for tree in input {
        if let TokenTree::Group(group) = tree {
            if group.delimiter() == proc_macro::Delimiter::Brace {
                return group.stream();
            }
        }
    }
    TokenStream::new()
}
"""


def floor_source(kind: str) -> str:
    """`identity` returns the item; `prefix` puts the allow attribute before it; `build`
    is `prefix` with the compiler's report from a build script, and `build-cc` is `build`
    in a graph that builds cc, as ours does: its build script depends on cc and leaves it
    unused. `cfg` is `true` in all, and `cfg_select` the contents of the first brace group,
    the first arm's body, unparsed."""
    kind = "build" if kind == "build-cc" else kind
    body = "item" if kind == "identity" else "prefixed(item)"
    truth = "if holds() { \"true\" } else { \"false\" }" if kind == "build" else '"true"'
    parts = [
        "extern crate proc_macro;\n\n",
        "use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};\n\n",
        "" if kind == "identity" else PREFIX + "\n",
        REPORT + "\n" if kind == "build" else "",
    ]
    for name in ATTRIBUTES:
        parts.append(
            f"#[proc_macro_attribute]\npub fn {name}(_args: TokenStream, item: TokenStream) "
            f"-> TokenStream {{\n    {body}\n}}\n\n"
        )
    parts.append(
        "#[proc_macro]\npub fn cfg(_input: TokenStream) -> TokenStream {\n"
        f"    TokenTree::Ident(Ident::new({truth}, Span::call_site())).into()\n}}\n\n"
    )
    parts.append(FIRST_BODY)
    source = "".join(parts)
    if kind == "identity":
        source = source.replace("Delimiter, Group, ", "").replace("Punct, Spacing, ", "")
    return source


# The reader floor: the least a selector macro can do through `proc_macro` while it reads
# what it must read to decide, and hands back what ours hands back. Each macro walks its
# input once, reads the version literal's text, and writes its output from the compiler's
# own trees, with the allow prefix lexed from text as ours does.
READER = """\
extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

// Every form the bench counts names a release at or before this one.
const RELEASE: (u32, u32) = (1, 34);
const ALLOW: &str = "#[allow(clippy::incompatible_msrv)]";

fn version_holds(tree: Option<TokenTree>) -> bool {
    let text = match tree {
        Some(TokenTree::Literal(literal)) => literal.to_string(),
        _ => panic!("expected a version"),
    };
    let mut parts = text
        .split('.')
        .map(|part| part.parse::<u32>().expect("a version"));
    let major = parts.next().expect("a major version");
    let minor = parts.next().expect("a minor version");
    (major, minor) <= RELEASE
}

// `since(VERSION)` in front of `rest`: the keyword, then the group whose one literal it reads.
fn selector_holds(trees: &mut proc_macro::token_stream::IntoIter) -> bool {
    match (trees.next(), trees.next()) {
        (Some(TokenTree::Ident(ref keyword)), Some(TokenTree::Group(ref group)))
            if keyword.to_string() == "since" =>
        {
            version_holds(group.stream().into_iter().next())
        }
        _ => panic!("expected `since(VERSION)`"),
    }
}

fn allow_prefix() -> TokenStream {
    TokenStream::from_str(ALLOW).expect("the prefix lexes")
}

#[proc_macro_attribute]
pub fn since(args: TokenStream, item: TokenStream) -> TokenStream {
    if !version_holds(args.into_iter().next()) {
        return TokenStream::new();
    }
    let mut out = allow_prefix();
    out.extend(std::iter::once(item));
    out
}

#[proc_macro_attribute]
pub fn attr(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut args = args.into_iter();
    if !selector_holds(&mut args) {
        return item;
    }
    match args.next() {
        Some(TokenTree::Punct(ref comma)) if comma.as_char() == ',' => {}
        _ => panic!("expected `,`"),
    }
    let mut then: Vec<TokenTree> = args.collect();
    let mut out = allow_prefix();
    let is_const = match then.as_slice() {
        [TokenTree::Ident(keyword)] => keyword.to_string() == "const",
        _ => false,
    };
    if is_const {
        // `const` before `fn`, the trees before it kept.
        let mut trees = item.into_iter();
        let mut before = Vec::new();
        for tree in &mut trees {
            let is_fn = match tree {
                TokenTree::Ident(ref ident) => ident.to_string() == "fn",
                _ => false,
            };
            if is_fn {
                before.extend(then.pop());
                before.push(tree);
                break;
            }
            before.push(tree);
        }
        out.extend(before.into_iter().chain(trees));
        return out;
    }
    // `#[cfg_attr(all(), THEN)]`, THEN the user's own trees.
    let mut inner = vec![
        TokenTree::Ident(Ident::new("all", Span::call_site())),
        TokenTree::Group(Group::new(Delimiter::Parenthesis, TokenStream::new())),
        TokenTree::Punct(Punct::new(',', Spacing::Alone)),
    ];
    inner.extend(then);
    let meta: TokenStream = vec![
        TokenTree::Ident(Ident::new("cfg_attr", Span::call_site())),
        TokenTree::Group(Group::new(
            Delimiter::Parenthesis,
            inner.into_iter().collect(),
        )),
    ]
    .into_iter()
    .collect();
    out.extend(vec![
        TokenTree::Punct(Punct::new('#', Spacing::Alone)),
        TokenTree::Group(Group::new(Delimiter::Bracket, meta)),
    ]);
    out.extend(std::iter::once(item));
    out
}

#[proc_macro]
pub fn cfg(input: TokenStream) -> TokenStream {
    let holds = selector_holds(&mut input.into_iter());
    let value = if holds { "true" } else { "false" };
    TokenTree::Ident(Ident::new(value, Span::call_site())).into()
}

// Arms of `SELECTOR => { BODY }`, the last one `_ => { BODY }`: the body of the first that
// holds, every arm's trees walked.
#[proc_macro]
pub fn cfg_select(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let mut chosen = None;
    while let Some(tree) = trees.next() {
        let holds = match tree {
            TokenTree::Ident(ref ident) if ident.to_string() == "since" => match trees.next() {
                Some(TokenTree::Group(group)) => version_holds(group.stream().into_iter().next()),
                _ => panic!("expected `(VERSION)`"),
            },
            TokenTree::Ident(ref ident) if ident.to_string() == "_" => true,
            _ => panic!("expected a selector"),
        };
        let body = match (trees.next(), trees.next(), trees.next()) {
            (
                Some(TokenTree::Punct(_)),
                Some(TokenTree::Punct(_)),
                Some(TokenTree::Group(body)),
            ) => body,
            _ => panic!("expected `=>` and a body"),
        };
        if holds && chosen.is_none() {
            chosen = Some(body.stream());
        }
    }
    chosen.unwrap_or_default()
}

// Every level read, and each bracket group's first tree looked at for the library's name:
// what a macro that finds attributes anywhere in its item must read. Finding none, it hands
// the item back whole.
fn read(trees: proc_macro::token_stream::IntoIter, attribute: bool) {
    let mut first = attribute;
    for tree in trees {
        match tree {
            TokenTree::Ident(ref ident) if first => {
                assert!(
                    ident.to_string() != "epochsentry",
                    "the floor rewrites nothing"
                )
            }
            TokenTree::Group(group) => read(
                group.stream().into_iter(),
                group.delimiter() == Delimiter::Bracket,
            ),
            _ => {}
        }
        first = false;
    }
}

#[proc_macro_attribute]
pub fn nested(_args: TokenStream, item: TokenStream) -> TokenStream {
    read(item.clone().into_iter(), false);
    item
}
"""


def write_floor(work: Path, kind: str) -> Path:
    root = work / "floors" / f"floor-{kind}"
    builds = kind.startswith("build")
    cc = 'cc = "1.0.73"\n' if kind == "build-cc" else ""
    write(root / "Cargo.toml", proc_macro_manifest(f"floor-{kind}", builds, cc))
    write(root / "src" / "lib.rs", READER if kind == "reader" else floor_source(kind))
    if builds:
        write(root / "build.rs", BUILD_SCRIPT)
    return root


@dataclass
class Pair:
    """Two packages to compare: `ours` and its `floor`, with the source file of each."""

    name: str
    ours: Path
    floor: Path
    ours_source: Path
    floor_source: Path


def package(root: Path, name: str, source: str, dependency: str = "") -> None:
    write(
        root / "Cargo.toml",
        f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2018"\n\n'
        f'[lib]\npath = "{source}"\n\n[dependencies]\n{dependency}\n\n[workspace]\n',
    )


def write_pair(work: Path, repo: Path, name: str, floor_kind: str, source: str) -> Pair:
    """One source file shared by a package that depends on epochsentry and one that
    depends on a floor crate renamed to `epochsentry`."""
    root = work / "cases" / name
    write(root / "lib.rs", source)
    package(root / "ours", f"{name}-ours", "../lib.rs", f'epochsentry = {{ path = "{repo}" }}')
    return Pair(name, root / "ours", floor_package(work, root, floor_kind, "floor"),
                root / "lib.rs", root / "lib.rs")


def floor_package(work: Path, root: Path, floor_kind: str, side: str) -> Path:
    """The package `side` beside the others in `root`, on their source file, over the floor
    of that kind renamed to `epochsentry`."""
    floor = work / "floors" / f"floor-{floor_kind}"
    package(root / side, f"{root.name}-{side}", "../lib.rs",
            f'epochsentry = {{ package = "floor-{floor_kind}", path = "{floor}" }}')
    return root / side


def write_expanded_pair(work: Path, name: str, ours: str, floor: str) -> Pair:
    """What the macros of a pair expand to, written out with no macro at all: what the
    compiler spends on the output itself."""
    root = work / "cases" / name
    for side, source in (("ours", ours), ("floor", floor)):
        write(root / side / "lib.rs", source)
        package(root / side, f"{name}-{side}", "lib.rs")
    return Pair(name, root / "ours", root / "floor", root / "ours" / "lib.rs",
                root / "floor" / "lib.rs")


def many_items(attribute: str, function: str = "pub fn", count: int = MANY_ITEMS) -> str:
    """`count` functions, each under `attribute`, or each using `cfg!` when `attribute` is
    a `cfg!` call, or with a `cfg_select!` call as its body. The bodies are
    `const`-compatible, for `attr(..., const)`."""
    lines = []
    for i in range(count):
        if attribute.startswith("epochsentry::cfg_select!"):
            lines.append(f"{function} f{i}(x: u32) -> u32 {{\n    {attribute}\n}}\n")
        elif attribute.startswith("epochsentry::cfg!"):
            lines.append(
                f"{function} f{i}(x: u32) -> u32 {{\n"
                f"    if {attribute} {{ x.wrapping_mul({i}) }} else {{ x }}\n}}\n"
            )
        else:
            lines.append(f"{attribute}\n{function} f{i}(x: u32) -> u32 {{\n"
                         f"    x.wrapping_mul({i})\n}}\n")
    return "\n".join(lines)


HUGE_LINE = "let x = f(a, 1) + b;"
HUGE_LINE_TOKENS = 12  # let x = f ( a , 1 ) + b ; with both delimiters counted


HUGE_LINES = -(-HUGE_TOKENS // HUGE_LINE_TOKENS)


def huge_item(attribute: str) -> str:
    """One `macro_rules!` definition whose body holds HUGE_LINES * HUGE_LINE_TOKENS tokens,
    which the compiler lexes but never expands."""
    body = ("        " + HUGE_LINE + "\n") * HUGE_LINES
    return (
        f"#![allow(unused_macros)]\n\n{attribute}\nmacro_rules! huge {{\n"
        f"    () => {{\n{body}    }};\n}}\n"
    )


CLEAN_BUILD = """\
#[epochsentry::since(1.0)]
pub fn kept() -> u32 {
    1
}

pub const HOLDS: bool = epochsentry::cfg!(since(1.0));
"""


def write_handwritten_pair(work: Path, name: str, ours: str, floor: str, dependency: str) -> Pair:
    """Ours on `dependency` beside the same crate written by hand without it."""
    root = work / "cases" / name
    write(root / "ours" / "lib.rs", ours)
    write(root / "floor" / "lib.rs", floor)
    package(root / "ours", f"{name}-ours", "lib.rs", dependency)
    package(root / "floor", f"{name}-floor", "lib.rs")
    return Pair(name, root / "ours", root / "floor", root / "ours" / "lib.rs",
                root / "floor" / "lib.rs")


def nested_structs(kept: str, dropped: str, attribute: str = "") -> str:
    """5,000 structs, each with a field behind `kept` and one behind `dropped`."""
    head = f"{attribute}\n" if attribute else ""
    return "\n".join(
        f"{head}pub struct S{i} {{\n    pub a: u32,\n    {kept}\n    pub b: u64,\n"
        f"    {dropped}\n    pub c: u16,\n}}\n"
        for i in range(MANY_ITEMS)
    )
