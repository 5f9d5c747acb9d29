"""The benchmark suite: builds generated crates with the real compiler, each beside the same
crate over a floor, and prints every figure as a ratio to its floor."""

import argparse
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, List, Optional, Tuple

import cargo_home
import crates
import instructions
import measure
import timings

REPO = Path(__file__).resolve().parent.parent

# At most this many instructions per invocation in the core, bridge.rs and the compiler's
# server together.
INSTRUCTION_TARGETS = {
    "#[epochsentry::since(1.0)]": 20_000,
    "#[epochsentry::attr(since(1.0), inline)]": 45_000,
    "#[epochsentry::attr(since(1.0), const)]": 55_000,
    "epochsentry::cfg!(since(1.0))": 14_000,
    "epochsentry::cfg_select! { since(1.0) => { x.wrapping_mul(3) } _ => { x } }": 25_000,
}
# `nested` hands back unread an item whose text does not name the library; one that names it
# only in a doc comment has every tree read, with nothing to rewrite.
NESTED_WALKED = '#[doc = "Not an epochsentry attribute."] #[epochsentry::nested]'
# At most this many in the core and bridge.rs for each tree handed over.
PER_TREE_TARGETS = {NESTED_WALKED: 1_000}
# The forms the reader floor has a macro for, by the name of their crates.
READ_FORMS = {"since", "attr-inline", "attr-const", "cfg", "cfg-select", "nested",
              "nested-walked"}


def cargo(toolchain: str, *args: str) -> List[str]:
    """A cargo command on the toolchain, offline and quiet, as every step of the suite runs
    cargo."""
    return ["cargo", f"+{toolchain}", *args, "--offline", "--quiet"]


@dataclass
class Row:
    case: str
    what: str
    unit: str
    ours: measure.Summary
    floor: measure.Summary
    ratio: measure.Summary
    target: Optional[float]


def channel_of(toolchain: str) -> str:
    """`stable`, `beta`, `nightly` or `dev`, as the crate saw the toolchain's compiler."""
    return subprocess.run([str(REPO / "scripts" / "channel"), f"+{toolchain}"],
                          capture_output=True, text=True, check=True).stdout.strip()


def touch(path: Path) -> Callable[[], None]:
    return lambda: os.utime(path)


def removal(path: Path) -> Callable[[], None]:
    return lambda: shutil.rmtree(path, ignore_errors=True)


def say(text: str) -> None:
    print(text, file=sys.stderr, flush=True)


