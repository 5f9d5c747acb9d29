#!/usr/bin/env python3
"""What each of the core's sources costs the compiler beyond the headers it includes, and
what those headers cost: the instructions of `cc1plus` for a unit of the source's
`#include` lines alone, and for the source less those, in millions, with the flags cc gives
a dependent's build (callgrind, which counts the same on every run). Prints the rows of
`UNIT_COSTS` in build.rs, costliest first, by which the build script deals the sources into
units.

    python3 bench/unit_costs.py [--cxx c++] [--jobs N]
"""

import argparse
import concurrent.futures
import pathlib
import re
import subprocess
import tempfile
from typing import Tuple

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
FLAGS = ["-Og", "-ffunction-sections", "-fdata-sections", "-fPIC", "-m64", "-Wall", "-Wextra",
         "-std=c++17"]


def instructions(cxx: str, unit: pathlib.Path, include: pathlib.Path) -> int:
    """The compiler proper's instructions for `unit`, to assembly thrown away."""
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out:
        wrapper = f"valgrind,--tool=callgrind,--callgrind-out-file={out.name}"
        subprocess.run([cxx, "-wrapper", wrapper, *FLAGS, "-I", str(SRC), "-I", str(include),
                        "-S", "-o", "/dev/null", str(unit)],
                       check=True, stderr=subprocess.DEVNULL)
        totals = re.search(rb"^(?:summary|totals): (\d+)", pathlib.Path(out.name).read_bytes(),
                           re.MULTILINE)
        return int(totals.group(1))


def costs(cxx: str, source: pathlib.Path, work: pathlib.Path) -> Tuple[int, int]:
    """Millions of instructions for `source` beyond its headers, and for its headers alone."""
    includes = work / source.name
    # Its headers; a list or a literal included into its code is the source's own.
    includes.write_text("".join(line + "\n" for line in source.read_text().split("\n")
                                if re.match(r'#include (<.*>|".*\.hpp")$', line)))
    whole = instructions(cxx, source, work)
    alone = instructions(cxx, includes, work)
    return round((whole - alone) / 1e6), round(alone / 1e6)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cxx", default="c++")
    parser.add_argument("--jobs", type=int, default=8)
    args = parser.parse_args()
    sources = sorted(SRC.glob("*.cpp"))
    with tempfile.TemporaryDirectory() as work:
        work_dir = pathlib.Path(work)
        # The units that read the compiler's report include it from `OUT_DIR`.
        (work_dir / "rustc_report.inc").write_text('"release: 1.95.0\\n"\n')
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            measured = list(pool.map(lambda source: costs(args.cxx, source, work_dir),
                                     sources))
    for (own, headers), source in sorted(zip(measured, sources),
                                         key=lambda row: (-row[0][0], row[1].name)):
        print(f'    ("{source.name}", {own}, {headers}),')


if __name__ == "__main__":
    main()
