"""What one more tree handed over costs `nested` in the C++ core and bridge.rs, in
instructions: two crates of INVOCATIONS functions under `nested`, whose bodies differ only
in how many statements they hold, each naming the library last so that every tree is read;
the difference of their counts divided by the trees added. Fixed costs cancel out.

`python3 bench/per_tree.py --work DIR [--toolchain stable]`"""

import argparse
from pathlib import Path
from types import SimpleNamespace

import crates
import instructions
import suite

REPO = Path(__file__).resolve().parent.parent
# Nine trees: `let y = x . wrapping_mul ( 3 ) ;` with the parenthesis' three.
STATEMENT = "    let y = x.wrapping_mul(3);\n"
STATEMENTS = (1, 21)


def functions(statements: int) -> str:
    body = STATEMENT * statements
    return "\n".join(
        f"#[epochsentry::nested]\npub fn f{i}(x: u32) -> u32 {{\n{body}"
        f"    let _ = \"epochsentry\";\n    x\n}}\n"
        for i in range(instructions.INVOCATIONS))


def count(counting, statements: int):
    """Core, bridge and trees handed over in the crate with that many statements a body."""
    name = f"per-tree-{statements}"
    pair = crates.write_pair(counting.work, REPO, name, "identity", functions(statements))
    out = counting.work / "callgrind"
    out.mkdir(exist_ok=True)
    return instructions.split(counting, pair.ours, out / f"{name}.out")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--toolchain", default="stable")
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    crates.write_floor(work, "identity")
    counting = SimpleNamespace(work=work, cargo=lambda *a: suite.cargo(args.toolchain, *a))
    few, many = (count(counting, n) for n in STATEMENTS)
    trees = many.trees - few.trees
    for what, few_part, many_part in (("core", few.core, many.core),
                                      ("bridge", few.bridge, many.bridge)):
        print(f"{what}: {(many_part - few_part) / trees:.0f} per tree")
    print(f"core + bridge: {(many.core + many.bridge - few.core - few.bridge) / trees:.0f} "
          f"per tree ({few.trees:.0f} and {many.trees:.0f} trees handed over an invocation)")


if __name__ == "__main__":
    main()
