#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/file_kind_icon.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorv::app {

/// The icon at the left of a list entry (pickers, suggestion popups, switcher rows): a file
/// kind (tags 0..25 and 30), one of three fixed glyphs (26..28), a symbol (31, by its symbol
/// byte) or a diagnostic (32, by its severity 0 error .. 3 hint).
struct EntryIcon {
    std::uint8_t tag = 0;
    FileKindStyle kind;
    std::uint8_t symbol = 0;
    std::uint8_t severity = 0;
};

/// Draws the entry's icon in the box whose top-left corner is (x, y). A diagnostic takes
/// `colour` when given, else its severity's colour. Symbols and open-document entries wait for
/// their glyph tables and draw nothing yet.
void paint_entry_icon(vorn::render::Canvas& canvas, const Theme& theme, const EntryIcon& entry,
                      const Rect& clip, const std::optional<Rgba>& colour, float x, float y);

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

/// A window's git status codes by path (0 D, 1 U, 2 A, 3 R, 4 M, 5 !).
using GitStatusMap = std::unordered_map<std::string, std::uint8_t, StringHash, std::equal_to<>>;

/// The path's status code; 255 when it has none or the map is empty.
std::uint8_t path_git_status_code(const GitStatusMap& map, std::string_view path);

/// One piece of a long line for the visible-segment walk: its width in columns and what the
/// painter attaches to it.
struct WalkSegment {
    double width = 0;
    std::uint64_t payload = 0;
};

/// A walk over a line's segments that yields only those inside the visible columns. A column c
/// sits at x = c * scale + offset.
struct VisibleSegmentWalk {
    std::span<const WalkSegment> segments;
    std::size_t next = 0;
    /// Segments still to pass over before the walk starts looking.
    std::size_t skip = 0;
    double column = 0;
    double scale = 1;
    double offset = 0;
    double visible_left = 0;
    double visible_right = 0;
    bool done = false;
};

struct VisibleSegment {
    std::size_t index = 0;
    double start_column = 0;
    double width = 0;
    std::uint64_t payload = 0;
    /// The segment lies past the right edge and ends the walk.
    bool end = false;
};

/// The next segment that reaches into the visible columns; a segment starting beyond the right
/// edge is returned once with `end` set and the walk is done; none at the end of the line.
std::optional<VisibleSegment> visible_segment_next(VisibleSegmentWalk& walk);

} // namespace quorv::app
