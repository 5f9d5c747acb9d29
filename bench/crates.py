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


def write_floor(work: Path, kind: str) -> Path:
    root = work / "floors" / f"floor-{kind}"
    builds = kind.startswith("build")
    cc = 'cc = "1.0.73"\n' if kind == "build-cc" else ""
    write(root / "Cargo.toml", proc_macro_manifest(f"floor-{kind}", builds, cc))
    write(root / "src" / "lib.rs", floor_source(kind))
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
    floor = work / "floors" / f"floor-{floor_kind}"
    package(root / "ours", f"{name}-ours", "../lib.rs", f'epochsentry = {{ path = "{repo}" }}')
    package(root / "floor", f"{name}-floor", "../lib.rs",
            f'epochsentry = {{ package = "floor-{floor_kind}", path = "{floor}" }}')
    return Pair(name, root / "ours", root / "floor", root / "lib.rs", root / "lib.rs")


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
