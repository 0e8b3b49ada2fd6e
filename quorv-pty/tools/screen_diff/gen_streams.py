#!/usr/bin/env python3
"""Writes the generated streams of the screen corpus (gen_*.bin) into a case folder.

Usage: gen_streams.py CASE_DIR
Each stream exercises one area: SGR runs, scroll regions, wide characters at the right
margin, REP, the alternate screens, editing operations, tabs and charsets.
"""
import os
import sys

ESC = "\x1b"
CSI = ESC + "["


def sgr_runs():
    out = []
    codes = ["1", "2", "3", "4", "7", "9", "4:3", "21", "31", "42", "38;5;208", "48;5;17",
             "38;2;10;200;30", "48:2::90:80:70", "91", "104", "1;33;44", "22", "24", "27"]
    for row in range(20):
        line = []
        for i in range(6):
            code = codes[(row * 7 + i * 3) % len(codes)]
            line.append(f"{CSI}{code}mw{row}{i}{CSI}0m ")
        out.append("".join(line))
    return "\r\n".join(out)


def scroll_regions():
    out = [f"{CSI}2J{CSI}H"]
    for i in range(24):
        out.append(f"line {i}\r\n")
    out.append(f"{CSI}5;15r{CSI}15;1H")
    for i in range(7):
        out.append(f"\nscrolled {i}")
    out.append(f"{CSI}5;1H{ESC}M{ESC}Mreverse")
    out.append(f"{CSI}8;1H{CSI}2L{CSI}10;1H{CSI}3M")
    out.append(f"{CSI}3S{CSI}2T{CSI}r{CSI}24;1Hend")
    return "".join(out)


def wide_margin():
    out = []
    for col in (75, 76, 77, 78, 79, 80):
        out.append(f"{CSI}{col - 74};{col}H\u4E2D\u6587x")
    out.append(f"{CSI}10;1H" + "\u4E2D" * 45)
    out.append(f"{CSI}14;79H\u2764\uFE0Fz")
    out.append(f"{CSI}16;1H" + "a\u0301e\u0308" * 3 + "\U0001F468\u200D\U0001F469\u200D\U0001F467")
    out.append(f"{CSI}18;1Hab\u4E2Dcd{CSI}18;3Hx{CSI}19;1Hab\u4E2Dcd{CSI}19;4Hy")
    out.append(f"{CSI}?7l{CSI}20;79H\u4E2D{CSI}21;75Habcdefgh{CSI}?7h")
    return "".join(out)


def repeat():
    return (f"x{CSI}5b\r\n-{CSI}b\r\n{CSI}3b=\r\n\u4E2D{CSI}3b\r\n"
            f"{CSI}76G#{CSI}10b\r\nq{CSI}1;33m{CSI}4b{CSI}0m")


def alternate_screens():
    return (f"primary one\r\nprimary two{CSI}?1049h{CSI}Halt text\r\nmore"
            f"{CSI}?1049l after\r\n{CSI}?47hforty-seven{CSI}?47l back{CSI}?47h kept"
            f"{CSI}?47l{CSI}?1047hclears{CSI}?1047l{CSI}?1049h{CSI}2;5Hsecond alt")


def editing():
    out = [f"{CSI}H"]
    for i in range(10):
        out.append(f"0123456789abcdefghij{i}\r\n")
    out.append(f"{CSI}1;5H{CSI}3@{CSI}2;5H{CSI}3P{CSI}3;5H{CSI}4X{CSI}4;5H{CSI}K")
    out.append(f"{CSI}5;5H{CSI}1K{CSI}6;5H{CSI}2K{CSI}8;5H{CSI}1J{CSI}9;10H{CSI}J")
    out.append(f"{CSI}4hINS{CSI}4l{CSI}1;1H\tT1\tT2{CSI}3g{CSI}1;30H{ESC}H{CSI}1;1H\tS")
    out.append(f"{CSI}2;70Hfoo{CSI}2Zbar{CSI}2Ibaz\x08\x08\x08W")
    return "".join(out)


def charsets():
    return (f"{ESC}(0lqqqqk\r\nx    x\r\nmqqqqj{ESC}(B\r\n"
            f"{ESC})0\x0eaf`~\x0f ascii\r\n{ESC}#8{CSI}12;1Hafter align")


def cursor_moves():
    out = [f"{CSI}5;5Hx{CSI}2Ay{CSI}3Bz{CSI}4Cw{CSI}6Dv{CSI}2Eu{CSI}Ft{CSI}20Gs"]
    out.append(f"{CSI}12dr{CSI}3;60fq{ESC}7{CSI}20;1Hp{ESC}8o{CSI}s{CSI}22;2Hn{CSI}um")
    out.append(f"{CSI}?6h{CSI}4;8r{CSI}Horigin{CSI}10;1Hclamped{CSI}?6l{CSI}r")
    out.append(f"{CSI}24;80Hlast{CSI}24;1H\r\nscrolled")
    return "".join(out)


def long_lines():
    text = "".join(f"word{i} " for i in range(120))
    return f"{text}\r\n{'=' * 200}\r\nshort\r\n" + "".join(f"row {i}\r\n" for i in range(30))


STREAMS = {
    "gen_sgr_runs": sgr_runs,
    "gen_scroll_regions": scroll_regions,
    "gen_wide_margin": wide_margin,
    "gen_repeat": repeat,
    "gen_alternate_screens": alternate_screens,
    "gen_editing": editing,
    "gen_charsets": charsets,
    "gen_cursor_moves": cursor_moves,
    "gen_long_lines": long_lines,
}


def main():
    folder = sys.argv[1]
    for name, make in STREAMS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(make().encode("utf-8"))


if __name__ == "__main__":
    main()
