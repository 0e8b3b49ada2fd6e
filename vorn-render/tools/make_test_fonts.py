#!/usr/bin/python3
"""Builds the small fonts under vorn-render/testdata/fonts that no package ships: a variable
font, punctuation with known ink sides, a regular/semibold/bold family, name tables in several
languages, a COLR font, an sbix font and a CBDT font with uncompressed strikes. Run with the
Debian fonttools module:
    /usr/bin/python3 vorn-render/tools/make_test_fonts.py
"""

import io
import os
import struct
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._n_a_m_e import NameRecord

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testdata", "fonts")
UPEM = 1000


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(path, family, style, glyphs, cmap, advances, weight=400, italic=False, names=None,
          fixed_pitch=False, width_class=5, post_name=None):
    order = [".notdef"] + [g for g in glyphs if g != ".notdef"]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    all_glyphs = {".notdef": box(50, 0, 450, 700)}
    all_glyphs.update(glyphs)
    fb.setupGlyf(all_glyphs)
    metrics = {}
    for name in order:
        glyph = all_glyphs[name]
        lsb = glyph.xMin if hasattr(glyph, "xMin") and glyph.numberOfContours else 0
        metrics[name] = (advances.get(name, 500), lsb)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = post_name or (family.replace(" ", "") + "-" + style.replace(" ", ""))
    fb.setupNameTable({"familyName": family, "styleName": style, "psName": ps})
    selection = 0x01 if italic else (0x40 if style == "Regular" else 0)
    if weight >= 700 and not italic:
        selection = 0x20
    fb.setupOS2(usWeightClass=weight, usWidthClass=width_class, fsSelection=selection,
                sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.font["head"].macStyle = (1 if weight >= 700 and not italic else 0) | (2 if italic else 0)
    fb.setupPost(isFixedPitch=1 if fixed_pitch else 0, italicAngle=-12 if italic else 0)
    if names:
        for (platform, encoding, language, name_id, text) in names:
            fb.font["name"].setName(text, name_id, platform, encoding, language)
    fb.save(path)
    return fb


def latin_glyphs(weight_extra=0):
    glyphs = {"space": empty()}
    cmap = {0x20: "space"}
    advances = {"space": 300}
    for ch in "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz":
        name = "g%04X" % ord(ch)
        glyphs[name] = box(50, 0, 450 + weight_extra, 700)
        cmap[ord(ch)] = name
        advances[name] = 500 + weight_extra
    return glyphs, cmap, advances


def make_family():
    for style, weight, extra, suffix in (("Regular", 400, 0, "Regular"),
                                         ("SemiBold", 600, 40, "SemiBold"),
                                         ("Bold", 700, 80, "Bold")):
        glyphs, cmap, advances = latin_glyphs(extra)
        build(os.path.join(OUT, "family", "TestSib-%s.ttf" % suffix), "Test Sib", style, glyphs,
              cmap, advances, weight=weight)
    glyphs, cmap, advances = latin_glyphs()
    build(os.path.join(OUT, "lonely", "TestLone-Regular.ttf"), "Test Lone", "Regular", glyphs, cmap,
          advances)


def make_punct():
    glyphs, cmap, advances = latin_glyphs()
    # Ink on the left (closing marks, full stop) and on the right (opening brackets).
    for cp, side in ((0x3002, "left"), (0x300D, "left"), (0x300C, "right"), (0x3008, "right"),
                     (0x3001, "left"), (0x201C, "right"), (0x201D, "left"), (0x2014, "mid")):
        name = "u%04X" % cp
        if side == "left":
            glyphs[name] = box(80, 0, 400, 300)
        elif side == "right":
            glyphs[name] = box(600, 0, 920, 700)
        else:
            glyphs[name] = box(0, 300, 1000, 360)
        cmap[cp] = name
        advances[name] = 1000
    for cp in (0x4E2D, 0x6587):
        name = "u%04X" % cp
        glyphs[name] = box(100, -50, 900, 750)
        cmap[cp] = name
        advances[name] = 1000
    build(os.path.join(OUT, "TestPunct-Regular.ttf"), "Test Punct", "Regular", glyphs, cmap,
          advances)


def make_names():
    glyphs, cmap, advances = latin_glyphs()
    names = [
        (3, 1, 0x040C, 16, "Famille Test"),
        (1, 0, 0, 16, "Mac English Family"),
        (3, 1, 0x0409, 16, "US Family"),
        (3, 1, 0x040C, 17, "Normale"),
        (1, 0, 0, 17, "Mac Style"),
        (3, 1, 0x040C, 18, "Seulement"),
    ]
    build(os.path.join(OUT, "TestNames-Regular.ttf"), "Test Names", "Regular", glyphs, cmap,
          advances, names=names)


def make_variable():
    from fontTools.designspaceLib import AxisDescriptor
    from fontTools.varLib import instancer  # noqa: F401  (checks the module is there)
    for file_name, lo, hi, family in (("TestVar-VF.ttf", 100, 900, "Test Var"),
                                      ("TestVarNarrow-VF.ttf", 100, 500, "Test Var Narrow")):
        glyphs, cmap, advances = latin_glyphs()
        fb = build(os.path.join(OUT, file_name), family, "Regular", glyphs, cmap, advances)
        font = fb.font
        axes = [("wght", lo, 400, hi, "Weight"), ("opsz", 8, 12, 72, "Optical size")]
        fb.setupFvar(axes, [
            dict(location=dict(wght=400, opsz=12), stylename="Regular",
                 postscriptfontname=family.replace(" ", "") + "-Regular"),
            dict(location=dict(wght=min(700, hi), opsz=12), stylename="Bold",
                 postscriptfontname=family.replace(" ", "") + "-Bold"),
        ])
        # Advances grow with weight, so a test can see where on the axis a face was opened.
        from fontTools.ttLib.tables import otTables
        from fontTools.varLib import builder as varbuilder
        from fontTools.varLib.varStore import OnlineVarStoreBuilder
        fvar_axes = [a.axisTag for a in font["fvar"].axes]
        store_builder = OnlineVarStoreBuilder(fvar_axes)
        store_builder.setSupports([{"wght": (0, 1, 1)}, {"wght": (-1, -1, 0)}])
        mapping = {}
        for name in font.getGlyphOrder():
            base = font["hmtx"][name][0]
            if name in ("space", ".notdef"):
                deltas = [0, 0]
            else:
                deltas = [round(500 * (hi - 400) / 1000), -round(500 * 300 / 1000)]
            mapping[name] = store_builder.storeDeltas(deltas)
            _ = base
        store = store_builder.finish()
        hvar = newTable("HVAR")
        hvar.table = otTables.HVAR()
        hvar.table.Version = 0x00010000
        index_map = {}
        optimized = store.optimize()
        for name, var_index in mapping.items():
            index_map[name] = optimized[var_index]
        hvar.table.VarStore = store
        hvar.table.AdvWidthMap = varbuilder.buildVarIdxMap(
            [index_map[g] for g in font.getGlyphOrder()], font.getGlyphOrder())
        hvar.table.LsbMap = None
        hvar.table.RsbMap = None
        font["HVAR"] = hvar
        _ = AxisDescriptor
        font.save(os.path.join(OUT, file_name))


def make_colr():
    glyphs = {"space": empty(), "heart": box(100, 0, 900, 800), "layer1": box(100, 0, 500, 800),
              "layer2": box(500, 0, 900, 800)}
    cmap = {0x20: "space", 0x2764: "heart"}
    advances = {"space": 300, "heart": 1000, "layer1": 1000, "layer2": 1000}
    fb = build(os.path.join(OUT, "TestColr-Regular.ttf"), "Test Colr", "Regular", glyphs, cmap,
               advances)
    fb.setupCOLR({"heart": [("layer1", 0), ("layer2", 1)]})
    fb.setupCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
    fb.save(os.path.join(OUT, "TestColr-Regular.ttf"))


def png_2x2():
    raw = b"".join(b"\x00" + b"\xff\x00\x00\xff" * 2 for _ in range(2))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    header = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def make_sbix():
    from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
    from fontTools.ttLib.tables.sbixStrike import Strike
    glyphs = {"space": empty(), "smile": empty()}
    cmap = {0x20: "space", 0x1F600: "smile"}
    advances = {"space": 300, "smile": 1000}
    fb = build(os.path.join(OUT, "TestSbix-Regular.ttf"), "Test Sbix", "Regular", glyphs, cmap,
               advances)
    font = fb.font
    sbix = newTable("sbix")
    sbix.version = 1
    sbix.flags = 1
    sbix.strikes = {}
    strike = Strike(ppem=20, resolution=72)
    for name in font.getGlyphOrder():
        if name == "smile":
            strike.glyphs[name] = SbixGlyph(glyphName=name, graphicType="png ",
                                            imageData=png_2x2())
        else:
            strike.glyphs[name] = SbixGlyph(glyphName=name)
    sbix.strikes[20] = strike
    font["sbix"] = sbix
    font.save(os.path.join(OUT, "TestSbix-Regular.ttf"))


def make_cbdt():
    """Two 20 ppem strikes of raw pixels (image format 1, small metrics): a 32-bit strike with a
    2 x 2 premultiplied BGRA glyph at U+E000 and an 8-bit grey strike with a glyph at U+E001.
    Code points in the private use area keep the emoji fallback
    out of the way."""
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    glyphs = {"space": empty(), "bgra": box(100, 0, 900, 800), "grey": box(100, 0, 900, 800)}
    cmap = {0x20: "space", 0xE000: "bgra", 0xE001: "grey"}
    advances = {"space": 300, "bgra": 1000, "grey": 1000}
    path = os.path.join(OUT, "TestCbdt-Regular.ttf")
    fb = build(path, "Test Cbdt", "Regular", glyphs, cmap, advances)
    font = fb.font
    # Top row: opaque red, green at half alpha (premultiplied 64 of 128); bottom row: opaque
    # blue, transparent.
    bgra = bytes([0, 0, 255, 255, 0, 64, 0, 128, 255, 0, 0, 255, 0, 0, 0, 0])
    grey = bytes([255, 128, 64, 0])
    strikes = [(font.getGlyphID("bgra"), 32, bgra), (font.getGlyphID("grey"), 8, grey)]
    # Small metrics: height, width, bearing x, bearing y (top above the baseline), advance.
    metrics = struct.pack(">BBbbB", 2, 2, 0, 16, 20)
    cbdt = bytearray(struct.pack(">HH", 3, 0))
    images = []
    for _, _, pixels in strikes:
        images.append(len(cbdt))
        cbdt += metrics + pixels
    line_metrics = struct.pack(">bbBbbbbbbbbb", 16, -4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    records = b""
    tables = b""
    head_size = 8 + 48 * len(strikes)
    for (glyph, depth, pixels), image in zip(strikes, images):
        array_at = head_size + len(tables)
        # One index subtable (format 1: offsets of the glyph's image and of its end).
        subtable = struct.pack(">HHIII", 1, 1, image, 0, len(metrics) + len(pixels))
        array = struct.pack(">HHI", glyph, glyph, 8) + subtable
        tables += array
        records += struct.pack(">IIII", array_at, len(array), 1, 0) + line_metrics * 2
        records += struct.pack(">HHBBBb", glyph, glyph, 20, 20, depth, 1)
    cblc = struct.pack(">HHI", 3, 0, len(strikes)) + records + tables
    for tag, data in (("CBDT", bytes(cbdt)), ("CBLC", cblc)):
        table = DefaultTable(tag)
        table.data = data
        font[tag] = table
    font.save(path)


def main():
    os.makedirs(os.path.join(OUT, "family"), exist_ok=True)
    os.makedirs(os.path.join(OUT, "lonely"), exist_ok=True)
    make_family()
    make_punct()
    make_names()
    make_variable()
    make_colr()
    make_sbix()
    make_cbdt()
    _ = io, NameRecord


if __name__ == "__main__":
    main()
