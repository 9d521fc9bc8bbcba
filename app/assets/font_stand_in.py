#!/usr/bin/python3
"""Copies a font from a Debian package to its asset path, renaming its family to the one the program asks for.

Usage: font_stand_in.py SOURCE DEST FAMILY STYLE
The family and style names (name records 1, 2, 4, 6) are rewritten so that the text system finds the font under
the program's family name; typographic names (16, 17) are dropped so they cannot contradict it.
"""
import sys

from fontTools.ttLib import TTFont


def main() -> int:
    source, dest, family, style = sys.argv[1:5]
    font = TTFont(source, recalcTimestamp=False)
    names = font["name"]
    values = {
        1: family,
        2: style,
        4: family if style == "Regular" else f"{family} {style}",
        6: f"{family}-{style}".replace(" ", ""),
    }
    for record in names.names:
        if record.nameID in values:
            record.string = values[record.nameID]
    for name_id in (16, 17, 21, 22):
        names.removeNames(nameID=name_id)
    font.save(dest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
