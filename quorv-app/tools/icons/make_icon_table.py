#!/usr/bin/env python3
"""Writes quorv-app/view/icon_table.cpp: the vector icons of the interface as one static table.

Every icon is drawn here on a 24 x 24 grid (centre 12, 12; y grows downward), meant to be
stroked about 2 units wide with square caps and round joins, its strokes inside 2..22. Each
sub-path carries a fill kind (0 none, 1 tinted, 2 solid) and a stroke flag.

Run: python3 quorv-app/tools/icons/make_icon_table.py > quorv-app/view/icon_table.cpp
"""

import math
import re
import sys

MOVE, LINE, QUAD, CUBIC, CLOSE = 0, 1, 2, 3, 4


class Sub:
    """One sub-path record: commands with their coordinates, a fill kind and a stroke flag."""

    def __init__(self, fill, stroke):
        self.fill = fill
        self.stroke = stroke
        self.cmds = []  # (command, [coords])
        self.cur = (0.0, 0.0)
        self.start = (0.0, 0.0)

    def M(self, x, y):
        self.cmds.append((MOVE, [x, y]))
        self.cur = self.start = (x, y)
        return self

    def L(self, x, y):
        self.cmds.append((LINE, [x, y]))
        self.cur = (x, y)
        return self

    def Q(self, cx, cy, x, y):
        self.cmds.append((QUAD, [cx, cy, x, y]))
        self.cur = (x, y)
        return self

    def C(self, c1x, c1y, c2x, c2y, x, y):
        self.cmds.append((CUBIC, [c1x, c1y, c2x, c2y, x, y]))
        self.cur = (x, y)
        return self

    def Z(self):
        self.cmds.append((CLOSE, []))
        self.cur = self.start
        return self

    def arc(self, cx, cy, rx, ry, a0, a1, join=False):
        """An elliptic arc from angle a0 to a1 in degrees (clockwise on screen), as cubics of at
        most a quarter turn; it begins a figure unless `join` continues the current one."""
        start = (cx + rx * math.cos(math.radians(a0)), cy + ry * math.sin(math.radians(a0)))
        if join:
            self.L(*start)
        else:
            self.M(*start)
        sweep = a1 - a0
        steps = max(1, int(math.ceil(abs(sweep) / 90.0 - 1e-9)))
        step = math.radians(sweep / steps)
        k = 4.0 / 3.0 * math.tan(step / 4.0)
        t = math.radians(a0)
        for _ in range(steps):
            t2 = t + step
            p0 = (math.cos(t), math.sin(t))
            p1 = (math.cos(t2), math.sin(t2))
            c1 = (p0[0] - k * p0[1], p0[1] + k * p0[0])
            c2 = (p1[0] + k * p1[1], p1[1] - k * p1[0])
            self.C(cx + rx * c1[0], cy + ry * c1[1], cx + rx * c2[0], cy + ry * c2[1],
                   cx + rx * p1[0], cy + ry * p1[1])
            t = t2
        return self

    def svg(self, data):
        """Path data with M L H V C Q A Z, absolute or relative."""
        tokens = re.findall(r"[MLHVCQAZmlhvcqaz]|-?(?:\d+\.?\d*|\.\d+)(?:e-?\d+)?", data)
        i = 0
        op = None
        while i < len(tokens):
            if re.match(r"[A-Za-z]", tokens[i]):
                op = tokens[i]
                i += 1
                if op in "Zz":
                    self.Z()
                    continue

            def num():
                nonlocal i
                v = float(tokens[i])
                i += 1
                return v

            rel = op.islower()
            ox, oy = self.cur if rel else (0.0, 0.0)
            o = op.upper()
            if o == "M":
                self.M(num() + ox, num() + oy)
                op = "l" if rel else "L"
            elif o == "L":
                self.L(num() + ox, num() + oy)
            elif o == "H":
                self.L(num() + (self.cur[0] if rel else 0.0), self.cur[1])
            elif o == "V":
                self.L(self.cur[0], num() + (self.cur[1] if rel else 0.0))
            elif o == "C":
                v = [num() for _ in range(6)]
                self.C(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, v[4] + ox, v[5] + oy)
            elif o == "Q":
                v = [num() for _ in range(4)]
                self.Q(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy)
            elif o == "A":
                rx, ry, rot, large, sweep = num(), num(), num(), num(), num()
                x, y = num() + ox, num() + oy
                self.svg_arc(rx, ry, rot, int(large), int(sweep), x, y)
            else:
                raise ValueError("unknown path command " + op)
        return self

    def svg_arc(self, rx, ry, rot, large, sweep, x2, y2):
        x1, y1 = self.cur
        if rx == 0 or ry == 0 or (x1, y1) == (x2, y2):
            self.L(x2, y2)
            return
        phi = math.radians(rot)
        cp, sp = math.cos(phi), math.sin(phi)
        dx, dy = (x1 - x2) / 2.0, (y1 - y2) / 2.0
        x1p, y1p = cp * dx + sp * dy, -sp * dx + cp * dy
        rx, ry = abs(rx), abs(ry)
        lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry)
        if lam > 1:
            rx *= math.sqrt(lam)
            ry *= math.sqrt(lam)
        num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
        den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
        co = math.sqrt(max(0.0, num / den))
        if large == sweep:
            co = -co
        cxp, cyp = co * rx * y1p / ry, -co * ry * x1p / rx
        cx = cp * cxp - sp * cyp + (x1 + x2) / 2.0
        cy = sp * cxp + cp * cyp + (y1 + y2) / 2.0

        def angle(ux, uy, vx, vy):
            a = math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)
            return a

        t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
        dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
        if not sweep and dt > 0:
            dt -= 2 * math.pi
        elif sweep and dt < 0:
            dt += 2 * math.pi
        if abs(rot) > 1e-9:
            raise ValueError("rotated arcs are not used")
        # Continue the figure from the current point.
        steps = max(1, int(math.ceil(abs(dt) / (math.pi / 2) - 1e-9)))
        step = dt / steps
        k = 4.0 / 3.0 * math.tan(step / 4.0)
        t = t1
        for _ in range(steps):
            t2 = t + step
            p0 = (math.cos(t), math.sin(t))
            p1 = (math.cos(t2), math.sin(t2))
            c1 = (p0[0] - k * p0[1], p0[1] + k * p0[0])
            c2 = (p1[0] + k * p1[1], p1[1] - k * p1[0])
            self.C(cx + rx * c1[0], cy + ry * c1[1], cx + rx * c2[0], cy + ry * c2[1],
                   cx + rx * p1[0], cy + ry * p1[1])
            t = t2
        self.cur = (x2, y2)

    def circle(self, cx, cy, r):
        return self.arc(cx, cy, r, r, 0, 360).Z()

    def ellipse(self, cx, cy, rx, ry):
        return self.arc(cx, cy, rx, ry, 0, 360).Z()

    def rrect(self, x, y, w, h, r):
        r = min(r, w / 2.0, h / 2.0)
        if r <= 0:
            return self.M(x, y).L(x + w, y).L(x + w, y + h).L(x, y + h).Z()
        self.M(x + r, y).L(x + w - r, y)
        self.arc(x + w - r, y + r, r, r, -90, 0, join=True)
        self.L(x + w, y + h - r)
        self.arc(x + w - r, y + h - r, r, r, 0, 90, join=True)
        self.L(x + r, y + h)
        self.arc(x + r, y + h - r, r, r, 90, 180, join=True)
        self.L(x, y + r)
        self.arc(x + r, y + r, r, r, 180, 270, join=True)
        return self.Z()

    def poly(self, *pts, close=False):
        self.M(pts[0], pts[1])
        for i in range(2, len(pts), 2):
            self.L(pts[i], pts[i + 1])
        if close:
            self.Z()
        return self

    def transform(self, fn):
        out = []
        for cmd, coords in self.cmds:
            c = []
            for i in range(0, len(coords), 2):
                c.extend(fn(coords[i], coords[i + 1]))
            out.append((cmd, c))
        self.cmds = out
        return self


