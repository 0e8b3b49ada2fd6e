#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorv::editor {
struct FindState;
}

// The find bar over the editor's top right: the find field with its count, the option
// switches, the step, filter and close buttons, and the replace row. Its elements are
// recorded as `UiTag::FindBarPart` hits whose byte is a `FindBarAction`, or one of the parts
// below for the fields and the bar itself.
namespace quorv::app {

struct WindowState;

/// Hit bytes of the parts that are no action.
inline constexpr std::uint8_t k_find_part_find_field = 10;
inline constexpr std::uint8_t k_find_part_replace_field = 11;
inline constexpr std::uint8_t k_find_part_bar = 12;

/// The rectangles of the bar's elements, from its rectangle. A bar narrower than its buttons
/// gives the find field no width; the buttons keep their places from the right edge. Without
/// the replace row (a bar at most 37 px high) its elements are empty.
struct FindBarLayout {
    Rect chevron;
    Rect match_case;
    Rect whole_word;
    Rect regex;
    Rect separator;
    Rect previous;
    Rect next;
    Rect filter_lines;
    Rect close;
    Rect find_field;
    Rect replace_field;
    Rect replace;
    Rect replace_all;
};
FindBarLayout find_bar_layout(const Rect& bar);

/// What the count beside the find field says: "3/17", "17 results", "No results",
/// "Searching…" or "Invalid regex" (none for an empty query), and whether it reads as an
/// error.
struct FindCountText {
    std::string text;
    bool error = false;
};
std::optional<FindCountText> find_count_text(const editor::FindState& find,
                                             std::optional<std::uint64_t> current);

/// The 0-based number of the stored match the selection covers, among all matches; none when
/// the selection is no match.
std::optional<std::uint64_t> find_current_match_number(const editor::FindState& find,
                                                       std::uint64_t start, std::uint64_t end);

/// The tooltip of a bar element (with its key or shortcut); none for the fields and the bar.
std::optional<std::string> find_bar_tooltip_text(std::uint8_t part);

/// A press on a recorded element of the bar: runs a button's action, or puts the keyboard in a
/// field and places its caret (a double click selects a word, a triple click everything).
void find_bar_pointer_press(WindowState& window, const UiTarget& part, std::uint8_t clicks,
                            float x);

} // namespace quorv::app
