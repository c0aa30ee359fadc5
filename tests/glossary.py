#!/usr/bin/env python3
"""Every Japanese text the game draws is explained in English, in the README
and in the manual page: the Shift-JIS string literals of the game's screens
are decoded, and each run of Japanese characters and symbols in them (the
full-width spaces that lay out columns aside) must appear in both glossaries.
A Japanese word (kana or kanji, not a symbol such as ● or ×) may stand only
in the text table, screens/texts.cpp, where its English stands beside it.

    glossary.py <source dir>"""
import pathlib
import re
import sys

SCREEN_SOURCES = ("app", "modes", "rules", "screens", "platform")
TEXT_TABLE = pathlib.PurePath("screens/texts.cpp")
JAPANESE_WORD = re.compile(r"[\u3040-\u30ff\u4e00-\u9fff]")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ADJACENT = re.compile(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*')
ESCAPES = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, '"': 34, "'": 39}


def literal_bytes(body: str) -> bytes:
    out, i = bytearray(), 0
    while i < len(body):
        if body[i] == "\\":
            if body[i + 1] == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(int(m.group(0), 16))
                i += 2 + len(m.group(0))
            else:
                out.append(ESCAPES[body[i + 1]])
                i += 2
        else:
            out.extend(body[i].encode("utf-8"))
            i += 1
    return bytes(out)


def strip_comments(code: str) -> str:
    code = re.sub(r"/\*.*?\*/", " ", code, flags=re.S)
    return "\n".join(re.sub(r'^((?:[^"/]|"(?:[^"\\\n]|\\.)*"|/(?!/))*)//.*$', r"\1", line)
                     for line in code.split("\n"))


def screen_texts(src: pathlib.Path):
    """(file, text) for every string literal with Shift-JIS bytes."""
    for folder in SCREEN_SOURCES:
        for path in sorted((src / folder).rglob("*.cpp")):
            code = strip_comments(path.read_text(encoding="utf-8"))
            for m in ADJACENT.finditer(code):
                data = b"".join(literal_bytes(b) for b in LITERAL.findall(m.group(0)))
                if any(b >= 0x80 for b in data):
                    yield path.relative_to(src), data.decode("cp932")


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    readme = (src / "README.md").read_text(encoding="utf-8")
    readme = readme[readme.index("## What the screens say"):]
    manual = (src / "man" / "tamafuri.6").read_text(encoding="utf-8")
    manual = manual[manual.index('.SH "WHAT THE SCREENS SAY"'):]
    words, untranslated = {}, []
    for path, text in screen_texts(src):
        for word in re.findall(r"[^\x00-\x7f\u3000]+", text):
            words.setdefault(word, path)
        if path != TEXT_TABLE and JAPANESE_WORD.search(text):
            untranslated.append((path, text))
    for path, text in untranslated:
        print(f"FAIL: {path} draws {text!r}, a Japanese text outside {TEXT_TABLE}: "
              "put it in the table with its English", file=sys.stderr)
    if len(words) < 10:
        print(f"FAIL: only {len(words)} Japanese texts found in the game's sources", file=sys.stderr)
        return 1
    missing = [(w, p, where) for w, p in sorted(words.items())
               for where, doc in (("README.md", readme), ("man/tamafuri.6", manual)) if w not in doc]
    for word, path, where in missing:
        print(f"FAIL: {where} does not explain {word!r} (shown by {path})", file=sys.stderr)
    if missing or untranslated:
        return 1
    print(f"glossary: ok ({len(words)} texts: {' '.join(sorted(words))})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
