"""Where a clean build's time goes: cargo's per-unit timings of each side over several
builds, and the C++ compile of the core alone, as the build script runs it and as one
translation unit."""

import json
import resource
import shlex
import shutil
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Dict, List

import measure

ROLES = [
    "the cc crate and its dependencies",
    "compiling the build script",
    "running the build script",
    "the proc-macro crate",
    "the crate that uses the macros",
    "the whole build (cargo's wall time)",
]


def units(html: Path) -> list:
    """The `UNIT_DATA` table of a `cargo build --timings` report."""
    text = html.read_text()
    start = text.index("const UNIT_DATA = ") + len("const UNIT_DATA = ")
    data, _ = json.JSONDecoder().raw_decode(text, start)
    return data


def role(unit: dict, proc_macro: str, root: str) -> str:
    """What a unit is to the build of `root` over `proc_macro`; any other crate in these
    graphs is cc or a dependency of cc."""
    if unit["name"] == root:
        return ROLES[4]
    if unit["name"] != proc_macro:
        return ROLES[0]
    return {" build-script": ROLES[1], " build-script (run)": ROLES[2]}.get(unit["target"],
                                                                            ROLES[3])


def timed_build(suite, side: Path, proc_macro: str, durations: Dict[str, List[float]]) -> None:
    """One clean `cargo build --timings`; adds each role's seconds to `durations`."""
    shutil.rmtree(side / "target", ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(suite.cargo("build", "--timings"), cwd=side, check=True, capture_output=True)
    seconds = {ROLES[5]: time.perf_counter() - start}
    root = f"{side.parent.name}-{side.name}"
    for unit in units(side / "target" / "cargo-timings" / "cargo-timing.html"):
        name = role(unit, proc_macro, root)
        seconds[name] = seconds.get(name, 0.0) + unit["duration"]
    for name, value in seconds.items():
        durations.setdefault(name, []).append(value)


def cell(figures: List[float]) -> str:
    if not figures:
        return "–"
    value = measure.summary(figures)
    return f"{value.median:.2f} [{value.low:.2f}, {value.high:.2f}] s"


def unit_table(suite, sides: Dict[str, tuple]) -> List[str]:
    """`sides` maps a column's title to the package to build and its proc-macro crate;
    the sides are built in turn, run by run."""
    durations: Dict[str, Dict[str, List[float]]] = {title: {} for title in sides}
    for _ in range(suite.runs):
        for title, (side, proc_macro) in sides.items():
            timed_build(suite, side, proc_macro, durations[title])
    lines = [
        f"Case 3, where a clean build's time goes: cargo's per-unit timings (`cargo build "
        f"--timings`), {suite.runs} builds per side, median [min, max]:",
        "",
        "| unit | " + " | ".join(sides) + " |",
        "|---" * (len(sides) + 1) + "|",
    ]
    for name in ROLES:
        lines.append(f"| {name} | " + " | ".join(cell(durations[title].get(name, []))
                                                 for title in sides) + " |")
    return lines + [""]


def compiler_commands(side: Path) -> List[List[str]]:
    """The commands that epochsentry's build script ran, as it logged them; a command may
    start with `NAME=value` settings, which `env` applies."""
    outputs = list((side / "target" / "debug" / "build").glob("epochsentry-*/output"))
    if len(outputs) != 1:
        raise SystemExit(f"expected one build script output of epochsentry, saw {outputs}")
    return [["env", *shlex.split(line[len("running: "):])]
            for line in outputs[0].read_text().splitlines() if line.startswith("running: ")]


def one_unit(compile_command: List[str], sources: List[Path], out: Path) -> List[str]:
    """The same compile over one translation unit that includes every core source."""
    unit = out / "whole_core.cpp"
    unit.write_text("".join(f'#include "{source}"\n' for source in sources))
    command = list(compile_command)
    command[command.index("-c") + 1] = str(unit)
    command[command.index("-o") + 1] = str(out / "whole_core.o")
    return command


def timed(steps: List[List[List[str]]], cwd: Path, runs: int) -> List[float]:
    """Wall time of the steps one after another, the commands of each step at once."""
    figures = []
    for _ in range(runs):
        start = time.perf_counter()
        for step in steps:
            running = [subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL) for command in step]
            if any([process.wait() != 0 for process in running]):
                raise SystemExit(f"a replayed command failed: {step}")
        figures.append(time.perf_counter() - start)
    return figures


def cpu_seconds(command: List[str], cwd: Path) -> float:
    """The processor time (user and system) of a command and the processes it starts."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def unit_costs(compiles: List[List[str]], cwd: Path, runs: int) -> str:
    """Each unit's compile alone, its median processor time over the runs: the build script
    waits for the costliest, which a busy machine disturbs less than wall times."""
    costs = []
    for command in compiles:
        figures = [cpu_seconds(command, cwd) for _ in range(runs)]
        costs.append(measure.summary(figures).median)
    units = ", ".join(f"{cost:.2f}" for cost in costs)
    return f"{units} s (the costliest {max(costs):.2f} s, all {sum(costs):.2f} s)"


def spread(figures: List[float]) -> str:
    value = measure.summary(figures)
    return (f"{value.median:.2f} s [{value.low:.2f}, {value.high:.2f}] over {len(figures)} "
            "runs")


def cxx_lines(suite, side: Path, repo: Path) -> List[str]:
    """The build script's C++ commands replayed alone (in the crate's directory, where the
    build script ran them), beside the same compile as one translation unit."""
    commands = compiler_commands(side)
    compiles = [command for command in commands if "-c" in command]
    archive = [[command] for command in commands if "-c" not in command]
    sources = sorted((repo / "src").glob("*.cpp"))
    with tempfile.TemporaryDirectory() as out:
        whole = one_unit(compiles[0], sources, Path(out))
        return [
            "The C++ core alone, with the flags cc gave it:",
            f"- as the build script compiles it ({len(compiles)} translation "
            f"unit{'s at once' if len(compiles) > 1 else ''}, then the archive): "
            f"{spread(timed([compiles, *archive], repo, suite.runs))}",
            f"- each unit alone, processor time: {unit_costs(compiles, repo, suite.runs)}",
            f"- as one translation unit: {spread(timed([[whole]], repo, suite.runs))}",
            f"- a compile: `{' '.join(compiles[0][1:])}`",
        ]
