#!/usr/bin/env python3
"""Writes the terminal throughput corpora (deterministic) into the given folder."""
import os
import random
import sys

SIZE = 4 * 1024 * 1024  # bytes per corpus, about


def dense_ascii(rng):
    out = []
    n = 0
    while n < SIZE:
        line = "".join(chr(rng.randrange(0x21, 0x7F)) for _ in range(rng.randrange(20, 100)))
        out.append(line + "\r\n")
        n += len(line) + 2
    return "".join(out).encode()


def sgr_cells(rng):
    out = []
    n = 0
    while n < SIZE:
        parts = []
        for _ in range(80):
            kind = rng.randrange(3)
            if kind == 0:
                parts.append("\x1b[3%d;4%dm" % (rng.randrange(8), rng.randrange(8)))
            elif kind == 1:
                parts.append("\x1b[38;5;%dm" % rng.randrange(256))
            else:
                parts.append("\x1b[1;38;2;%d;%d;%dm" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
            parts.append(chr(rng.randrange(0x21, 0x7F)))
        s = "".join(parts) + "\x1b[0m\r\n"
        out.append(s)
        n += len(s)
    return "".join(out).encode()


def alt_screen_writes(rng):
    out = ["\x1b[?1049h"]
    n = 0
    while n < SIZE:
        s = "\x1b[%d;%dH%s" % (rng.randrange(1, 25), rng.randrange(1, 81),
                               "".join(chr(rng.randrange(0x21, 0x7F)) for _ in range(rng.randrange(1, 12))))
        out.append(s)
        n += len(s)
    out.append("\x1b[?1049l")
    return "".join(out).encode()


def unicode_wide(rng):
    pools = [
        (0x4E00, 0x9FFF),   # CJK ideographs (wide)
        (0xAC00, 0xD7A3),   # Hangul syllables (wide)
        (0x00C0, 0x024F),   # Latin with accents
        (0x0391, 0x03C9),   # Greek
        (0x0410, 0x044F),   # Cyrillic
        (0x1F600, 0x1F64F), # emoji (wide)
        (0x2500, 0x257F),   # box drawing
    ]
    out = []
    n = 0
    while n < SIZE:
        chars = []
        for _ in range(rng.randrange(10, 60)):
            lo, hi = pools[rng.randrange(len(pools))]
            chars.append(chr(rng.randrange(lo, hi + 1)))
            if rng.randrange(10) == 0:
                chars.append("\u0301")  # combining acute
        s = ("".join(chars) + "\r\n").encode()
        out.append(s)
        n += len(s)
    return b"".join(out)


def decaln_clear(rng):
    # Screen alignment fills every cell with "E", then erase-display moves the whole screen into the history:
    # the most work per input byte (run at 200x50). Smaller than the others, or one pass takes seconds.
    del rng
    return b"\x1b#8\x1b[2J" * (256 * 1024 // 6)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1234)
    for name, fn in [("dense_ascii", dense_ascii), ("sgr_cells", sgr_cells),
                     ("alt_screen_writes", alt_screen_writes), ("unicode_wide", unicode_wide),
                     ("decaln_clear", decaln_clear)]:
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(fn(rng))


if __name__ == "__main__":
    main()