class Icon:
    def __init__(self, number, name):
        self.number = number
        self.name = name
        self.subs = []

    def sub(self, fill=0, stroke=True):
        s = Sub(fill, stroke)
        self.subs.append(s)
        return s

    # Shorthands: stroked path data, a solid dot, tinted and solid shapes with outline.
    def s(self, *datas):
        for d in datas:
            self.sub().svg(d)
        return self

    def dot(self, cx, cy, r=1.25):
        self.sub(2, False).circle(cx, cy, r)
        return self

    def transform(self, fn, first=0):
        for sub in self.subs[first:]:
            sub.transform(fn)
        return self


ICONS = {}


def icon(number, name):
    def wrap(fn):
        ic = Icon(number, name)
        fn(ic)
        ICONS[number] = ic
        return fn

    return wrap


def rotate_about(angle_deg, cx=12.0, cy=12.0):
    a = math.radians(angle_deg)
    c, s = math.cos(a), math.sin(a)
    return lambda x, y: (cx + c * (x - cx) - s * (y - cy), cy + s * (x - cx) + c * (y - cy))


# A stroke font for badges and letters: cap height 10, each glyph (width, path data) with its
# left edge at x 0 and its top at y 0.
def glyph_arc(cx, cy, rx, ry, a0, a1):
    return ("arc", cx, cy, rx, ry, a0, a1)


FONT = {
    "A": (7.0, ["M0 10 L3.5 0 L7 10", "M1.3 6.6 H5.7"]),
    "B": (6.2, ["M0 5 H3.4 A2.5 2.5 0 0 1 3.4 10 H0 V0 H3 A2.5 2.5 0 0 1 3 5"]),
    "C": (6.4, [glyph_arc(3.7, 5, 3.7, 5, -40, -320)]),
    "E": (5.4, ["M5.4 0 H0 V10 H5.4", "M0 5 H4.6"]),
    "G": (7.0, [glyph_arc(3.7, 5, 3.7, 5, -40, -360), "M7.4 5 V5.6", "M7.4 5 H4.2"]),
    "H": (6.4, ["M0 0 V10", "M6.4 0 V10", "M0 5 H6.4"]),
    "J": (5.0, ["M5 0 V7.2", glyph_arc(2.5, 7.3, 2.5, 2.7, 0, 180)]),
    "K": (6.2, ["M0 0 V10", "M6.2 0 L0 6.4", "M2.3 4.2 L6.2 10"]),
    "O": (7.2, [glyph_arc(3.6, 5, 3.6, 5, 0, 360)]),
    "P": (6.0, ["M0 10 V0 H3.4 A2.6 2.6 0 0 1 3.4 5.2 H0"]),
    "R": (6.2, ["M0 10 V0 H3.4 A2.6 2.6 0 0 1 3.4 5.2 H0", "M3.4 5.2 L6.2 10"]),
    "S": (6.0, ["M5.7 1.6 C5.1 0.5 4.1 0 3 0 C1.3 0 0.2 1 0.2 2.6 C0.2 4.3 1.6 4.7 3 5 "
                "C4.6 5.3 6 5.8 6 7.5 C6 9 4.8 10 3 10 C1.7 10 0.6 9.4 0 8.3"]),
    "T": (6.4, ["M0 0 H6.4", "M3.2 0 V10"]),
    "W": (9.0, ["M0 0 L2.2 10 L4.5 2.6 L6.8 10 L9 0"]),
    "X": (6.4, ["M0 0 L6.4 10", "M6.4 0 L0 10"]),
    "Y": (6.4, ["M0 0 L3.2 5.2 L6.4 0", "M3.2 5.2 V10"]),
    "1": (3.4, ["M0 2 L3 0 V10"]),
    "2": (6.0, ["M0.3 2.2 C0.8 0.8 1.8 0 3 0 C4.8 0 6 1.2 6 2.8 C6 4.8 4 6.2 0 10 H6"]),
    "3": (6.0, ["M0.2 1.5 C0.8 0.5 1.8 0 3 0 C4.6 0 5.7 1 5.7 2.5 C5.7 4 4.4 4.8 2.6 4.8 "
                "C4.6 4.8 6 5.6 6 7.4 C6 9 4.7 10 3 10 C1.7 10 0.6 9.4 0 8.4"]),
    "+": (4.4, ["M2.2 2.8 V7.2", "M0 5 H4.4"]),
    "#": (6.4, ["M2.4 0.6 L1.6 9.4", "M5.2 0.6 L4.4 9.4", "M0.4 3.4 H6.4", "M0 6.6 H6"]),
}


