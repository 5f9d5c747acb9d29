"""Runs a benchmarked command and its floor in alternation, so that whatever else the
machine does in the meantime weighs on both alike, and keeps every run's figures."""

import os
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional



def build_wrapper(work: Path) -> Path:
    """Compiles the native wrapper that reports the compiler's own time and memory."""
    source = Path(__file__).resolve().parent / "rustc_peak.cpp"
    wrapper = work / "rustc_peak"
    subprocess.run([os.environ.get("CXX", "c++"), "-O2", "-std=c++17", "-Wall", "-Wextra",
                    "-o", str(wrapper), str(source)], check=True)
    return wrapper


@dataclass
class Side:
    """One command to time; `prepare` runs before each run, outside the timing."""

    command: List[str]
    cwd: Path
    prepare: Callable[[], None]
    env: Dict[str, str] = field(default_factory=dict)


@dataclass
class Runs:
    """Per run: the command's wall time and, when the compiler ran under the wrapper, the
    compiler's own wall time and peak resident memory (KiB) for the benchmarked crate."""

    seconds: List[float] = field(default_factory=list)
    rustc_seconds: List[float] = field(default_factory=list)
    peak_kib: List[float] = field(default_factory=list)


def run_once(side: Side, wrapper: Optional[Path], warming: bool = False) -> tuple:
    """The command's wall time, and with a `wrapper` the compiler's time and peak memory.
    The compiler runs under the wrapper in warm-up runs too, so that cargo sees the same
    set-up every time; they also build the dependencies, which are path packages and so
    compiled under the wrapper as well."""
    side.prepare()
    env = dict(os.environ, **side.env)
    with tempfile.NamedTemporaryFile("r", suffix=".log") as log:
        if wrapper:
            env["RUSTC_WORKSPACE_WRAPPER"] = str(wrapper)
            env["BENCH_RUSTC_LOG"] = log.name
        start = time.perf_counter()
        done = subprocess.run(side.command, cwd=side.cwd, env=env, capture_output=True, text=True)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            raise SystemExit(
                f"`{' '.join(side.command)}` failed in {side.cwd}:\n{done.stdout}{done.stderr}"
            )
        compiles = [line.split() for line in log.read().splitlines()]
    if not wrapper or warming:
        return seconds, None, None
    if len(compiles) != 1:
        raise SystemExit(f"expected one compile of the benchmarked crate in {side.cwd}, "
                         f"saw {len(compiles)}")
    return seconds, float(compiles[0][0]), float(compiles[0][1])


def record(runs: Runs, figures: tuple) -> None:
    seconds, rustc_seconds, peak_kib = figures
    runs.seconds.append(seconds)
    if rustc_seconds is not None:
        runs.rustc_seconds.append(rustc_seconds)
        runs.peak_kib.append(peak_kib)


def alternate(ours: Side, floor: Side, runs: int, warmup: int, wrapper: Optional[Path],
              progress: Optional[Callable[[str], None]] = None) -> tuple:
    """`warmup` unrecorded runs of each side, then `runs` recorded ones; the side that goes
    first changes from one run to the next."""
    for _ in range(warmup):
        run_once(ours, wrapper, True)
        run_once(floor, wrapper, True)
    ours_runs, floor_runs = Runs(), Runs()
    for i in range(runs):
        order = [(ours, ours_runs), (floor, floor_runs)]
        for side, kept in order if i % 2 == 0 else reversed(order):
            record(kept, run_once(side, wrapper))
        if progress:
            progress(f"{i + 1}/{runs}")
    return ours_runs, floor_runs


@dataclass
class Summary:
    median: float
    low: float
    high: float


def summary(values: List[float]) -> Summary:
    return Summary(statistics.median(values), min(values), max(values))


def ratios(ours: List[float], floor: List[float]) -> Summary:
    """The ratio of each run to the floor's run beside it: the runs were made in pairs."""
    return summary([a / b for a, b in zip(ours, floor)])
