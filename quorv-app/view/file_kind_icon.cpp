/*
 * Chooses a glyph for a file kind or badge, places it in its box and draws it, and does the same
 * for diagnostic severities. A caller makes a FileKindIcon from a style, then hands it to
 * draw_file_kind_icon, which takes the glyph from the tables here and the position from
 * file_kind_icon_centre. The icon's tint is only carried along; the colour drawn is the one passed
 * in.
 */
#include "quorv-app/view/file_kind_icon.h"

#include "quorv-app/view/icons.h"
#include "quorv-app/view/shapes.h"
#include "vorn-render/draw/stroke.h"

#include <cmath>

namespace quorv::app {

namespace {

// The position in k_kinds is the enum value: Docker is 14 and gets glyph 29. A new FileKind needs
// its row at that same position; past the end nothing is drawn.
struct KindRow {
    std::uint16_t glyph;
    float size;
};

/// By kind number; the badge row is unused (badges go by their letters).
constexpr std::array<KindRow, 26> k_kinds{{
    {1, 10.85F},   {47, 12},         {76, 10.85F},  {116, 10.85F},  {71, 10.85F},   {157, 10.85F},
    {104, 10.85F}, {113, 10.85F},    {56, 10.85F},  {44, 12},       {99, 10.4625F}, {6, 11},
    {58, 11.4F},   {64, 11.334374F}, {29, 10.85F},  {59, 10.4625F}, {3, 10.85F},    {72, 10.85F},
    {77, 10.85F},  {33, 11},         {143, 10.85F}, {34, 10.85F},   {1, 10.85F},    {21, 10.85F},
    {55, 13.2F},   {48, 12},
}};

struct BadgeRow {
    std::string_view letters;
    FileKindGlyph glyph;
};

// Letters are compared whole, so "C" cannot match "C++" and the order of rows is free.
constexpr std::array<BadgeRow, 13> k_badges{{
    {"C++", {80, 11, 1.25F, true, 0}},
    {"ETS", {82, 11, 0.95F, true, 0}},
    {"TEX", {90, 11, 0.95F, true, 0}},
    {"RS", {88, 11.5F, 1.25F, false, 0}},
    {"TS", {91, 11.5F, 1.25F, false, 0}},
    {"JS", {84, 11.5F, 1.25F, false, 0}},
    {"PY", {86, 11.5F, 1.25F, false, 0}},
    {"GO", {83, 11.5F, 1.25F, false, 0}},
    {"C#", {81, 11.5F, 0.95F, true, 0}},
    {"KT", {85, 11.5F, 1.25F, false, 0}},
    {"RB", {87, 11.5F, 1.25F, false, 0}},
    {"SW", {89, 11.5F, 1.25F, false, 0}},
    {"C", {79, 11.5F, 1.25F, false, 0}},
}};

} // namespace

FileKindIcon file_kind_icon(const FileKindStyle& style, bool dark)
{
    FileKindIcon icon;
    icon.kind = style.kind;
    icon.letters = style.letters;
    // The letters sit in an array of three, so a larger count would read past it.
    icon.letter_count = std::min<std::uint8_t>(style.letter_count, 3);
    icon.tint = rgb_colour(dark ? style.dark : style.light);
    return icon;
}

FileKindGlyph file_kind_glyph(const FileKindIcon& icon)
{
    if (icon.kind == FileKind::Badge) {
        for (const BadgeRow& row : k_badges) {
            if (row.letters == icon.badge())
                return row.glyph;
        }
        return {};
    }
    const auto index = static_cast<std::size_t>(icon.kind);
    FileKindGlyph glyph;
    if (index >= k_kinds.size())
        return glyph;
    glyph.glyph = k_kinds[index].glyph;
    glyph.size = k_kinds[index].size;
    if (icon.kind == FileKind::ProjectFile)
        glyph.dx = 0.4F;
    return glyph;
}

std::pair<float, float> file_kind_icon_centre(const FileKindIcon& icon, float x, float y,
                                              float scale)
{
    const FileKindGlyph glyph = file_kind_glyph(icon);
    float cx = x + 6 + glyph.dx;
    float cy = y + 7.5F;
    // Puts the centre on a whole device pixel across and a half pixel down. With scale 2, x 10.3,
    // y 4.1 and dx 0, (16.3, 11.6) becomes (16.5, 11.75).
    if (glyph.snapped) {
        // A scale of zero or less counts as 1, which avoids dividing by zero.
        const float s = scale > 0 ? scale : 1;
        cx = std::round(cx * s) / s;
        cy = (std::round(cy * s - 0.5F) + 0.5F) / s;
    }
    return {cx, cy};
}

void draw_file_kind_icon(vorn::render::Canvas& canvas, const FileKindIcon& icon, const Rect& clip,
                         const Rgba& colour, float x, float y)
{
    const FileKindGlyph glyph = file_kind_glyph(icon);
    if (!glyph.glyph)
        return;
    const auto [cx, cy] = file_kind_icon_centre(icon, x, y, canvas.scale);
    draw_icon(canvas, *glyph.glyph, colour, clip, cx, cy, glyph.size, 0, glyph.stroke);
}

void draw_severity_glyph(vorn::render::Canvas& canvas, std::uint8_t severity, const Rect& clip,
                         const Rgba& colour, float cx, float cy)
{
    switch (severity) {
    case 0:
        draw_icon(canvas, 0, colour, clip, cx, cy, 11, 0, 1.25F);
        return;
    case 1:
        draw_icon(canvas, 153, colour, clip, cx, cy, 11, 0, 1.25F);
        return;
    case 2:
        draw_icon(canvas, 72, colour, clip, cx, cy, 10, 0, 1.25F);
        return;
    // Severity 3 and anything above it get a filled diamond 7 units across, matching the muted
    // default of severity_colour.
    default: {
        const std::array<std::array<float, 2>, 4> diamond{
            {{cx, cy - 3.5F}, {cx + 3.5F, cy}, {cx, cy + 3.5F}, {cx - 3.5F, cy}}};
        vorn::render::canvas_fill_polygon(canvas, diamond, colour, logical(clip));
        return;
    }
    }
}

Rgba severity_colour(const Theme& theme, std::uint8_t severity)
{
    switch (severity) {
    case 0:
        return theme.error;
    case 1:
        return theme.warning;
    case 2:
        return theme.accent;
    default:
        return theme.text_muted;
    }
}

} // namespace quorv::app