def text(ic, letters, height, cx=12.0, cy=12.0, gap=1.6, fill=0):
    """Adds `letters` in the stroke font, cap height `height`, centred on (cx, cy)."""
    k = height / 10.0
    widths = [FONT[ch][0] for ch in letters]
    total = sum(widths) * k + gap * k * (len(letters) - 1)
    x = cx - total / 2.0
    top = cy - height / 2.0
    for ch, w in zip(letters, widths):
        first = len(ic.subs)
        for part in FONT[ch][1]:
            sub = ic.sub(fill)
            if isinstance(part, tuple):
                _, gx, gy, rx, ry, a0, a1 = part
                sub.arc(gx, gy, rx, ry, a0, a1)
                if abs(abs(a1 - a0) - 360) < 1e-9:
                    sub.Z()
            else:
                sub.svg(part)
        ox = x
        ic.transform(lambda px, py, ox=ox: (ox + px * k, top + py * k), first)
        x += (w + gap) * k
    return ic


# Shared outlines.
def file_outline(ic, x=5.0, y=2.5, w=14.0, h=19.0, fold=5.0, r=2.0):
    ic.sub().svg(f"M{x + w - fold} {y} H{x + r} A{r} {r} 0 0 0 {x} {y + r} V{y + h - r} "
                 f"A{r} {r} 0 0 0 {x + r} {y + h} H{x + w - r} A{r} {r} 0 0 0 {x + w} {y + h - r} "
                 f"V{y + fold} Z")
    ic.sub().svg(f"M{x + w - fold} {y} V{y + fold} H{x + w}")
    return ic


def folder_outline(ic, x=3.0, y=4.5, w=18.0, h=15.0, fill=0):
    r = 1.5
    tab = w * 0.34
    ic.sub(fill).svg(f"M{x} {y + r} A{r} {r} 0 0 1 {x + r} {y} H{x + tab} L{x + tab + 2} {y + 2.5} "
                     f"H{x + w - r} A{r} {r} 0 0 1 {x + w} {y + 2.5 + r} V{y + h - r} "
                     f"A{r} {r} 0 0 1 {x + w - r} {y + h} H{x + r} A{r} {r} 0 0 1 {x} {y + h - r} Z")
    return ic


def box(ic, fill=0, x=3.0, y=4.0, w=18.0, h=16.0, r=2.0):
    ic.sub(fill).rrect(x, y, w, h, r)
    return ic


def speaker(ic):
    ic.s("M3.5 9.5 H7 L12 5 V19 L7 14.5 H3.5 Z")
    return ic


def tray(ic):
    ic.s("M4 14.5 V18.5 A1.5 1.5 0 0 0 5.5 20 H18.5 A1.5 1.5 0 0 0 20 18.5 V14.5")
    return ic


def padlock_body(ic):
    box(ic, 0, 4.5, 10.5, 15, 10.5, 2)
    return ic


def node_line(ic, y=17.0):
    ic.sub().circle(12, y, 2.6)
    ic.s(f"M2.5 {y} H9.4", f"M14.6 {y} H21.5")
    return ic


def cloud(ic, x, y, w):
    """A cloud whose box starts at (x, y) and is `w` wide (about 0.62 w high)."""
    k = w / 20.0
    sub = ic.sub().svg("M6 18 H16.5 A3.6 3.6 0 0 0 17 10.85 A5.6 5.6 0 0 0 6.2 9.3 "
                       "A4.4 4.4 0 0 0 6 18 Z")
    sub.transform(lambda px, py: (x + (px - 1.6) * k, y + (py - 5.6) * k))
    return ic


# --- The icons, by number -------------------------------------------------------------------

@icon(0, "circle with an exclamation mark")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.s("M12 7.5 V12.5")
    ic.dot(12, 16.2)


@icon(1, "angle brackets")
def _(ic):
    ic.s("M8.5 6.5 L3 12 L8.5 17.5", "M15.5 6.5 L21 12 L15.5 17.5")


@icon(2, "swap arrows")
def _(ic):
    ic.s("M4 8.5 H19.5", "M16 5 L19.5 8.5 L16 12", "M20 15.5 H4.5", "M8 12 L4.5 15.5 L8 19")


@icon(3, "award rosette")
def _(ic):
    ic.sub().circle(12, 9, 6)
    ic.s("M8.6 13.9 L7.2 21 L12 18.6 L16.8 21 L15.4 13.9")


@icon(4, "bold B")
def _(ic):
    ic.s("M7 12 H13.5 A4 4 0 0 1 13.5 20 H7 V4 H12.5 A4 4 0 0 1 12.5 12")


@icon(5, "filled bookmark")
def _(ic):
    ic.sub(2).svg("M6 5 A2 2 0 0 1 8 3 H16 A2 2 0 0 1 18 5 V21 L12 16.5 L6 21 Z")


@icon(6, "curly braces")
def _(ic):
    ic.s("M8.5 3.5 C6.5 3.5 6.5 4.8 6.5 6.5 V9 C6.5 10.8 5.6 12 3.5 12 C5.6 12 6.5 13.2 6.5 15 "
         "V17.5 C6.5 19.2 6.5 20.5 8.5 20.5",
         "M15.5 3.5 C17.5 3.5 17.5 4.8 17.5 6.5 V9 C17.5 10.8 18.4 12 20.5 12 C18.4 12 17.5 13.2 "
         "17.5 15 V17.5 C17.5 19.2 17.5 20.5 15.5 20.5")


@icon(7, "square brackets")
def _(ic):
    ic.s("M8.5 3.5 H5 V20.5 H8.5", "M15.5 3.5 H19 V20.5 H15.5")


@icon(8, "calendar")
def _(ic):
    box(ic, 0, 3, 5, 18, 16, 2)
    ic.s("M3 10 H21", "M8 2.5 V6.5", "M16 2.5 V6.5")
    for x in (7.5, 12, 16.5):
        ic.dot(x, 13.8, 1.1)
    for x in (7.5, 12):
        ic.dot(x, 17.2, 1.1)


@icon(9, "input box")
def _(ic):
    box(ic, 0, 2, 6, 20, 12, 2)
    ic.s("M6 9 V15", "M9.5 10.5 H17.5", "M9.5 13.5 H14.5")


@icon(10, "window with a title bar")
def _(ic):
    box(ic)
    ic.s("M3 9 H21")


@icon(11, "check mark")
def _(ic):
    ic.s("M4.5 12.5 L9.5 17.5 L19.5 6.5")


