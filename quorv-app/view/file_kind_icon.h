#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quorv::app {

/// A file's kind as the file-kind classifier gives it: a kind number 0..25, for kind 22 one to
/// three badge letters, and tints (0xRRGGBB) for dark and light themes.
struct FileKind {
    std::uint64_t kind = 0;
    std::array<char, 3> letters{};
    std::uint8_t letter_count = 0;
    std::uint32_t dark_tint = 0;
    std::uint32_t light_tint = 0;

    std::string_view badge() const { return {letters.data(), letter_count}; }
};

/// A file kind with the tint of the theme's appearance.
struct FileKindIcon {
    std::uint64_t kind = 0;
    std::array<char, 3> letters{};
    std::uint8_t letter_count = 0;
    Rgba tint;

    std::string_view badge() const { return {letters.data(), letter_count}; }
};

/// How a kind is drawn: the icon number, its size and stroke, whether its centre snaps to
/// device pixels, and a downward shift.
struct FileKindGlyph {
    std::uint16_t glyph = 1;
    float size = 10.85F;
    float stroke = 1.25F;
    bool snapped = false;
    float dy = 0;
};

FileKindIcon file_kind_icon(const FileKind& kind, bool dark);

/// The glyph table: kinds 0..25, badges by their letters; anything else is glyph 1 at 10.85.
FileKindGlyph file_kind_glyph(const FileKindIcon& icon);

/// Where the icon's glyph is centred for a box at (x, y): (x + 6, y + 7.5) plus the kind's
/// shift, snapped to device pixels at `scale` for the glyphs with thin strokes.
std::pair<float, float> file_kind_icon_centre(const FileKindIcon& icon, float x, float y,
                                              float scale);

/// The icon's glyph centred at (x + 6, y + 7.5) in `colour`, clipped; callers pass the icon
/// column start and the row's vertical centre minus 7.5.
void draw_file_kind_icon(vorn::render::Canvas& canvas, const FileKindIcon& icon, const Rect& clip,
                         const Rgba& colour, float x, float y);

} // namespace quorv::app
