#!/usr/bin/env python3
"""Writes ligature_test.ttf: a tiny monospace font for the editor's ligature tests.

Every glyph is made of plain boxes so a test can tell them apart by their pixels:
  "-"  a bar across the middle of its cell
  ">"  a bar down the right half of its cell
  "="  two bars across its cell
  "->" (liga) one box over the top half of both cells, where neither "-" nor ">" has ink
Letters, digits and the other punctuation are a small box at the baseline. Regenerate with
  python3 make_font.py   (needs python3-fonttools)
"""
import os

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
ADVANCE = 600
ASCENT = 800
DESCENT = 200


def boxes_glyph(boxes):
    pen = TTGlyphPen(None)
    for (x0, y0, x1, y1) in boxes:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def main():
    small = [(150, 0, 450, 300)]
    shapes = {
        ".notdef": [(50, 0, 550, 700)],
        "space": [],
        "hyphen": [(60, 280, 540, 360)],
        "greater": [(380, 0, 480, 560)],
        "equal": [(60, 180, 540, 240), (60, 400, 540, 460)],
        "arrow.liga": [(60, 420, 1140, 700)],
    }
    cmap = {0x20: "space", ord("-"): "hyphen", ord(">"): "greater", ord("="): "equal"}
    # Letters, digits and the rest of the printable ASCII punctuation.
    for code in range(0x21, 0x7F):
        if code in cmap:
            continue
        name = "uni%04X" % code
        cmap[code] = name
        shapes[name] = small
    order = [".notdef", "space", "hyphen", "greater", "equal", "arrow.liga"] + sorted(
        n for n in shapes if n.startswith("uni"))

    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({name: boxes_glyph(shapes[name]) for name in order})
    metrics = {}
    for name in order:
        advance = 2 * ADVANCE if name == "arrow.liga" else ADVANCE
        metrics[name] = (advance, 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "Quorv Ligature Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT,
                usWinDescent=DESCENT)
    fb.setupPost(isFixedPitch=1)
    addOpenTypeFeaturesFromString(
        fb.font, "feature liga { sub hyphen greater by arrow.liga; } liga;\n")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ligature_test.ttf")
    fb.save(out)


if __name__ == "__main__":
    main()