@icon(12, "chevron right")
def _(ic):
    ic.s("M9 5 L16 12 L9 19")


@icon(13, "chevrons up and down")
def _(ic):
    ic.s("M7 9 L12 4 L17 9", "M7 15 L12 20 L17 15")


@icon(14, "double chevron left")
def _(ic):
    ic.s("M11.5 6 L5.5 12 L11.5 18", "M18.5 6 L12.5 12 L18.5 18")


@icon(15, "double chevron right")
def _(ic):
    ic.s("M12.5 6 L18.5 12 L12.5 18", "M5.5 6 L11.5 12 L5.5 18")


@icon(16, "clear list")
def _(ic):
    ic.s("M4 6 H20", "M4 12 H13", "M4 18 H10", "M15 14 L20 19", "M20 14 L15 19")


@icon(17, "cross")
def _(ic):
    ic.s("M6 6 L18 18", "M18 6 L6 18")


@icon(18, "cloud")
def _(ic):
    cloud(ic, 2, 5.2, 20)


@icon(19, "code tag in a box")
def _(ic):
    box(ic, 1, 3, 3, 18, 18, 3)
    ic.s("M9.5 9 L7 12 L9.5 15", "M14.5 9 L17 12 L14.5 15", "M13 8 L11 16")


@icon(20, "code tag")
def _(ic):
    ic.s("M8 7 L3 12 L8 17", "M16 7 L21 12 L16 17", "M14 4 L10 20")


@icon(21, "steaming cup")
def _(ic):
    ic.s("M4.5 10.5 H16 V15 A4.5 4.5 0 0 1 11.5 19.5 H9 A4.5 4.5 0 0 1 4.5 15 Z",
         "M16 11.5 H17.5 A2.5 2.5 0 0 1 17.5 16.5 H16",
         "M8.5 3 C7.5 4.5 9.5 5.5 8.5 7", "M12.5 3 C11.5 4.5 13.5 5.5 12.5 7")


@icon(22, "collapse: box with a minus under a bar")
def _(ic):
    ic.s("M6 3.5 H18")
    box(ic, 1, 4, 7, 16, 14, 2)
    ic.s("M8.5 14 H15.5")


@icon(23, "chevron down above a line")
def _(ic):
    ic.s("M6 7 L12 13 L18 7", "M5 19 H19")


@icon(24, "to start")
def _(ic):
    ic.s("M6 5 V19", "M17 6 L11 12 L17 18")


@icon(25, "to end")
def _(ic):
    ic.s("M7 6 L13 12 L7 18", "M18 5 V19")


@icon(26, "chevron up below a bar")
def _(ic):
    ic.s("M5 5 H19", "M6 17 L12 11 L18 17")


@icon(27, "commit")
def _(ic):
    node_line(ic, 12)


@icon(28, "compare halves")
def _(ic):
    box(ic)
    ic.s("M12 4 V20", "M5.5 12 H9.5", "M14.5 12 H18.5", "M16.5 10 V14")


@icon(29, "containers on a boat")
def _(ic):
    ic.s("M2.5 13 H21.5 C20.8 17.4 17.2 20 12.5 20 H9 C5.6 20 3.4 17.3 2.5 13 Z")
    for x, y in ((5, 8.5), (9.5, 8.5), (14, 8.5), (9.5, 4)):
        ic.sub().rrect(x, y, 3.6, 3.6, 0.6)


@icon(30, "contrast")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.sub(2, False).svg("M12 3 A9 9 0 0 1 12 21 Z")


@icon(31, "copy")
def _(ic):
    ic.sub().rrect(8.5, 8.5, 12.5, 12.5, 2)
    ic.s("M15.5 8.5 V5 A2 2 0 0 0 13.5 3 H5 A2 2 0 0 0 3 5 V13.5 A2 2 0 0 0 5 15.5 H8.5")


@icon(32, "processor chip")
def _(ic):
    ic.sub().rrect(6, 6, 12, 12, 2)
    ic.sub().rrect(9.5, 9.5, 5, 5, 0.5)
    ic.s("M9.5 2.5 V6", "M14.5 2.5 V6", "M9.5 18 V21.5", "M14.5 18 V21.5",
         "M2.5 9.5 H6", "M2.5 14.5 H6", "M18 9.5 H21.5", "M18 14.5 H21.5")


@icon(33, "cube")
def _(ic):
    ic.s("M12 2.5 L20.5 7 V17 L12 21.5 L3.5 17 V7 Z", "M3.5 7 L12 11.5 L20.5 7", "M12 11.5 V21.5")


@icon(34, "database")
def _(ic):
    ic.sub().ellipse(12, 6, 8, 3)
    ic.s("M4 6 V18 A8 3 0 0 0 20 18 V6", "M4 12 A8 3 0 0 0 20 12")


@icon(35, "run list")
def _(ic):
    ic.s("M3 5.5 H14", "M3 11 H10.5", "M3 16.5 H8.5")
    ic.sub(1).svg("M13.5 10.5 L21 15.5 L13.5 20.5 Z")


@icon(36, "hierarchy")
def _(ic):
    ic.sub().rrect(9, 3, 6, 5, 1)
    ic.sub().rrect(3, 16, 6, 5, 1)
    ic.sub().rrect(15, 16, 6, 5, 1)
    ic.s("M12 8 V12", "M6 12 H18", "M6 12 V16", "M18 12 V16")


@icon(37, "card with text lines")
def _(ic):
    box(ic, 1, 3, 5, 18, 14, 2.5)
    ic.s("M7 10 H17", "M7 14 H13")


@icon(38, "centred lines")
def _(ic):
    ic.s("M4 6.5 H20", "M7.5 12 H16.5", "M5.5 17.5 H18.5")


@icon(39, "download")
def _(ic):
    ic.s("M12 3 V15", "M7 10 L12 15 L17 10", "M5 20 H19")


@icon(40, "expand: box with a plus under a bar")
def _(ic):
    ic.s("M6 3.5 H18")
    box(ic, 1, 4, 7, 16, 14, 2)
    ic.s("M8.5 14 H15.5", "M12 10.5 V17.5")


@icon(41, "expand arrows")
def _(ic):
    ic.s("M14 4 H20 V10", "M20 4 L13.5 10.5", "M10 20 H4 V14", "M4 20 L10.5 13.5")


