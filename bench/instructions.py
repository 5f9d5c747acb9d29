"""Instructions per invocation, counted by callgrind in the compiler's own process: unlike
times, the counts are the same on every run and on a busy machine. Each form is checked in
a crate of INVOCATIONS uses, beside the same crate over the floor, and the compile of ours
runs once more with counting only inside the bridge, which splits what an invocation costs
into the C++ core, bridge.rs and the compiler's proc_macro server. The reader floor's
macros, counted on the same crates, are the least an implementation through proc_macro can
spend on the reads and writes that ours makes."""

import os
import subprocess
from collections import defaultdict
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import crates

INVOCATIONS = 1_000

# What bridge::expand calls that is not bridge.rs: the core behind the C ABI, the callbacks
# by which the core comes back into bridge.rs, and the core's calls that those make.
BRIDGE = "epochsentry::bridge::expand"
# The call of an invocation, and the one that frees the output it left.
CORE = ("epochsentry_expand", "epochsentry_release")
# The calls that hand one tree over each.
TREES = ("epochsentry_put_group", "epochsentry_put_punct", "epochsentry_put_token")
CORE_FROM_CALLBACKS = TREES + ("epochsentry_put_text", "epochsentry_put_level_again",
                               "epochsentry_put_printed")
CALLBACKS = ("epochsentry::bridge::host::fetch", "epochsentry::bridge::host::print",
             "epochsentry::bridge::host::is_empty")

WRAPPER = """\
#!/bin/sh
# RUSTC_WORKSPACE_WRAPPER: the compile of the crate named in BENCH_CRATE runs under
# callgrind, every other call of the compiler as it is.
case " $* " in
  *" --crate-name $BENCH_CRATE "*)
    exec valgrind --tool=callgrind --compress-strings=no --compress-pos=no -q \\
      --callgrind-out-file="$BENCH_CALLGRIND_OUT" $BENCH_CALLGRIND_OPTIONS "$@" ;;
esac
exec "$@"
"""


@dataclass
class Profile:
    """A callgrind profile: every function's own instructions by (object, name), and the
    inclusive instructions and count of the calls from one function to another."""

    own: Dict[Tuple[str, str], int]
    calls: Dict[Tuple[Tuple[str, str], Tuple[str, str]], List[int]]

    def total(self) -> int:
        return sum(self.own.values())

    def called(self, names) -> Tuple[int, int]:
        """Inclusive instructions and count of every call to a function of these names."""
        cost = count = 0
        for (_, callee), (calls, inclusive) in self.calls.items():
            if callee[1] in names:
                cost += inclusive
                count += calls
        return cost, count

    def into_compiler(self, macro_object: str) -> Tuple[int, int]:
        """Calls from the macro's library into the compiler: its proc_macro server."""
        cost = count = 0
        for (caller, callee), (calls, inclusive) in self.calls.items():
            if caller[0] == macro_object and callee[0] != macro_object and \
                    is_compiler(callee[0]):
                cost += inclusive
                count += calls
        return cost, count


def is_compiler(object_path: str) -> bool:
    return "rustc_driver" in Path(object_path).name


def read_profile(path: Path) -> Profile:
    """Reads callgrind's output as written with uncompressed names and positions."""
    own: Dict[Tuple[str, str], int] = defaultdict(int)
    calls: Dict = defaultdict(lambda: [0, 0])
    ob = fn = ""
    cob: Optional[str] = None
    cfn = ""
    pending: Optional[int] = None
    with open(path, errors="replace") as profile:
        for line in profile:
            if pending is not None:
                parts = line.split()
                entry = calls[((ob, fn), (cob if cob is not None else ob, cfn))]
                entry[0] += pending
                entry[1] += int(parts[1])
                pending, cob = None, None
            elif line[0].isdigit() or line[0] in "+-*":
                parts = line.split()
                if len(parts) > 1:
                    own[(ob, fn)] += int(parts[1])
            elif line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("fn="):
                fn = line[3:].strip()
            elif line.startswith("cob="):
                cob = line[4:].strip()
            elif line.startswith("cfn="):
                cfn = line[4:].strip()
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
    return Profile(dict(own), dict(calls))


# The compile of BENCH_CRATE prints its crate expanded instead, to BENCH_EXPANDED_OUT; the
# flag is unstable, hence the bootstrap variable, on that compile alone.
EXPANDING_WRAPPER = """\
#!/bin/sh
case " $* " in
  *" --crate-name $BENCH_CRATE "*)
    RUSTC_BOOTSTRAP=1 exec "$@" -Zunpretty=expanded >"$BENCH_EXPANDED_OUT" ;;
esac
exec "$@"
"""