class Suite:
    def __init__(self, toolchain: str, runs: int, work: Path):
        self.toolchain = toolchain
        self.runs = runs
        self.work = work
        self.channel = channel_of(toolchain)
        self.rows: List[Row] = []
        self.breakdown: List[str] = []
        self.notes: List[str] = []
        self.counts: List[str] = []
        self.wrapper = measure.build_wrapper(work)
        for kind in ("identity", "prefix", "build", "build-cc", "reader"):
            crates.write_floor(work, kind)

    def cargo(self, *args: str) -> List[str]:
        return cargo(self.toolchain, *args)

    def side(self, pair: crates.Pair, side: str) -> measure.Side:
        return measure.Side(self.cargo("check"), getattr(pair, side),
                            touch(getattr(pair, f"{side}_source")),
                            {"CARGO_TARGET_DIR": str(self.work / "target")})

    def checked(self, case: str, what: str, pair: crates.Pair, target: Optional[float],
                memory_target: Optional[float] = None) -> None:
        """Times `cargo check` of the pair's crate alone (its dependencies are built by the
        warm-up run); the compiler runs under the wrapper that reports its own time and
        peak memory."""
        say(f"case {case}: {what}")
        ours, floor = measure.alternate(self.side(pair, "ours"), self.side(pair, "floor"),
                                        self.runs, 1, self.wrapper,
                                        lambda done: say(f"  {done}"))
        self.add(case, f"{what}: cargo check", "s", ours.seconds, floor.seconds, target)
        self.add(case, f"{what}: compiler alone", "s", ours.rustc_seconds, floor.rustc_seconds,
                 target)
        self.add("4" if case == "1" else case, f"{what}: compiler peak memory", "MiB",
                 [kib / 1024 for kib in ours.peak_kib], [kib / 1024 for kib in floor.peak_kib],
                 memory_target)

    def add(self, case: str, what: str, unit: str, ours: List[float], floor: List[float],
            target: Optional[float]) -> None:
        self.rows.append(Row(case, what, unit, measure.summary(ours), measure.summary(floor),
                             measure.ratios(ours, floor), target))

    def other_channel(self) -> str:
        return "stable" if self.channel == "nightly" else "nightly"

    def forms(self) -> List[Tuple[str, str]]:
        """The forms used many times over, each by a name for its crate."""
        return [
            ("since", "#[epochsentry::since(1.0)]"),
            ("not", f"#[epochsentry::not({self.other_channel()})]"),
            ("attr-inline", "#[epochsentry::attr(since(1.0), inline)]"),
            ("attr-const", "#[epochsentry::attr(since(1.0), const)]"),
            ("cfg", "epochsentry::cfg!(since(1.0))"),
            # The floor hands back the first arm's body, which is the arm that holds.
            ("cfg-select", "epochsentry::cfg_select! { since(1.0) => { x.wrapping_mul(3) } "
                           "_ => { x } }"),
            # Decided by its version leaf, so the cfg leaf never reaches the compiler.
            ("cfg-leaf", '#[epochsentry::any(cfg(feature = "x"), since(1.0))]'),
        ]

    def many_items(self) -> None:
        for name, form in self.forms():
            pair = crates.write_pair(self.work, REPO, f"many-{name}", "prefix",
                                     crates.many_items(form))
            self.checked("1", f"5,000 x `{form}`", pair, 1.10, 1.05)
            if name == "since":
                self.nothing_to_rebuild(pair)
        self.output_forms()

    def nothing_to_rebuild(self, pair: crates.Pair) -> None:
        """Cargo's own part of every check: with nothing to rebuild, ours still resolves
        the build-dependency cc, which the floor does not have. The wrapper stays set, so
        that cargo sees the set-up it built with."""
        env = {"CARGO_TARGET_DIR": str(self.work / "target"),
               "RUSTC_WORKSPACE_WRAPPER": str(self.wrapper), "BENCH_RUSTC_LOG": os.devnull}
        sides = [measure.Side(self.cargo("check"), getattr(pair, side), lambda: None, env)
                 for side in ("ours", "floor")]
        say("case 1: nothing to rebuild")
        ours, floor = measure.alternate(*sides, self.runs, 1, None)
        self.add("1", "the same crate with nothing to rebuild: cargo check", "s", ours.seconds,
                 floor.seconds, None)
        home = cargo_home.graph_only(self.work, Path(os.environ.get("CARGO_HOME", "")),
                                     pair.ours)
        if home is None:
            return
        env = dict(env, CARGO_HOME=str(home), CARGO_TARGET_DIR=str(self.work / "target-graph-only"))
        sides = [measure.Side(self.cargo("check"), getattr(pair, side), lambda: None, env)
                 for side in ("ours", "floor")]
        say("case 1: nothing to rebuild, a cargo home with only the graph's crates")
        ours, floor = measure.alternate(*sides, self.runs, 1, None)
        self.add("1", "the same, its cargo home holding only the graph's crates, as a registry "
                 "user's does", "s", ours.seconds, floor.seconds, None)

    def output_forms(self) -> None:
        """The `attr` rows compare outputs that differ: what the compiler spends on ours
        beyond the floor's, with no macro run at all."""
        allow = "#[allow(clippy::incompatible_msrv)]"
        floor = crates.many_items(allow)
        for name, ours, shown in (
            ("inline", crates.many_items(f"{allow}\n#[cfg_attr(all(), inline)]"),
             "#[cfg_attr(all(), inline)] fn"),
            ("const", crates.many_items(allow, "pub const fn"), "const fn"),
        ):
            pair = crates.write_expanded_pair(self.work, f"expanded-{name}", ours, floor)
            self.checked("1", f"no macro, 5,000 x `{shown}` (the output of `attr`) against "
                         f"5,000 x `fn` (the floor's)", pair, None)

    def huge_item(self) -> None:
        other = self.other_channel()
        forms = [
            ("stable", "#[epochsentry::stable]"),
            ("beta", "#[epochsentry::beta]"),
            ("nightly", "#[epochsentry::nightly]"),
            ("since", "#[epochsentry::since(1.0)]"),
            ("before", "#[epochsentry::before(1.999)]"),
            ("not", f"#[epochsentry::not({other})]"),
            ("any", "#[epochsentry::any(stable, beta, nightly)]"),
            ("all", "#[epochsentry::all(since(1.0), before(1.999))]"),
            ("attr", "#[epochsentry::attr(since(1.0), allow(unused_macros), doc(hidden))]"),
        ]
        tokens = crates.HUGE_LINES * crates.HUGE_LINE_TOKENS
        for name, form in forms:
            pair = crates.write_pair(self.work, REPO, f"huge-{name}", "identity",
                                     crates.huge_item(form))
            dropped = name in ("beta", other)
            what = f"{tokens:,}-token item under `{form}`" + (" (drops it)" if dropped else "")
            self.checked("2", what, pair, None if dropped else 1.05)
        allow = "#[allow(clippy::incompatible_msrv)]"
        attributes = "#[cfg_attr(all(), allow(unused_macros), doc(hidden))]"
        for name, ours in (("prefix", allow), ("attr", f"{allow}\n{attributes}")):
            pair = crates.write_expanded_pair(self.work, f"expanded-huge-{name}",
                                              crates.huge_item(ours), crates.huge_item(""))
            shown = ours.replace("\n", " ")
            self.checked("2", f"no macro, the item behind `{shown}` (our output) against the "
                         "bare item (the floor's)", pair, None)

    def clean_build(self) -> None:
        """A clean build beside the build-script floor, and beside the same floor in a graph
        that builds cc anyway, as most real graphs do: what the crate adds to such a graph."""
        alone = crates.write_pair(self.work, REPO, "clean-build", "build", crates.CLEAN_BUILD)
        with_cc = crates.write_pair(self.work, REPO, "clean-build-cc", "build-cc",
                                    crates.CLEAN_BUILD)
        builds = [
            (alone, "clean `cargo build` of a crate using the macros", 3.2, {}),
            (with_cc, "the same, against a floor that also builds cc", 1.7, {}),
        ]
        self.clean_builds(builds)
        home = cargo_home.graph_only(self.work, Path(os.environ.get("CARGO_HOME", "")),
                                     alone.ours)
        if home is not None:
            env = {"CARGO_HOME": str(home)}
            self.clean_builds([
                (alone, "clean `cargo build`, a cargo home holding only the graph's crates", 3.2,
                 env),
                (with_cc, "the same, against a floor that also builds cc", 1.7, env),
            ])
        say("case 3: where the time goes")
        self.breakdown = timings.unit_table(self, {
            "ours": (alone.ours, "epochsentry"),
            "floor": (alone.floor, "floor-build"),
            "floor with cc": (with_cc.floor, "floor-build-cc"),
        })
        self.notes += timings.cxx_lines(self, alone.ours, REPO)

    def clean_builds(self, builds: list) -> None:
        """Each pair's clean build, ours beside its floor, with `env` set for both."""
        for pair, what, target, env in builds:
            sides = [
                measure.Side(self.cargo("build"), getattr(pair, side),
                             removal(getattr(pair, side) / "target"), env)
                for side in ("ours", "floor")
            ]
            say(f"case 3: {what}")
            ours, floor = measure.alternate(*sides, self.runs, 1, None, lambda d: say(f"  {d}"))
            self.add("3", what, "s", ours.seconds, floor.seconds, target)

    def nested(self) -> None:
        """The one macro that reads its whole item: a million tokens with nothing nested to
        rewrite beside the identity floor, and fields behind nested selectors beside the same
        crate written by hand with `#[cfg]`."""
        tokens = crates.HUGE_LINES * crates.HUGE_LINE_TOKENS
        pair = crates.write_pair(self.work, REPO, "huge-nested", "identity",
                                 crates.huge_item("#[epochsentry::nested]"))
        self.checked("5", f"{tokens:,}-token item under `#[epochsentry::nested]`, nothing to "
                     "rewrite", pair, 1.30)
        ours = crates.nested_structs("#[epochsentry::since(1.0)]", "#[epochsentry::before(1.0)]",
                                     "#[epochsentry::nested]")
        floor = crates.nested_structs("#[cfg(all())]", "#[cfg(any())]")
        pair = crates.write_handwritten_pair(self.work, "many-nested", ours, floor,
                                             f'epochsentry = {{ path = "{REPO}" }}')
        self.checked("5", f"{crates.MANY_ITEMS:,} structs, each with two fields under nested "
                     "selectors, against the same written with `#[cfg]`", pair, 1.15)
        # What any attribute macro on each struct costs: the identity floor's, which hands the
        # item back unread, on the hand-written crate.
        identity = crates.nested_structs("#[cfg(all())]", "#[cfg(any())]", "#[epochsentry::nested]")
        path = self.work / "floors" / "floor-identity"
        pair = crates.write_handwritten_pair(
            self.work, "many-nested-identity", identity, floor,
            f'epochsentry = {{ package = "floor-identity", path = "{path}" }}')
        self.checked("5", f"the identity floor's `nested` on each of the {crates.MANY_ITEMS:,} "
                     "structs written with `#[cfg]`, against the same without it", pair, None)
        # What the allow prefix on each kept field costs the compiler, with no macro at all.
        kept = crates.nested_structs("#[cfg_attr(clippy, allow(clippy::incompatible_msrv))]",
                                     "#[cfg(any())]")
        pair = crates.write_expanded_pair(self.work, "expanded-nested", kept, floor)
        self.checked("5", f"no macro, the {crates.MANY_ITEMS:,} structs as `nested` writes them "
                     "against them written with `#[cfg]`", pair, None)

    def instructions(self) -> None:
        """Case 6: what each form costs per invocation in instructions, which callgrind
        counts the same on every run."""
        say(f"case 6: instructions per invocation, {instructions.INVOCATIONS:,} uses")
        counts = []
        # `nested` on an item it hands back unread, and on one whose every tree it reads:
        # what a tree costs to hand over.
        nested = [("nested", "#[epochsentry::nested]"), ("nested-walked", NESTED_WALKED)]
        forms = self.forms() + nested
        instructions.check_reader(self, REPO, [(n, f) for n, f in forms if n in READ_FORMS])
        for name, form in forms:
            say(f"  {form}")
            counts.append(instructions.count_form(self, REPO, name, form, name in READ_FORMS))
        self.counts = instructions.table(counts, INSTRUCTION_TARGETS, PER_TREE_TARGETS)

    def run(self, cases: List[str]) -> None:
        for case, step in (("1", self.many_items), ("2", self.huge_item),
                           ("3", self.clean_build), ("5", self.nested), ("6", self.instructions)):
            if case in cases or (case == "1" and "4" in cases):
                step()


