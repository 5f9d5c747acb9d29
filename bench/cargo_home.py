"""A cargo home as a registry user has it: its source holds only the crates that the graph
needs. The project's cargo home points cargo at Debian's directory of every packaged crate,
which cargo reads whole each time it starts; no registry user pays for that."""

import re
from pathlib import Path
from typing import Optional

import crates


def directory_source(home: Path) -> Optional[Path]:
    """The directory that the cargo home's config replaces crates.io with, if any."""
    config = home / "config.toml"
    if not config.exists():
        return None
    found = re.search(r'^directory = "(.*)"$', config.read_text(), re.M)
    return Path(found.group(1)) if found else None


def graph_only(work: Path, home: Path, package: Path) -> Optional[Path]:
    """A cargo home beside `work` whose directory source holds only the crates of the
    package's lock file, each linked to its entry in `home`'s source; nothing where `home`
    has no directory source."""
    source = directory_source(home)
    if source is None:
        return None
    lock = (package / "Cargo.lock").read_text()
    needed = re.findall(r'^name = "(.*)"\nversion = "(.*)"\nsource = ', lock, re.M)
    trimmed = work / "cargo-home-graph-only"
    registry = trimmed / "registry"
    registry.mkdir(parents=True, exist_ok=True)
    for name, version in needed:
        link = registry / f"{name}-{version}"
        if not link.exists():
            link.symlink_to(source / f"{name}-{version}")
    crates.write(trimmed / "config.toml",
                 '[source.crates-io]\nreplace-with = "graph-only"\n\n'
                 f'[source.graph-only]\ndirectory = "{registry}"\n')
    return trimmed
