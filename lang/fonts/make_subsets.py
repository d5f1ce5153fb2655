#!/usr/bin/python3
"""Makes the typefaces compiled into the updater: subsets of Debian's fonts
that hold printable ASCII and every character of the string tables of the
languages each one draws, and nothing else. Writes the subsets and each
font's licence file into this folder and prints their sizes.

The program draws with JUCE, which neither falls back to another font for a
missing character nor reads font collections (.ttc), so every language gets
one face holding all of its characters, and the Chinese, Japanese and Korean
faces are taken out of the Noto Sans CJK collections by font number, each
the member of its own region (its own glyph forms).

Needs the Debian packages fonttools (pyftsubset), fonts-noto-core,
fonts-noto-cjk and fonts-motoya-l-maruberi. The output is the same bytes for
the same inputs, so running it again shows in git only what changed.

Usage: lang/fonts/make_subsets.py
"""
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

HERE = os.path.dirname(os.path.abspath(__file__))
STRING_TABLES = os.path.join(HERE, "..", "StrRes.cpp")

NOTO = "/usr/share/fonts/truetype/noto"
NOTO_CJK = "/usr/share/fonts/opentype/noto"
MOTOYA = "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf"

LATIN_AND_CYRILLIC = ("en", "fr", "de", "es", "it", "nl", "ru", "pt")

# Output name, source file, family of the collection member (None for a
# single font), the languages whose texts it draws.
FACES = (
    ("NotoSans-Regular.ttf", f"{NOTO}/NotoSans-Regular.ttf", None, LATIN_AND_CYRILLIC),
    ("NotoSans-Bold.ttf", f"{NOTO}/NotoSans-Bold.ttf", None, LATIN_AND_CYRILLIC),
    ("NotoSansCJKsc-Regular.otf", f"{NOTO_CJK}/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", ("zh-Hans",)),
    ("NotoSansCJKsc-Bold.otf", f"{NOTO_CJK}/NotoSansCJK-Bold.ttc", "Noto Sans CJK SC", ("zh-Hans",)),
    ("NotoSansCJKtc-Regular.otf", f"{NOTO_CJK}/NotoSansCJK-Regular.ttc", "Noto Sans CJK TC", ("zh-Hant",)),
    ("NotoSansCJKtc-Bold.otf", f"{NOTO_CJK}/NotoSansCJK-Bold.ttc", "Noto Sans CJK TC", ("zh-Hant",)),
    ("NotoSansCJKkr-Regular.otf", f"{NOTO_CJK}/NotoSansCJK-Regular.ttc", "Noto Sans CJK KR", ("ko",)),
    ("NotoSansCJKkr-Bold.otf", f"{NOTO_CJK}/NotoSansCJK-Bold.ttc", "Noto Sans CJK KR", ("ko",)),
    ("NotoSansCJKjp-Regular.otf", f"{NOTO_CJK}/NotoSansCJK-Regular.ttc", "Noto Sans CJK JP", ("ja",)),
    ("NotoSansCJKjp-Bold.otf", f"{NOTO_CJK}/NotoSansCJK-Bold.ttc", "Noto Sans CJK JP", ("ja",)),
    # The default typeface's stand-in: it draws only the progress bar's
    # percentage and texts given no typeface, all ASCII.
    ("MotoyaLMaru-W3.ttf", MOTOYA, None, ()),
)

# JUCE lays text out without OpenType shaping and draws outlines unhinted,
# so the layout, hinting and vertical-writing data would only add size. The
# .notdef outline stays: a character that is somehow missing shows as a box.
SUBSET_OPTIONS = (
    "--layout-features=",
    "--no-hinting",
    "--desubroutinize",
    "--notdef-outline",
    "--name-IDs=*",
    "--drop-tables+=GSUB,GPOS,GDEF,BASE,vhea,vmtx,VORG,DSIG,mort,gasp",
)

# Licence file, the faces it covers, Debian's copyright file and the name of
# its licence paragraph (None: the whole file), the font whose name table
# gives the copyright notice (a collection member by family).
LICENCES = (
    ("NotoSans-LICENSE.txt", "Noto Sans", "/usr/share/doc/fonts-noto-core/copyright", "OFL-1.1",
     f"{NOTO}/NotoSans-Regular.ttf", None),
    ("NotoSansCJK-LICENSE.txt", "Noto Sans CJK SC, TC, KR and JP",
     "/usr/share/doc/fonts-noto-cjk/copyright", "SIL-1.1",
     f"{NOTO_CJK}/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"),
    ("MotoyaLMaru-LICENSE.txt", "MotoyaLMaru", "/usr/share/common-licenses/Apache-2.0", None, MOTOYA, None),
)


def texts_by_language():
    """Every string of the text tables (not the font tables), by language code."""
    texts = {}
    table = None
    line_re = re.compile(r'^\s*utf8 \(u8"(.*)"\), // (\S+)$')
    with open(STRING_TABLES, encoding="utf-8") as source:
        for line in source:
            if line.startswith("const Table "):
                table = line.split()[2]
            match = line_re.match(line)
            if match and table and not table.startswith("DEFAULT_FONT_"):
                texts.setdefault(match.group(2), []).append(match.group(1))
    return texts


def characters_for(languages, texts):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for lang in languages:
        if lang not in texts:
            sys.exit(f"no texts for language {lang} in {STRING_TABLES}")
        for text in texts[lang]:
            chars.update(text)
    return sorted(chars)


def font_number(path, family):
    """The collection member whose name table gives `family`, by number."""
    if family is None:
        return 0
    for number, font in enumerate(TTCollection(path).fonts):
        if font["name"].getDebugName(1) == family:
            return number
    sys.exit(f"{path} holds no member named {family}")


def make_subset(name, source, family, languages, texts):
    chars = characters_for(languages, texts)
    unicodes = ",".join(f"U+{ord(c):04X}" for c in chars)
    output = os.path.join(HERE, name)
    subset.main([source, f"--font-number={font_number(source, family)}",
                 f"--unicodes={unicodes}", f"--output-file={output}", *SUBSET_OPTIONS])
    print(f"{name:28} {len(chars):4} characters {os.path.getsize(output):7} bytes")
    return os.path.getsize(output)


def licence_text(copyright_file, licence_name):
    """The licence paragraph of a Debian copyright file, or the whole file."""
    with open(copyright_file, encoding="utf-8") as source:
        lines = source.read().splitlines()
    if licence_name is None:
        return "\n".join(lines)
    # The stand-alone licence paragraph is the last that names it.
    start = len(lines) - lines[::-1].index(f"License: {licence_name}")
    body = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        body.append("" if line.strip() == "." else line[1:])
    return "\n".join(body)


def write_licence(name, faces, copyright_file, licence_name, font_path, family):
    font = TTCollection(font_path).fonts[font_number(font_path, family)] if family \
        else subset.load_font(font_path, subset.Options())
    names = font["name"]
    header = [f"{faces}: {names.getDebugName(0)}"]
    header += [names.getDebugName(i) for i in (7, 13) if names.getDebugName(i)]
    header.append("The files here are subsets of the font (only some of its characters),"
                  " made by make_subsets.py from Debian's package.")
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
        out.write("\n".join(header) + "\n\n" + licence_text(copyright_file, licence_name) + "\n")


def main():
    texts = texts_by_language()
    total = sum(make_subset(*face, texts) for face in FACES)
    print(f"{'total':28} {total:21} bytes")
    for licence in LICENCES:
        write_licence(*licence)


if __name__ == "__main__":
    main()
