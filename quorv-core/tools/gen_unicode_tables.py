#!/usr/bin/env python3
"""Writes the C++ Unicode property tables of quorv-core from the Unicode data files.

Usage: gen_unicode_tables.py <unicode-data-dir> <output.cpp>

The tables are sorted range lists (looked up by halving) and case-mapping lists: Alphabetic,
numeric general categories (Nd, Nl, No), Cased and Case_Ignorable (for the final-sigma rule),
East Asian wide and fullwidth, zero-width marks, and the full upper, lower and title mappings
(the unconditional ones of SpecialCasing.txt over the simple ones of UnicodeData.txt).
"""
import os
import sys


def parse_ranges(path, wanted):
    """Code point ranges whose property field is in `wanted`."""
    points = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if fields[1] not in wanted:
                continue
            if ".." in fields[0]:
                a, b = fields[0].split("..")
                points.append((int(a, 16), int(b, 16)))
            else:
                c = int(fields[0], 16)
                points.append((c, c))
    return merge(points)


def merge(ranges):
    ranges.sort()
    out = []
    for a, b in ranges:
        if out and a <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def unicode_data(path):
    """(code point, general category, upper, lower, title) with ranges expanded."""
    rows = []
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name = fields[1]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    rows.append((c, fields[2], "", "", ""))
                continue
            rows.append((cp, fields[2], fields[12], fields[13], fields[14]))
    return rows


def category_ranges(rows, cats):
    return merge([(r[0], r[0]) for r in rows if r[1] in cats])


