#pragma once

#include "vorn-render/draw/pixel_target.h"
#include "vorn-render/draw/text_draw.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::render {
struct FontSystem;
} // namespace vorn::render

// What the editor painters read of the theme, the fonts and the settings. The application
// derives these from its own theme and configuration once per frame; the painters never look
// anything up themselves.
namespace quorv::editor {

using vorn::render::Colour;
using vorn::render::LogicalRect;

/// The theme colours the editor view paints with.
struct EditorColours {
    Colour text;
    Colour text_muted;
    Colour text_dim;
    Colour accent;
    Colour accent_fill;
    Colour card;
    /// The card colour moved toward white (dark) or black (light): buttons on cards.
    Colour card_raised;
    Colour error;
    Colour warning;
    Colour selection;
    Colour selection_inactive;
    Colour caret;
    Colour current_line;
    Colour hover_overlay;
    Colour occurrence;
    Colour gutter_number;
    Colour gutter_current;
    /// Marker colours of the change groups.
    Colour change_added;
    Colour change_modified;
    Colour change_deleted;
    /// text, keyword, type, string, number, comment, function, decorator, property,
    /// interpolation.
    std::array<Colour, 10> syntax{};
    bool dark = true;
};

/// Highlight style indexes the painters treat specially.
inline constexpr std::uint8_t style_comment = 7;
inline constexpr std::uint8_t style_dim = 22;

/// The colour of a highlight style (0 to 22; larger values paint as text).
Colour style_colour(const EditorColours& colours, std::uint8_t style);

/// Whitespace and line-ending markers: white at 0.2 on dark themes, black at 0.24 on light.
Colour marker_colour(const EditorColours& colours);
/// The active indent guide and the rulers: white at 0.2 on dark themes, black at 0.24 on light.
Colour active_guide_colour(const EditorColours& colours);

/// The sizes of the editor and interface fonts in logical pixels.
struct EditorMetrics {
    float font_size = 13;
    /// The advance of one display column.
    float char_width = 8;
    float line_height = 20;
    /// The editor font's ascent and descent (descent positive below the baseline).
    float ascent = 12;
    float descent = 3;
    float ui_font_size = 13;
    float small_ui_font_size = 11;
    float ui_ascent = 12;
    float ui_descent = 3;
};

/// The editor's row height at a font size before the font is measured: size x 20 / 13 rounded
/// to the nearest whole pixel (halves away from zero), at least 8.
float editor_nominal_line_height(float editor_size);

/// Measures the editor and interface fonts: the column width is the editor font's advance of
/// the digit zero, the line height the nominal one (at least the font's own height).
EditorMetrics editor_metrics_measure(vorn::render::FontSystem& fonts, float editor_size,
                                     float ui_size);

/// The baseline of a row of `height` starting at `top` for a font of that ascent and descent,
/// rounded to a whole pixel (halves away from zero).
float row_baseline(float top, float height, float ascent, float descent);

/// The editor font at a size: family role 1, weight 400.
vorn::render::FontSpec editor_font(const EditorMetrics& metrics, bool italic);
/// The interface font at a size.
vorn::render::FontSpec ui_font(float size);

/// Caret shapes; `Bar` is the thin text caret.
enum class CaretShape : std::uint8_t {
    Block = 0,
    Underline = 1,
    Hollow = 2,
    Bar = 255,
};

enum class LineNumberMode : std::uint8_t {
    Off = 0,
    Absolute = 1,
    Relative = 2,
};

/// Which blanks (spaces and tabs) get a marker.
enum class WhitespaceMarkers : std::uint8_t {
    None = 0,
    /// Blanks inside a non-empty selection.
    InSelection = 1,
    Leading = 2,
    Trailing = 3,
    All = 4,
};

/// Which bracket pairs show guides.
enum class BracketGuideMode : std::uint8_t {
    Off = 0,
    /// The pairs around the carets.
    Active = 1,
    All = 2,
};

/// The labels of a merge conflict's bars and buttons.
struct ConflictTexts {
    /// "git-conflict-accept-current", "-incoming", "-both" and "git-merge-compare".
    std::string accept_current;
    std::string accept_incoming;
    std::string accept_both;
    std::string compare;
    /// "git-merge-side-current", "-base" and "-incoming".
    std::string side_current;
    std::string side_base;
    std::string side_incoming;
};

/// Texts the painters show, resolved by the caller in the user's language.
struct EditorViewTexts {
    /// "editor-line-truncated" with `count` 10,000.
    std::string line_truncated;
    /// "editor-line-show-whole".
    std::string show_whole;
    ConflictTexts conflict;
};

/// The editor settings the painters read.
struct EditorViewOptions {
    LineNumberMode line_numbers = LineNumberMode::Absolute;
    bool ligatures = true;
    bool italic_comments = false;
    /// The shape of focused carets.
    CaretShape caret_style = CaretShape::Bar;
    /// A cell shape that replaces the primary caret (a modal editing state); none for the
    /// caret style.
    CaretShape cell_shape = CaretShape::Bar;
    bool smooth_caret = false;
    bool animations = true;
    std::uint64_t default_tab_width = 4;
    /// Display columns of the vertical rulers.
    std::vector<std::uint64_t> rulers;
    WhitespaceMarkers whitespace_markers = WhitespaceMarkers::InSelection;
    /// A mark for each line's ending (line feed, carriage return, or both).
    bool line_ending_markers = false;
    /// The header lines of the scopes around the top line stay pinned above the text.
    bool sticky_scroll = false;
    /// Vertical guides of bracket pairs, and the horizontal strokes at their brackets.
    BracketGuideMode bracket_guides = BracketGuideMode::Off;
    BracketGuideMode horizontal_guides = BracketGuideMode::Active;
    /// The pairs around the carets are drawn stronger than the others.
    bool bracket_guide_emphasis = true;
    /// The bracket at the caret and its partner get a box.
    bool match_brackets = true;
    EditorViewTexts texts;
};

} // namespace quorv::editor