def cell(value: measure.Summary, digits: int) -> str:
    return f"{value.median:.{digits}f} [{value.low:.{digits}f}, {value.high:.{digits}f}]"


def table(suite: Suite) -> str:
    lines = [
        f"toolchain {suite.toolchain} ({suite.channel}), {len(os.sched_getaffinity(0))} cores, "
        f"{suite.runs} runs per side; each cell is median [min, max]; ratio is ours / floor, "
        "run by run",
        "",
        "| case | what | ours | floor | ratio | target |",
        "|---|---|---|---|---|---|",
    ]
    for row in sorted(suite.rows, key=lambda row: row.case):
        digits = 1 if row.unit == "MiB" else 3
        target = "" if row.target is None else (
            f"<= {row.target:.2f}x " + ("met" if row.ratio.median <= row.target else "NOT MET"))
        lines.append(
            f"| {row.case} | {row.what} | {cell(row.ours, digits)} {row.unit} | "
            f"{cell(row.floor, digits)} {row.unit} | {cell(row.ratio, 3)} | {target} |"
        )
    return "\n".join(lines + [""] + suite.counts + suite.breakdown + suite.notes)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--toolchain", default="stable")
    parser.add_argument("--runs", type=int, default=10,
                        help="runs per side, at least 7")
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--cases", default="1,2,3,4,5,6")
    args = parser.parse_args()
    if args.runs < 7:
        parser.error("--runs must be at least 7")
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    suite = Suite(args.toolchain, args.runs, work)
    suite.run(args.cases.split(","))
    report = table(suite)
    (work / "results.md").write_text(report + "\n")
    (work / "results.json").write_text(json.dumps(
        [dict(vars(row), ours=vars(row.ours), floor=vars(row.floor), ratio=vars(row.ratio))
         for row in suite.rows], indent=1))
    print(report)


if __name__ == "__main__":
    main()