@icon(42, "open externally")
def _(ic):
    ic.s("M19 13.5 V18 A2 2 0 0 1 17 20 H6 A2 2 0 0 1 4 18 V7 A2 2 0 0 1 6 5 H10.5",
         "M15 3.5 H20.5 V9", "M20.5 3.5 L11.5 12.5")


@icon(43, "eye")
def _(ic):
    ic.s("M2 12 C4.8 7.2 8.2 5 12 5 C15.8 5 19.2 7.2 22 12 C19.2 16.8 15.8 19 12 19 "
         "C8.2 19 4.8 16.8 2 12 Z")
    ic.sub().circle(12, 12, 3)


@icon(44, "file with dots")
def _(ic):
    file_outline(ic)
    for y in (12.5, 16.5):
        for x in (9, 12, 15):
            ic.dot(x, y, 1.05)


@icon(45, "file with an arrow")
def _(ic):
    file_outline(ic)
    ic.s("M8.5 15 H15", "M12.5 12.5 L15 15 L12.5 17.5")


@icon(46, "new file")
def _(ic):
    file_outline(ic)
    ic.s("M12 11.5 V17.5", "M9 14.5 H15")


@icon(47, "file with text lines")
def _(ic):
    file_outline(ic)
    ic.s("M8.5 12.5 H15.5", "M8.5 16.5 H13.5")


@icon(48, "file")
def _(ic):
    file_outline(ic)


@icon(49, "two files")
def _(ic):
    ic.s("M4 7 V19 A2.5 2.5 0 0 0 6.5 21.5 H15")
    file_outline(ic, 7.5, 2.5, 12.5, 16, 4.5, 2)


@icon(50, "funnel")
def _(ic):
    ic.s("M3 4 H21 L14 12.5 V19 L10 21 V12.5 Z")


@icon(51, "frame with a filled rectangle")
def _(ic):
    box(ic)
    ic.sub(2, False).rrect(7, 8, 10, 8, 1)


@icon(52, "open folder")
def _(ic):
    ic.s("M3.5 18.5 V6 A1.5 1.5 0 0 1 5 4.5 H9 L11 7 H17 A1.5 1.5 0 0 1 18.5 8.5 V10.5",
         "M3.5 18.5 L6.6 11.6 A1.8 1.8 0 0 1 8.2 10.5 H20.4 A1 1 0 0 1 21.3 11.9 L18.6 18 "
         "A1.8 1.8 0 0 1 17 19 H4 Z")


@icon(53, "new folder")
def _(ic):
    folder_outline(ic)
    ic.s("M12 10 V16", "M9 13 H15")


@icon(54, "folder")
def _(ic):
    folder_outline(ic)


@icon(55, "two folders")
def _(ic):
    ic.s("M3 8 V18.5 A1.5 1.5 0 0 0 4.5 20 H17")
    folder_outline(ic, 6.5, 3.5, 15, 13)


@icon(56, "letter A")
def _(ic):
    text(ic, "A", 15)


@icon(57, "left-aligned lines")
def _(ic):
    ic.s("M4 5 H20", "M4 10 H16.5", "M4 15 H13", "M4 20 H9.5")


@icon(58, "gear")
def _(ic):
    teeth = 8
    outer, inner = 9.5, 7.2
    sub = ic.sub()
    pts = []
    for i in range(teeth):
        base = 360.0 / teeth * i - 90
        for a, r in ((base - 11, outer), (base + 11, outer), (base + 17, inner),
                     (base + 360.0 / teeth - 17, inner)):
            pts.append((12 + r * math.cos(math.radians(a)), 12 + r * math.sin(math.radians(a))))
    sub.M(*pts[0])
    for p in pts[1:]:
        sub.L(*p)
    sub.Z()
    ic.sub().circle(12, 12, 3)


@icon(59, "branch")
def _(ic):
    ic.sub().circle(6.5, 5.5, 2.3)
    ic.sub().circle(6.5, 18.5, 2.3)
    ic.sub().circle(17.5, 7, 2.3)
    ic.s("M6.5 7.8 V16.2", "M17.5 9.3 C17.5 14 9 12.4 7.4 16.4")


@icon(60, "remote: cloud over a node")
def _(ic):
    cloud(ic, 5.5, 2.5, 13)
    node_line(ic, 18)


@icon(61, "pull")
def _(ic):
    ic.s("M12 2.5 V10", "M8.5 6.5 L12 10 L15.5 6.5")
    node_line(ic)


@icon(62, "push")
def _(ic):
    ic.s("M12 11 V3", "M8.5 6.5 L12 3 L15.5 6.5")
    node_line(ic)


@icon(63, "globe")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.sub().ellipse(12, 12, 4, 9)
    ic.s("M3 12 H21")


@icon(64, "hash")
def _(ic):
    ic.s("M9.8 3.5 L8 20.5", "M16 3.5 L14.2 20.5", "M4.5 8.8 H20", "M4 15.2 H19.5")


@icon(65, "H1")
def _(ic):
    text(ic, "H1", 12, gap=2.2)


@icon(66, "H2")
def _(ic):
    text(ic, "H2", 12, gap=2.2)


@icon(67, "H3")
def _(ic):
    text(ic, "H3", 12, gap=2.2)


@icon(68, "highlighter")
def _(ic):
    ic.s("M14.5 3.5 L20.5 9.5 L12.5 17.5 L6.5 11.5 Z", "M6.5 11.5 L4.5 16 L8 19.5 L12.5 17.5",
         "M3 21.5 H21")


@icon(69, "history")
def _(ic):
    ic.s("M3.2 12 A8.8 8.8 0 1 0 5.8 5.8", "M3.5 3.5 V7.5 H7.5", "M12 7.5 V12 L15 14")


@icon(70, "file struck through")
def _(ic):
    file_outline(ic)
    ic.s("M3 3 L21 21")


@icon(71, "picture")
def _(ic):
    box(ic)
    ic.sub().circle(8.5, 9.5, 1.8)
    ic.s("M3.5 17 L9 12 L13 15.5 L16 13 L20.5 17")


@icon(72, "letter i")
def _(ic):
    ic.dot(12, 5.5, 1.5)
    ic.s("M9.5 10 H12 V19", "M9 19 H15")


@icon(73, "circle with i")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.s("M12 11 V16.5")
    ic.dot(12, 7.8)


