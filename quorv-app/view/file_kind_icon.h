#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/file_kind.h"
#include "vorn-render/draw/canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quorv::app {

/// A file kind with the tint of the theme's appearance.
struct FileKindIcon {
    FileKind kind = FileKind::File;
    std::array<char, 3> letters{};
    std::uint8_t letter_count = 0;
    Rgba tint;

    std::string_view badge() const { return {letters.data(), letter_count}; }
};

/// How a kind is drawn: the icon number (none draws nothing), its size and stroke, whether its
/// centre snaps to device pixels, and a shift to the right.
struct FileKindGlyph {
    std::optional<std::uint16_t> glyph;
    float size = 10.85F;
    float stroke = 1.25F;
    bool snapped = false;
    float dx = 0;
};

FileKindIcon file_kind_icon(const FileKindStyle& style, bool dark);

/// The glyph table: one glyph per kind, badges by their letters; a badge the table does not
/// know draws nothing.
FileKindGlyph file_kind_glyph(const FileKindIcon& icon);

/// Where the icon's glyph is centred for a box at (x, y): (x + 6, y + 7.5) plus the kind's
/// shift, snapped to device pixels at `scale` for the glyphs with thin strokes.
std::pair<float, float> file_kind_icon_centre(const FileKindIcon& icon, float x, float y,
                                              float scale);

/// The icon's glyph centred at (x + 6, y + 7.5) in `colour`, clipped; callers pass the icon
/// column start and the row's vertical centre minus 7.5.
void draw_file_kind_icon(vorn::render::Canvas& canvas, const FileKindIcon& icon, const Rect& clip,
                         const Rgba& colour, float x, float y);

/// The glyph of a diagnostic severity centred on (cx, cy): 0 error (exclamation in a circle),
/// 1 warning (triangle), 2 information (letter i), 3 hint (a filled diamond).
void draw_severity_glyph(vorn::render::Canvas& canvas, std::uint8_t severity, const Rect& clip,
                         const Rgba& colour, float cx, float cy);

/// The colour callers give a severity's glyph unless they pass their own: error, warning,
/// accent and muted text.
Rgba severity_colour(const Theme& theme, std::uint8_t severity);

} // namespace quorv::app