def case_maps(rows, special_path):
    upper, lower, title = {}, {}, {}
    for cp, _, u, l, t in rows:
        if u:
            upper[cp] = [int(u, 16)]
        if l:
            lower[cp] = [int(l, 16)]
        if t:
            title[cp] = [int(t, 16)]
        elif u:
            title[cp] = [int(u, 16)]
    with open(special_path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if len(fields) > 4 and fields[4]:
                continue  # conditional (language or context): handled in code or not at all
            cp = int(fields[0], 16)
            for table, text in ((lower, fields[1]), (title, fields[2]), (upper, fields[3])):
                mapped = [int(x, 16) for x in text.split()]
                if mapped == [cp]:
                    table.pop(cp, None)
                else:
                    table[cp] = mapped
    return upper, lower, title


def emit_ranges(out, name, ranges):
    out.append(f"constexpr UnicodeRange {name}_data[] = {{")
    for a, b in ranges:
        out.append(f"    {{0x{a:X}, 0x{b:X}}},")
    out.append("};")
    out.append(f"std::span<const UnicodeRange> {name}() {{ return {name}_data; }}")
    out.append("")


def emit_case(out, name, table):
    out.append(f"constexpr CaseMapping {name}_data[] = {{")
    for cp in sorted(table):
        m = table[cp]
        assert len(m) <= 3
        cells = ", ".join(f"0x{x:X}" for x in m + [0] * (3 - len(m)))
        out.append(f"    {{0x{cp:X}, {{{cells}}}}},")
    out.append("};")
    out.append(f"std::span<const CaseMapping> {name}() {{ return {name}_data; }}")
    out.append("")


GRAPHEME_CLASSES = {
    "Other": 0, "CR": 1, "LF": 2, "Control": 3, "Extend": 4, "ZWJ": 5,
    "Regional_Indicator": 6, "Prepend": 7, "SpacingMark": 8, "L": 9, "V": 10, "T": 11,
    "LV": 12, "LVT": 13,
}


def emit_props(out, src, rows):
    """The packed per-char property runs of quorv-core/text/grapheme_props.h: every code point
    from a run's start up to the next run's start shares one 16-bit word holding the
    grapheme-cluster break class (bits 0-3), Extended_Pictographic (bit 4), the base display
    width (bits 5-6), White_Space (bit 7), Alphabetic (bit 8) and Numeric (bit 9)."""
    size = 0x110000
    gcb = bytearray(size)
    for name, value in GRAPHEME_CLASSES.items():
        if value:
            for a, b in parse_ranges(os.path.join(src, "auxiliary", "GraphemeBreakProperty.txt"),
                                     {name}):
                gcb[a:b + 1] = bytes([value]) * (b - a + 1)
    emoji = os.path.join(src, "emoji", "emoji-data.txt")
    flags = bytearray(size)
    for a, b in parse_ranges(emoji, {"Extended_Pictographic"}):
        for c in range(a, b + 1):
            flags[c] |= 1
    for a, b in parse_ranges(os.path.join(src, "PropList.txt"), {"White_Space"}):
        for c in range(a, b + 1):
            flags[c] |= 2
    for a, b in parse_ranges(os.path.join(src, "DerivedCoreProperties.txt"), {"Alphabetic"}):
        for c in range(a, b + 1):
            flags[c] |= 4
    category = {}
    for cp, cat, _, _, _ in rows:
        category[cp] = cat
        if cat in ("Nd", "Nl", "No"):
            flags[cp] |= 8
    # Base widths: wide and fullwidth East Asian chars and default emoji presentation take two
    # cells (unassigned ideograph code points default to wide); regional indicators one;
    # controls, nonspacing and enclosing marks, format chars (except the visible soft hyphen and
    # prepended concatenation marks), variation selectors and conjoining jamo vowels and finals
    # none.
    width = bytearray(b"\x01" * size)
    for a, b in [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
                 (0x30000, 0x3FFFD)]:
        width[a:b + 1] = b"\x02" * (b - a + 1)
    for a, b in parse_ranges(os.path.join(src, "EastAsianWidth.txt"), {"N", "Na", "A", "H"}):
        width[a:b + 1] = b"\x01" * (b - a + 1)
    for a, b in parse_ranges(os.path.join(src, "EastAsianWidth.txt"), {"W", "F"}):
        width[a:b + 1] = b"\x02" * (b - a + 1)
    for a, b in parse_ranges(emoji, {"Emoji_Presentation"}):
        width[a:b + 1] = b"\x02" * (b - a + 1)
    width[0x1F1E6:0x1F200] = b"\x01" * (0x1F200 - 0x1F1E6)
    visible = {0x00AD, 0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F, 0x0890,
               0x0891, 0x08E2, 0x110BD, 0x110CD}
    for cp, cat in category.items():
        if cat in ("Mn", "Me") or (cat == "Cf" and cp not in visible):
            width[cp] = 0
    for a, b in [(0x00, 0x1F), (0x7F, 0x9F), (0x200D, 0x200D), (0xFE00, 0xFE0F),
                 (0xE0100, 0xE01EF), (0x1160, 0x11FF), (0xD7B0, 0xD7FF)]:
        width[a:b + 1] = bytes(b - a + 1)

    starts, words, previous = [], [], None
    for c in range(size):
        f = flags[c]
        word = (gcb[c] | (f & 1) << 4 | width[c] << 5 | (f >> 1 & 1) << 7 | (f >> 2 & 1) << 8
                | (f >> 3 & 1) << 9)
        if word != previous:
            starts.append(c)
            words.append(word)
            previous = word
    out.append(f"const std::size_t unicode_run_count = {len(starts)};")
    out.append("const std::uint32_t unicode_run_starts[] = {")
    for i in range(0, len(starts), 12):
        out.append("    " + ", ".join(f"0x{x:X}" for x in starts[i:i + 12]) + ",")
    out.append("};")
    out.append("const std::uint16_t unicode_run_props[] = {")
    for i in range(0, len(words), 16):
        out.append("    " + ", ".join(str(x) for x in words[i:i + 16]) + ",")
    out.append("};")
    out.append("")


def main():
    src, dst = sys.argv[1], sys.argv[2]
    rows = unicode_data(os.path.join(src, "UnicodeData.txt"))
    derived = os.path.join(src, "DerivedCoreProperties.txt")
    tables = {
        "unicode_alphabetic_ranges": parse_ranges(derived, {"Alphabetic"}),
        "unicode_cased_ranges": parse_ranges(derived, {"Cased"}),
        "unicode_case_ignorable_ranges": parse_ranges(derived, {"Case_Ignorable"}),
        "unicode_numeric_ranges": category_ranges(rows, {"Nd", "Nl", "No"}),
        "unicode_wide_ranges": parse_ranges(os.path.join(src, "EastAsianWidth.txt"), {"W", "F"}),
        "unicode_zero_width_ranges": category_ranges(rows, {"Mn", "Me"}),
    }
    upper, lower, title = case_maps(rows, os.path.join(src, "SpecialCasing.txt"))

    out = [
        "// Generated by quorv-core/tools/gen_unicode_tables.py; do not edit.",
        '#include "quorv-core/text/unicode_tables_internal.h"',
        '#include "quorv-core/text/grapheme_props.h"',
        "",
        "namespace quorv::core::detail {",
        "",
    ]
    for name, ranges in tables.items():
        emit_ranges(out, name, ranges)
    emit_case(out, "unicode_upper_mappings", upper)
    emit_case(out, "unicode_lower_mappings", lower)
    emit_case(out, "unicode_title_mappings", title)
    emit_props(out, src, rows)
    out.append("} // namespace quorv::core::detail")
    tmp = dst + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, dst)


if __name__ == "__main__":
    main()