@icon(74, "superscript")
def _(ic):
    ic.s("M4 8.5 L12 18", "M12 8.5 L4 18",
         "M15 5.6 C15.4 4.2 16.4 3.5 17.4 3.5 C18.6 3.5 19.5 4.3 19.5 5.5 C19.5 7.2 17.2 8.6 "
         "15 11 H20")


@icon(75, "italic I")
def _(ic):
    ic.s("M10 4 H18", "M6 20 H14", "M14 4 L10 20")


@icon(76, "checklist")
def _(ic):
    ic.s("M3.5 6 L5.5 8 L9 4.5", "M3.5 12.5 L5.5 14.5 L9 11")
    ic.sub().rrect(3.8, 17.2, 4.6, 4.6, 1)
    ic.s("M12 6.5 H20.5", "M12 13 H20.5", "M12 19.5 H20.5")


@icon(77, "key")
def _(ic):
    ic.sub().circle(7.5, 16.5, 4.5)
    ic.s("M10.7 13.3 L20 4", "M16.5 7.5 L19 10", "M14 10 L16 12")


@icon(78, "keyboard")
def _(ic):
    box(ic, 0, 2, 6, 20, 12, 2)
    for y in (9.5, 12.5):
        for x in (6, 9.3, 12.7, 16):
            ic.dot(x + (0 if y == 9.5 else 1.7), y, 0.95)
    ic.s("M8 15.5 H16")


@icon(79, "C badge")
def _(ic):
    text(ic, "C", 12)


@icon(80, "C++ badge")
def _(ic):
    text(ic, "C++", 9.5, gap=2.0)


@icon(81, "C# badge")
def _(ic):
    text(ic, "C#", 10.5, gap=1.4)


@icon(82, "ETS badge")
def _(ic):
    text(ic, "ETS", 9.5, gap=1.3)


@icon(83, "GO badge")
def _(ic):
    text(ic, "GO", 10.5)


@icon(84, "JS badge")
def _(ic):
    text(ic, "JS", 10.5)


@icon(85, "KT badge")
def _(ic):
    text(ic, "KT", 10.5)


@icon(86, "PY badge")
def _(ic):
    text(ic, "PY", 10.5)


@icon(87, "RB badge")
def _(ic):
    text(ic, "RB", 10.5)


@icon(88, "RS badge")
def _(ic):
    text(ic, "RS", 10.5)


@icon(89, "SW badge")
def _(ic):
    text(ic, "SW", 10.5, gap=1.2)


@icon(90, "TEX badge")
def _(ic):
    text(ic, "TEX", 9.5, gap=1.2)


@icon(91, "TS badge")
def _(ic):
    text(ic, "TS", 10.5)


@icon(92, "light bulb")
def _(ic):
    ic.s("M9 17.5 H15", "M10 20.5 H14",
         "M9 17.5 C9 14.5 6 13.2 6 9.2 A6 6 0 0 1 18 9.2 C18 13.2 15 14.5 15 17.5")


@icon(93, "chain link")
def _(ic):
    first = len(ic.subs)
    ic.sub().rrect(2.5, 9, 11, 6, 3)
    ic.sub().rrect(10.5, 9, 11, 6, 3)
    ic.transform(rotate_about(-45), first)


@icon(94, "numbered list")
def _(ic):
    ic.s("M10.5 6 H21", "M10.5 12 H21", "M10.5 18 H21")
    text(ic, "1", 5.5, 5, 6)
    text(ic, "2", 5.5, 5, 12)
    text(ic, "3", 5.5, 5, 18)


@icon(95, "outline tree")
def _(ic):
    ic.s("M3 5 H14", "M6 5 V18 H9", "M6 11.5 H9", "M12 11.5 H21", "M12 18 H21")


@icon(96, "bulleted list")
def _(ic):
    for y in (6, 12, 18):
        ic.dot(5, y, 1.4)
        ic.s(f"M9.5 {y} H20.5")


@icon(97, "crosshair")
def _(ic):
    ic.sub().circle(12, 12, 7)
    ic.s("M12 2 V6.5", "M12 17.5 V22", "M2 12 H6.5", "M17.5 12 H22")
    ic.dot(12, 12, 1.3)


@icon(98, "locked padlock")
def _(ic):
    padlock_body(ic)
    ic.s("M7.5 10.5 V7.5 A4.5 4.5 0 0 1 16.5 7.5 V10.5")
    ic.dot(12, 15, 1.4)
    ic.s("M12 15.5 V17.5")


@icon(99, "padlock")
def _(ic):
    padlock_body(ic)
    ic.s("M7.5 10.5 V7.5 A4.5 4.5 0 0 1 16.5 7.5 V10.5")


@icon(100, "Markdown badge")
def _(ic):
    box(ic, 0, 2, 5, 20, 14, 2.5)
    ic.s("M5.5 15.5 V8.5 L8.5 12 L11.5 8.5 V15.5", "M16.5 8.5 V15", "M14 12.5 L16.5 15 L19 12.5")


@icon(101, "horizontal line")
def _(ic):
    ic.s("M5 12 H19")


@icon(102, "grid")
def _(ic):
    for x in (3.5, 13.5):
        for y in (3.5, 13.5):
            ic.sub().rrect(x, y, 7, 7, 1.5)


@icon(103, "more")
def _(ic):
    for x in (5, 12, 19):
        ic.dot(x, 12, 1.7)


@icon(104, "music note")
def _(ic):
    ic.s("M9 18 V5.5 L20 3.5 V16")
    ic.sub(2).circle(6.5, 18, 2.5)
    ic.sub(2).circle(17.5, 16, 2.5)


@icon(105, "window with tabs")
def _(ic):
    box(ic)
    ic.s("M3 9 H21", "M10 4 V9", "M6.5 13 H17.5", "M6.5 16.5 H13")


@icon(106, "upload")
def _(ic):
    tray(ic)
    ic.s("M12 15.5 V3.5", "M7.5 8 L12 3.5 L16.5 8")


@icon(107, "box with a filled bar")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M3 9 V6 A2 2 0 0 1 5 4 H19 A2 2 0 0 1 21 6 V9 Z")


@icon(108, "panel right with an arrow")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M15 4 H19 A2 2 0 0 1 21 6 V18 A2 2 0 0 1 19 20 H15 Z")
    ic.s("M11.5 12 H6.5", "M9 9.5 L6.5 12 L9 14.5")


