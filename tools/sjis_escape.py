#!/usr/bin/env python3
"""Prints a C string literal of the Shift-JIS (code page 932) bytes of each
argument, for writing the game's Japanese texts into the source:

    tools/sjis_escape.py "　●×%d"
    "\x81\x40\x81\x9c\x81\x7e" "%d"

ASCII stays readable; a literal is split after a hex escape that a hex digit
would otherwise continue."""
import sys


def escape(text: str) -> str:
    parts, cur, last_hex = [], "", False
    for ch in text:
        data = ch.encode("cp932")
        if len(data) == 1 and 0x20 <= data[0] < 0x7F and ch not in '"\\':
            if last_hex and ch in "0123456789abcdefABCDEF":
                parts.append(cur)
                cur = ""
            cur += ch
            last_hex = False
        else:
            cur += "".join("\\x%02x" % b for b in data)
            last_hex = True
    parts.append(cur)
    return " ".join('"%s"' % p for p in parts)


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        print(escape(arg))
