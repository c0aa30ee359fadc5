#!/usr/bin/env python3
"""The glyph table made at build time holds a glyph for every character of
every string literal in the screens' sources (their texts and printf
formats) and for every printable ASCII character (the numbers those formats
make), at every size the sources pass to set_font_size and at 16, the size
text starts at. The literals are read as tests/glossary.py reads them, not as
make_glyphs does, and the table is read from the generated source the game
is compiled from.

    glyph_coverage.py <source dir> <build dir>/generated/glyph_table.cpp"""
import pathlib
import re
import sys

import glossary

FOLDERS = ("app", "modes", "rules", "screens", "platform")
ENTRY = re.compile(r"^\s*\{(\d+), 0x([0-9A-F]{4}), \d+, \d+\},", re.M)
SIZE_CALL = re.compile(r"\bset_font_size\s*\(\s*([^)]*?)\s*\)")


def main() -> int:
    src, table_file = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    table = {(int(size), int(code, 16)) for size, code in ENTRY.findall(table_file.read_text(encoding="utf-8"))}
    if not table:
        print(f"FAIL: no glyphs found in {table_file}", file=sys.stderr)
        return 1

    sizes, needed = {16}, {}
    for folder in FOLDERS:
        for path in sorted(p for p in (src / folder).rglob("*") if p.suffix in (".cpp", ".h")):
            code = glossary.strip_comments(path.read_text(encoding="utf-8"))
            for arg in SIZE_CALL.findall(code):
                if arg.isdigit():
                    sizes.add(int(arg))
                elif not arg.startswith("int"):
                    print(f"FAIL: {path.relative_to(src)}: set_font_size({arg}) is not a number", file=sys.stderr)
                    return 1
            for m in glossary.ADJACENT.finditer(code):
                data = b"".join(glossary.literal_bytes(b) for b in glossary.LITERAL.findall(m.group(0)))
                for ch in data.decode("cp932"):
                    if ord(ch) > 0x20 and ord(ch) != 0x7F:
                        needed.setdefault(ch, path.relative_to(src))
    for c in range(0x21, 0x7F):
        needed.setdefault(chr(c), "printable ASCII")
    if len(sizes) < 4 or len([ch for ch in needed if ord(ch) > 0x7F]) < 30:
        print(f"FAIL: only sizes {sorted(sizes)} and {len(needed)} characters found in the sources", file=sys.stderr)
        return 1

    missing = []
    for ch, where in sorted(needed.items()):
        data = ch.encode("cp932")
        code = data[0] if len(data) == 1 else data[0] << 8 | data[1]
        missing += [(size, ch, code, where) for size in sorted(sizes) if (size, code) not in table]
    for size, ch, code, where in missing:
        print(f"FAIL: no glyph for {ch!r} (0x{code:04X}, in {where}) at size {size}", file=sys.stderr)
    if missing:
        return 1
    print(f"glyph_coverage: ok ({len(needed)} characters at sizes {sorted(sizes)}; {len(table)} glyphs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