def write_wrapper(work: Path, name: str = "callgrind-rustc", text: str = WRAPPER) -> Path:
    wrapper = work / name
    crates.write(wrapper, text)
    wrapper.chmod(0o755)
    return wrapper


def expanded(suite, package: Path) -> str:
    """The package's crate as the compiler prints it with every macro expanded."""
    out = package / "expanded.rs"
    wrapper = write_wrapper(suite.work, "expanding-rustc", EXPANDING_WRAPPER)
    wrapped_check(suite, package, wrapper, out, "the expansion", BENCH_EXPANDED_OUT=str(out))
    return out.read_text()


def check_reader(suite, repo: Path, forms: List[Tuple[str, str]]) -> None:
    """Each form, used a few times, expands to the same crate over ours and over the reader
    floor: the floor writes what ours writes."""
    for name, form in forms:
        pair = crates.write_pair(suite.work, repo, f"expand-{name}", "reader",
                                 crates.many_items(form, count=3))
        ours, reader = expanded(suite, pair.ours), expanded(suite, pair.floor)
        if ours != reader:
            raise SystemExit(f"{form}: the reader floor's output differs from ours:\n"
                             f"{ours}\n---\n{reader}")


def wrapped_check(suite, package: Path, wrapper: Path, out: Path, what: str, **env) -> None:
    """`cargo check` of the package, its own compile under the wrapper, which writes `out`;
    the dependencies are built first without it."""
    # Incremental compilation would make a compile's work depend on the one before it.
    common = dict(os.environ, CARGO_TARGET_DIR=str(suite.work / "target-instructions"),
                  CARGO_INCREMENTAL="0")
    subprocess.run(suite.cargo("check"), cwd=package, env=common, check=True,
                   capture_output=True)
    crate = f"{package.parent.name}-{package.name}".replace("-", "_")
    os.utime(package.parent / "lib.rs")
    out.unlink(missing_ok=True)
    done = subprocess.run(suite.cargo("check"), cwd=package, capture_output=True, text=True,
                          env=dict(common, RUSTC_WORKSPACE_WRAPPER=str(wrapper),
                                   BENCH_CRATE=crate, **env))
    if done.returncode != 0 or not out.exists():
        raise SystemExit(f"{what} failed in {package}:\n{done.stderr}")


def counted_check(suite, package: Path, out: Path, options: str = "") -> Profile:
    """The package's own compile counted by callgrind."""
    wrapped_check(suite, package, write_wrapper(suite.work), out, "the counted check",
                  BENCH_CALLGRIND_OUT=str(out), BENCH_CALLGRIND_OPTIONS=options)
    return read_profile(out)


def macro_object(profile: Profile) -> str:
    for (caller, _), _ in profile.calls.items():
        if caller[1] == BRIDGE:
            return caller[0]
    raise SystemExit("callgrind saw no call of the bridge")


@dataclass
class Reader:
    """The reader floor's macro per invocation: its whole cost, and what of it is the
    compiler's server, with the count of calls into it."""

    whole: float
    compiler: float
    compiler_calls: float


@dataclass
class Counts:
    """Per invocation, in instructions."""

    form: str
    excess: float
    core: float
    bridge: float
    compiler: float
    compiler_calls: float
    trees: float
    floor_macro: float
    # For the forms the reader floor has a macro for.
    reader: Optional[Reader]

    @property
    def ours(self) -> float:
        return self.core + self.bridge + self.compiler


@dataclass
class Split:
    """What the bridge's calls cost, per invocation: the C++ core, bridge.rs and the
    compiler's server, and the trees handed over."""

    core: float
    bridge: float
    compiler: float
    compiler_calls: float
    trees: float


def split(suite, package: Path, out: Path) -> Split:
    """Compiles the package counting only inside the bridge and splits what it counted."""
    inside = counted_check(suite, package, out,
                           f"--collect-atstart=no --toggle-collect={BRIDGE}")
    core = inside.called(set(CORE))[0] - inside.called(set(CALLBACKS))[0] + \
        inside.called(set(CORE_FROM_CALLBACKS))[0]
    compiler, compiler_calls = inside.into_compiler(macro_object(inside))
    per = float(INVOCATIONS)
    return Split(core / per, (inside.total() - core - compiler) / per, compiler / per,
                 compiler_calls / per, inside.called(set(TREES))[1] / per)