@icon(109, "panel right")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M15 4 H19 A2 2 0 0 1 21 6 V18 A2 2 0 0 1 19 20 H15 Z")


@icon(110, "pause")
def _(ic):
    ic.sub(2).rrect(6.5, 5, 3, 14, 0.8)
    ic.sub(2).rrect(14.5, 5, 3, 14, 0.8)


@icon(111, "pushpin")
def _(ic):
    ic.s("M8.5 3.5 H15.5", "M10 3.5 V9.5 L7 13.5 H17 L14 9.5 V3.5", "M12 13.5 V21")


@icon(112, "tilted pushpin")
def _(ic):
    ic.s("M8.5 3.5 H15.5", "M10 3.5 V9.5 L7 13.5 H17 L14 9.5 V3.5", "M12 13.5 V21")
    ic.transform(rotate_about(45, 12, 12.5))


@icon(113, "video")
def _(ic):
    box(ic, 1, 3, 4, 18, 16, 3)
    ic.sub(2).svg("M10 8.5 L15.5 12 L10 15.5 Z")


@icon(114, "play")
def _(ic):
    ic.sub(2).svg("M7 4.5 L19 12 L7 19.5 Z")


@icon(115, "plus")
def _(ic):
    ic.s("M12 5 V19", "M5 12 H19")


@icon(116, "prompt")
def _(ic):
    ic.s("M4 6.5 L9.5 12 L4 17.5", "M12 18 H20")


@icon(117, "quotation marks")
def _(ic):
    for x in (7, 16.5):
        ic.sub(2, False).circle(x, 9.5, 2.6)
        ic.s(f"M{x + 2.6} 9.5 C{x + 2.6} 13.5 {x + 1} 16 {x - 2} 17.5")


@icon(118, "reload")
def _(ic):
    ic.s("M20 12 A8 8 0 1 1 17.3 6", "M18.5 2.5 V6.5 H14.5")


@icon(119, "regular expression")
def _(ic):
    ic.s("M16 3 V13", "M11.7 5.5 L20.3 10.5", "M11.7 10.5 L20.3 5.5")
    ic.sub(2).rrect(4.5, 16, 3.5, 3.5, 0.4)


@icon(120, "repeat")
def _(ic):
    ic.s("M17 2.5 L20.5 6 L17 9.5", "M3.5 11 V9.5 A3.5 3.5 0 0 1 7 6 H20.5",
         "M7 21.5 L3.5 18 L7 14.5", "M20.5 13 V14.5 A3.5 3.5 0 0 1 17 18 H3.5")


@icon(121, "move to stack")
def _(ic):
    ic.sub().rrect(13, 3, 8, 7.5, 1.5)
    ic.sub().rrect(13, 13.5, 8, 7.5, 1.5)
    ic.s("M3 12 H10", "M7 8.5 L10.5 12 L7 15.5")


@icon(122, "arrow into a tray")
def _(ic):
    tray(ic)
    ic.s("M12 3.5 V15", "M7.5 10.5 L12 15 L16.5 10.5")


@icon(123, "return")
def _(ic):
    ic.s("M20 4.5 V11 A3 3 0 0 1 17 14 H4.5", "M9 9.5 L4.5 14 L9 18.5")


@icon(124, "undo")
def _(ic):
    ic.s("M9 14 L4 9 L9 4", "M4 9 H14.5 A5.5 5.5 0 0 1 14.5 20 H11")


@icon(125, "magnifier")
def _(ic):
    ic.sub().circle(10.5, 10.5, 6.5)
    ic.s("M15.5 15.5 L20.5 20.5")


@icon(126, "server rack")
def _(ic):
    ic.sub().rrect(3, 3.5, 18, 7.5, 2)
    ic.sub().rrect(3, 13, 18, 7.5, 2)
    ic.dot(7, 7.25, 1.1)
    ic.dot(7, 16.75, 1.1)
    ic.s("M11 7.25 H17", "M11 16.75 H17")


@icon(127, "sliders")
def _(ic):
    ic.s("M4 6 H20", "M4 12 H20", "M4 18 H20")
    ic.sub(2).circle(9, 6, 2.2)
    ic.sub(2).circle(15, 12, 2.2)
    ic.sub(2).circle(7.5, 18, 2.2)


@icon(128, "shrink arrows")
def _(ic):
    ic.s("M4 14 H10 V20", "M10 14 L3.5 20.5", "M20 10 H14 V4", "M14 10 L20.5 3.5")


@icon(129, "box with a bar at the left")
def _(ic):
    box(ic)
    ic.s("M9 4 V20")


@icon(130, "panel left")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M9 4 H5 A2 2 0 0 0 3 6 V18 A2 2 0 0 0 5 20 H9 Z")


@icon(131, "sigma")
def _(ic):
    ic.s("M18 6 V4 H6 L12.5 12 L6 20 H18 V18")


@icon(132, "sparkles")
def _(ic):
    ic.sub(1).svg("M10 4.5 Q11 11.5 17.5 13 Q11 14.5 10 21.5 Q9 14.5 2.5 13 Q9 11.5 10 4.5 Z")
    ic.sub(1).svg("M18 2.5 Q18.5 5 21 5.5 Q18.5 6 18 8.5 Q17.5 6 15 5.5 Q17.5 5 18 2.5 Z")


@icon(133, "panel bottom")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M3 12 H21 V18 A2 2 0 0 1 19 20 H5 A2 2 0 0 1 3 18 Z")


@icon(134, "panel right half")
def _(ic):
    box(ic)
    ic.sub(2, False).svg("M12 4 H19 A2 2 0 0 1 21 6 V18 A2 2 0 0 1 19 20 H12 Z")


@icon(135, "checked box")
def _(ic):
    box(ic, 1, 3.5, 3.5, 17, 17, 3)
    ic.s("M7.5 12.5 L10.5 15.5 L16.5 8.5")


@icon(136, "filled square")
def _(ic):
    ic.sub(2).rrect(5, 5, 14, 14, 2.5)


@icon(137, "strikethrough")
def _(ic):
    text(ic, "S", 15)
    ic.s("M4 12 H20")


@icon(138, "circle with a check")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.s("M8 12.5 L11 15.5 L16.5 9")


@icon(139, "selected option")
def _(ic):
    ic.sub().circle(12, 12, 9)
    ic.sub(2, False).circle(12, 12, 4)


