"""Where a clean build's time goes: cargo's per-unit timings of both sides, and the C++
compile of the core alone, as one translation unit and as one per source file."""

import json
import shlex
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path
from typing import List

import crates


def units(html: Path) -> list:
    """The `UNIT_DATA` table of a `cargo build --timings` report."""
    text = html.read_text()
    start = text.index("const UNIT_DATA = ") + len("const UNIT_DATA = ")
    data, _ = json.JSONDecoder().raw_decode(text, start)
    return data


def unit_lines(suite, side: Path) -> List[str]:
    shutil.rmtree(side / "target", ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(suite.cargo("build", "--timings"), cwd=side, check=True, capture_output=True)
    total = time.perf_counter() - start
    lines = [f"- `{side.parent.name}/{side.name}`, one build with `--timings`: {total:.2f} s "
             "in all"]
    for unit in sorted(units(side / "target" / "cargo-timings" / "cargo-timing.html"),
                       key=lambda u: u["start"]):
        name = f"{unit['name']} {unit['version']}{unit['target']}"
        end = unit["start"] + unit["duration"]
        lines.append(f"  - {name}: {unit['duration']:.2f} s (from {unit['start']:.2f} to "
                     f"{end:.2f} s)")
    return lines


def compiler_commands(side: Path) -> List[List[str]]:
    """The commands that cc ran in epochsentry's build script, as it logged them; a
    command may start with `NAME=value` settings, which `env` applies."""
    outputs = list((side / "target" / "debug" / "build").glob("epochsentry-*/output"))
    if len(outputs) != 1:
        raise SystemExit(f"expected one build script output of epochsentry, saw {outputs}")
    return [["env", *shlex.split(line[len("running: "):])]
            for line in outputs[0].read_text().splitlines() if line.startswith("running: ")]


def per_file(compile_command: List[str], sources: List[Path], out: Path) -> List[List[str]]:
    """The same compile, one translation unit per core source file, as cc compiles them when
    it is handed each file."""
    at_c = compile_command.index("-c")
    at_o = compile_command.index("-o")
    commands = []
    for source in sources:
        command = list(compile_command)
        command[at_c + 1] = str(source)
        command[at_o + 1] = str(out / (source.stem + ".o"))
        commands.append(command)
    return commands


def timed(commands: List[List[str]], cwd: Path, runs: int) -> List[float]:
    figures = []
    for _ in range(runs):
        start = time.perf_counter()
        for command in commands:
            subprocess.run(command, cwd=cwd, check=True, capture_output=True)
        figures.append(time.perf_counter() - start)
    return figures


def spread(figures: List[float]) -> str:
    return (f"{statistics.median(figures):.2f} s [{min(figures):.2f}, {max(figures):.2f}] "
            f"over {len(figures)} runs")


def cxx_lines(suite, side: Path, repo: Path) -> List[str]:
    """The build script's C++ commands replayed alone (in the crate's directory, where the
    build script ran them), beside the same compile split into one unit per module."""
    commands = compiler_commands(side)
    compiles = [command for command in commands if "-c" in command]
    if len(compiles) != 1:
        return [f"- the build script ran {len(compiles)} C++ compiles: "
                f"{spread(timed(commands, repo, suite.runs))} for all its commands"]
    sources = sorted((repo / "src").glob("*.cpp"))
    with tempfile.TemporaryDirectory() as out:
        split = per_file(compiles[0], sources, Path(out))
        return [
            "- the C++ core alone, with the flags cc gave it:",
            f"  - as the build script compiles it (one translation unit, then the archive): "
            f"{spread(timed(commands, repo, suite.runs))}",
            f"  - one translation unit per module, one after another as cc without its "
            f"`parallel` feature runs them ({len(sources)} files): "
            f"{spread(timed(split, repo, max(1, min(suite.runs, 3))))}",
            f"  - the compile: `{' '.join(compiles[0][1:])}`",
        ]


def where_time_goes(suite, pair: crates.Pair, repo: Path) -> List[str]:
    return ["Case 3, where the time goes:",
            *unit_lines(suite, pair.ours),
            *cxx_lines(suite, pair.ours, repo),
            *unit_lines(suite, pair.floor)]
