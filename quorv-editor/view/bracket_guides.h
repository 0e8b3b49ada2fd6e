#pragma once

#include "quorv-editor/view/bracket_index.h"
#include "quorv-editor/view/line_layout.h"
#include "quorv-editor/view/view_style.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Guides of bracket pairs: a vertical line at each pair's guide column on the lines between its
// brackets, and horizontal strokes along the bottom of the rows that hold the brackets.
namespace quorv::editor {

/// What the guides of one frame read: the index and the pairs around the carets.
struct BracketGuideFrame {
    const BracketIndex* index = nullptr;
    /// Open-bracket entries of the pairs around the carets, the primary caret's first.
    std::vector<std::uint32_t> active;
    /// The first active pair, and whether its brackets lie on different lines.
    std::optional<BracketPair> first_pair;
    BracketGuideMode mode = BracketGuideMode::Off;
    BracketGuideMode horizontal = BracketGuideMode::Active;
    bool emphasis = true;
};

/// A vertical guide at a display column, or a horizontal stroke from x to x at y.
struct BracketGuide {
    Colour colour;
    bool vertical = true;
    std::uint64_t column = 0;
    float from = 0;
    float to = 0;
    float y = 0;
};

/// The pairs around the positions (line, char in the line), each once, the first one's pair
/// kept. Positions past the indexed lines find nothing.
BracketGuideFrame bracket_guide_frame(const BracketIndex& index,
                                      std::span<const std::pair<std::uint64_t, std::uint64_t>> at,
                                      BracketGuideMode mode, BracketGuideMode horizontal,
                                      bool emphasis);

/// The colour of a pair's guides: the syntax colour of its depth, strong when active.
Colour bracket_guide_colour(const EditorColours& colours, std::int32_t depth, bool strong);

/// The grid a line's guides are placed on: x of display column 0, the top of the layout's
/// first row, the row height and the cell width.
struct GuideGrid {
    double origin_x = 0;
    float top = 0;
    float line_height = 20;
    float cell_width = 8;
};

/// The guides a laid-out line shows (replacing `out`'s contents).
void bracket_line_guides(const BracketGuideFrame& frame, const EditorColours& colours,
                         const LineLayout& layout, const GuideGrid& grid,
                         std::vector<BracketGuide>& out);

/// Paints a line's guides: vertical ones 1 px wide over `rows` rows at whole-pixel x,
/// horizontal ones 1 px high and at least 1 px wide.
void paint_bracket_guides(vorn::render::Canvas& canvas, const LogicalRect& clip,
                          std::span<const BracketGuide> guides, const GuideGrid& grid,
                          std::uint64_t rows);

/// Boxes one cell wide around the two matched brackets (document char offsets) where the
/// layout holds them.
void paint_matched_brackets(vorn::render::Canvas& canvas, const LogicalRect& clip,
                            const LineLayout& layout, const GuideGrid& grid,
                            std::pair<std::uint64_t, std::uint64_t> offsets, const Colour& colour);

} // namespace quorv::editor