@icon(140, "arrow up right")
def _(ic):
    ic.s("M6.5 17.5 L17 7", "M8 7 H17 V16")


@icon(141, "sync")
def _(ic):
    ic.s("M20 11 A8 8 0 0 0 5.8 6.6", "M5.5 2.5 V7 H10",
         "M4 13 A8 8 0 0 0 18.2 17.4", "M18.5 21.5 V17 H14")


@icon(142, "list with small dots")
def _(ic):
    for y in (5, 10, 15, 20):
        ic.dot(5.5, y, 1.0)
        ic.s(f"M9 {y} H19")


@icon(143, "table")
def _(ic):
    box(ic)
    ic.s("M3 9.5 H21", "M3 14.75 H21", "M9.5 9.5 V20", "M15 9.5 V20")


@icon(144, "tag")
def _(ic):
    ic.s("M3.5 5 A1.5 1.5 0 0 1 5 3.5 H11.5 L20.5 12.5 L12.5 20.5 L3.5 11.5 Z")
    ic.dot(8, 8, 1.5)


@icon(145, "terminal")
def _(ic):
    box(ic, 1, 2, 4, 20, 16, 3)
    ic.s("M6 9 L9.5 12 L6 15", "M11.5 15.5 H17")


@icon(146, "menu")
def _(ic):
    ic.s("M4 6 H20", "M4 12 H20", "M4 18 H20")


@icon(147, "trash")
def _(ic):
    ic.s("M3.5 6 H20.5", "M8.5 6 V4.5 A1.5 1.5 0 0 1 10 3 H14 A1.5 1.5 0 0 1 15.5 4.5 V6",
         "M5.5 6 L6.4 19.4 A1.8 1.8 0 0 0 8.2 21 H15.8 A1.8 1.8 0 0 0 17.6 19.4 L18.5 6",
         "M10 10.5 V16.5", "M14 10.5 V16.5")


@icon(148, "open padlock")
def _(ic):
    padlock_body(ic)
    ic.s("M7.5 10.5 V7.5 A4.5 4.5 0 0 1 16.3 6")


@icon(149, "speaker with waves")
def _(ic):
    speaker(ic)
    ic.s("M15.5 9 A4 4 0 0 1 15.5 15", "M18 6 A8 8 0 0 1 18 18")


@icon(150, "muted speaker")
def _(ic):
    speaker(ic)
    ic.s("M15.5 9.5 L20.5 14.5", "M20.5 9.5 L15.5 14.5")


@icon(151, "speaker")
def _(ic):
    speaker(ic)


@icon(152, "speaker with one wave")
def _(ic):
    speaker(ic)
    ic.s("M15.5 9 A4 4 0 0 1 15.5 15")


@icon(153, "warning triangle")
def _(ic):
    ic.sub(1).svg("M12 3.5 L21.5 20 H2.5 Z")
    ic.s("M12 9.5 V14")
    ic.dot(12, 17)


@icon(154, "square")
def _(ic):
    ic.sub().rrect(4, 4, 16, 16, 2)


@icon(155, "two squares")
def _(ic):
    ic.sub().rrect(4, 8, 12, 12, 2)
    ic.s("M8 8 V6 A2 2 0 0 1 10 4 H18 A2 2 0 0 1 20 6 V14 A2 2 0 0 1 18 16 H16")


@icon(156, "two folders joined")
def _(ic):
    folder_outline(ic, 2.5, 2.5, 9, 7.5)
    folder_outline(ic, 12.5, 14, 9, 7.5)
    ic.s("M6.5 10 V17.5 H12.5")


@icon(157, "archive file")
def _(ic):
    file_outline(ic)
    ic.s("M11 3 V4.5 H12.5", "M12.5 4.5 V6.5 H11", "M11 6.5 V8.5 H12.5")
    ic.sub().rrect(10, 10.5, 3.5, 5, 1)


# --- Output ----------------------------------------------------------------------------------

def fmt(v):
    v = round(v, 3)
    if v == 0:
        v = 0.0
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    if "." not in s:
        s += ".0"
    return s + "F"


def main():
    missing = [n for n in range(158) if n not in ICONS]
    if missing:
        raise SystemExit("icons missing: %s" % missing)
    runs, records, commands, coords = [], [], [], []
    for n in range(158):
        ic = ICONS[n]
        runs.append((len(records), len(ic.subs)))
        for sub in ic.subs:
            records.append((len(commands), len(sub.cmds), len(coords), sub.fill,
                            1 if sub.stroke else 0))
            for cmd, c in sub.cmds:
                commands.append(cmd)
                coords.extend(c)
    if len(coords) > 65535 or len(commands) > 65535:
        raise SystemExit("table too large for 16-bit indices")
    out = sys.stdout
    out.write("// Generated by quorv-app/tools/icons/make_icon_table.py; edit the generator, not this\n")
    out.write("// file.\n// clang-format off\n\n")
    out.write('#include "quorv-app/view/icon_table.h"\n\nnamespace quorv::app {\n\nnamespace {\n\n')
    out.write("constexpr std::array<IconRun, %d> k_runs{{\n" % len(runs))
    for n, (first, count) in enumerate(runs):
        out.write("    {%d, %d}, // %d %s\n" % (first, count, n, ICONS[n].name))
    out.write("}};\n\n")
    out.write("constexpr std::array<IconSubPath, %d> k_sub_paths{{\n" % len(records))
    for r in records:
        out.write("    {%d, %d, %d, %d, %d},\n" % r)
    out.write("}};\n\n")
    out.write("constexpr std::array<std::uint8_t, %d> k_commands{\n" % len(commands))
    for i in range(0, len(commands), 32):
        out.write("    " + ", ".join(str(c) for c in commands[i:i + 32]) + ",\n")
    out.write("};\n\n")
    out.write("constexpr std::array<float, %d> k_coordinates{\n" % len(coords))
    for i in range(0, len(coords), 10):
        out.write("    " + ", ".join(fmt(c) for c in coords[i:i + 10]) + ",\n")
    out.write("};\n\n} // namespace\n\n")
    out.write("IconTable icon_table()\n{\n    return {k_runs, k_sub_paths, k_commands, k_coordinates};\n}\n\n")
    out.write("} // namespace quorv::app\n")
    sys.stderr.write("%d sub-paths, %d commands, %d coordinates\n"
                     % (len(records), len(commands), len(coords)))


if __name__ == "__main__":
    main()