def count_form(suite, repo: Path, name: str, form: str, read: bool) -> Counts:
    """The form's counts; with `read`, the reader floor's whole cost beside them."""
    pair = crates.write_pair(suite.work, repo, f"count-{name}", "prefix",
                             crates.many_items(form, count=INVOCATIONS))
    out = suite.work / "callgrind"
    out.mkdir(exist_ok=True)
    ours = counted_check(suite, pair.ours, out / f"{name}-ours.out")
    floor = counted_check(suite, pair.floor, out / f"{name}-floor.out")
    inside = split(suite, pair.ours, out / f"{name}-bridge.out")
    calls = ours.called({BRIDGE})[1]
    if calls != INVOCATIONS:
        raise SystemExit(f"{form}: expected {INVOCATIONS} invocations, callgrind saw {calls}")
    per = float(INVOCATIONS)
    reader = None
    if read:
        package = crates.floor_package(suite.work, pair.ours.parent, "reader", "reader")
        reader = reader_cost(suite, package, out / f"{name}-reader.out", form)
    return Counts(form, (ours.total() - floor.total()) / per, inside.core, inside.bridge,
                  inside.compiler, inside.compiler_calls, inside.trees,
                  floor.called({f"floor_prefix::{macro_name(form)}"})[0] / per, reader)


def reader_cost(suite, package: Path, out: Path, form: str) -> Reader:
    """Compiles the package counting only inside the reader floor's macro for the form."""
    entry = f"floor_reader::{macro_name(form)}"
    inside = counted_check(suite, package, out, f"--collect-atstart=no --toggle-collect={entry}")
    calls = inside.called({entry})[1]
    if calls != INVOCATIONS:
        raise SystemExit(f"{form}: expected {INVOCATIONS} calls of {entry}, callgrind saw {calls}")
    objects = {caller[0] for (caller, _) in inside.calls if caller[1] == entry}
    compiler, compiler_calls = inside.into_compiler(objects.pop())
    per = float(INVOCATIONS)
    return Reader(inside.total() / per, compiler / per, compiler_calls / per)


def macro_name(form: str) -> str:
    """`#[epochsentry::since(1.0)]` and `epochsentry::cfg!(...)` name `since` and `cfg`."""
    name = form.split("epochsentry::", 1)[1]
    for end in "(!] {":
        name = name.split(end, 1)[0]
    return name


def table(counts: List[Counts], targets: Dict[str, float],
          per_tree_targets: Dict[str, float]) -> List[str]:
    lines = [
        f"Instructions per invocation (callgrind, the compiler's process, {INVOCATIONS:,} "
        "uses of each form; thousands; deterministic, unlike the times):",
        "",
        "| form | whole process beyond the floor's | C++ core | bridge.rs | "
        "compiler's proc_macro server (calls) | core + bridge + server | target | "
        "trees handed over | core + bridge per tree | the floor macro's whole cost | "
        "the reader floor's whole cost | its server (calls) | "
        "core + bridge + server beyond the reader floor's |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for c in counts:
        target = targets.get(c.form)
        per_tree = ""
        if c.trees:
            cost = (c.core + c.bridge) / c.trees
            per_tree = f"{cost / 1000:.2f}"
            if c.form in per_tree_targets:
                met = cost <= per_tree_targets[c.form]
                per_tree += f" (<= {per_tree_targets[c.form] / 1000:.0f}k " + \
                    ("met)" if met else "NOT MET)")
        reader = "| |" if c.reader is None else (
            f"{c.reader.whole / 1000:.1f} | {c.reader.compiler / 1000:.1f} "
            f"({c.reader.compiler_calls:.0f}) | {(c.ours - c.reader.whole) / 1000:.1f}")
        shown = "" if target is None else (
            f"<= {target / 1000:.0f}k " + ("met" if c.ours <= target else "NOT MET"))
        lines.append(
            f"| `{c.form}` | {c.excess / 1000:.1f} | {c.core / 1000:.1f} | "
            f"{c.bridge / 1000:.1f} | {c.compiler / 1000:.1f} ({c.compiler_calls:.0f}) | "
            f"{c.ours / 1000:.1f} | {shown} | {c.trees:.0f} | {per_tree} | "
            f"{c.floor_macro / 1000:.1f} | {reader} |")
    return lines + [""]
