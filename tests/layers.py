#!/usr/bin/env python3
"""No #include runs back up the layers (docs/architecture.md): a file of the
game includes only files of its own layer and of the layers below it,

    platform < rules < search < save < screens < modes < app

and within platform/ a kit's folder (platform/sdl/, platform/web/, ...)
includes only what the kits share (platform/*) and its own files, while
what they share includes no kit. tools/, tests/ and bench/ may include
anything; nothing of the game includes them.

    layers.py <source dir>       checks the tree; every include that runs up
                                 is named with its line, status 1
    layers.py --self-test        checks the check on a made-up tree"""
import pathlib
import re
import sys
import tempfile

LAYERS = ("platform", "rules", "search", "save", "screens", "modes", "app")
FREE = ("tools", "tests", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def place(rel: pathlib.PurePosixPath):
    """(layer rank, kit) of a file of the game, kit None outside platform's
    kit folders; None for a file of no layer (tools, tests, generated)."""
    parts = rel.parts
    if len(parts) < 2 or parts[0] not in LAYERS:
        return None
    kit = parts[1] if parts[0] == "platform" and len(parts) > 2 else None
    return LAYERS.index(parts[0]), kit


def describe(rel: pathlib.PurePosixPath) -> str:
    rank, kit = place(rel)
    return f"platform/{kit}/" if kit else f"{LAYERS[rank]}/"


def resolve(src: pathlib.Path, includer: pathlib.Path, name: str):
    """The included file relative to the source dir, as the compiler finds
    it: beside the includer first, then from the top of the tree."""
    for base in (includer.parent, src):
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return pathlib.PurePosixPath(candidate.relative_to(src.resolve()).as_posix())
            except ValueError:
                return None
    # Not in the tree (made at build time, such as generated/glyph_table.h):
    # judged by the path it is written with.
    return pathlib.PurePosixPath(name)


def violation(frm: pathlib.PurePosixPath, to: pathlib.PurePosixPath):
    """Why an include from frm to to runs up, or None when it may stand."""
    if to.parts and to.parts[0] in FREE:
        return f"includes {to}: nothing of the game includes {to.parts[0]}/"
    a, b = place(frm), place(to)
    if a is None or b is None:
        return None
    (rank_from, kit_from), (rank_to, kit_to) = a, b
    if rank_to > rank_from:
        return f"includes {to}: {describe(to)} is above {describe(frm)}"
    if rank_to == rank_from == 0 and kit_to is not None and kit_to != kit_from:
        if kit_from is None:
            return f"includes {to}: what the kits share includes no kit"
        return f"includes {to}: one kit includes no other kit's files"
    return None


def check(src: pathlib.Path):
    """(problems, number of includes judged) over the game's sources."""
    problems, judged = [], 0
    for layer in LAYERS:
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            frm = pathlib.PurePosixPath(path.relative_to(src).as_posix())
            text = path.read_text(encoding="utf-8", errors="replace")
            for m in INCLUDE.finditer(text):
                to = resolve(src, path, m.group(1))
                if to is None:
                    continue
                judged += 1
                why = violation(frm, to)
                if why:
                    line = text.count("\n", 0, m.start()) + 1
                    problems.append(f"{frm}:{line}: {why}")
    return problems, judged


def self_test() -> int:
    """A made-up tree with one include of each kind: the check names
    exactly the ones that run up."""
    files = {
        "platform/platform.h": "",
        "platform/draw.cpp": '#include "platform/platform.h"\n#include "platform/sdl/kit.h"\n',
        "platform/sdl/kit.h": "",
        "platform/sdl/kit.cpp": '#include "kit.h"\n#include "platform/platform.h"\n#include "platform/web/w.h"\n',
        "platform/web/w.h": "",
        "rules/field.h": '#include "platform/platform.h"\n',
        "save/save_data.cpp": '#include "rules/field.h"\n  #  include "screens/menu.h"\n#include <cstdio>\n',
        "screens/menu.h": '#include "app/app.h"\n',
        "modes/title.cpp": '#include "screens/menu.h"\n#include "tests/helper.h"\n',
        "app/app.h": "",
        "app/main.cpp": '#include "app/app.h"\n#include "modes/title.h"\n// #include "gone.h"\n',
        "tests/helper.h": '#include "app/app.h"\n',
    }
    expected = [
        "modes/title.cpp:2: includes tests/helper.h: nothing of the game includes tests/",
        "platform/draw.cpp:2: includes platform/sdl/kit.h: what the kits share includes no kit",
        "platform/sdl/kit.cpp:3: includes platform/web/w.h: one kit includes no other kit's files",
        "save/save_data.cpp:2: includes screens/menu.h: screens/ is above save/",
        "screens/menu.h:1: includes app/app.h: app/ is above screens/",
    ]
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        got, judged = check(root)
    if sorted(got) != expected or judged != 13:
        print("FAIL: the check on a made-up tree gave", *got, f"({judged} includes judged)", sep="\n  ",
              file=sys.stderr)
        return 1
    print(f"layers self-test: ok ({len(expected)} includes that run up found among {judged})")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = pathlib.Path(sys.argv[1])
    problems, judged = check(src)
    if judged < 50:
        print(f"FAIL: only {judged} includes found under {', '.join(LAYERS)}", file=sys.stderr)
        return 1
    for p in problems:
        print(f"FAIL: {p}", file=sys.stderr)
    if problems:
        print(f"{len(problems)} of {judged} includes run up the layers ({' < '.join(LAYERS)}); "
              "see docs/architecture.md", file=sys.stderr)
        return 1
    print(f"layers: ok ({judged} includes, each to its own layer or below: {' < '.join(LAYERS)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
