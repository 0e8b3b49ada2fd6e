#pragma once

#include "quorv-app/layout/window_layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one editable text input of the interface outside the document editor: picker and prompt
// inputs, find fields, dialog inputs. Offsets are byte offsets into the UTF-8 text and always
// sit on character boundaries. Event-loop thread only.
namespace quorv::app {

struct KeyInput;

/// A state of a field that undo or redo returns to.
struct FieldSnapshot {
    std::string text;
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;
};

/// Where painting put the graphemes of a field, read by pointer hit-testing. Rebuilt whenever
/// the text or the font size changes; a cache built for another text is never used.
struct FieldLayoutCache {
    /// One (byte offset, x) pair per grapheme boundary, starting with (0, 0); x is measured
    /// from the text origin.
    std::vector<std::pair<std::uint64_t, float>> positions;
    /// The text and font size the positions were measured for; none: no cache.
    std::optional<std::string> text;
    float font_size = 0;
    /// What the last paint saw and chose.
    std::uint64_t caret = 0;
    std::uint64_t text_length = 0;
    Rect rect;
    float width = 0;
    float scroll = 0;
    /// Set by an owner that moved the scroll itself: while the caret and text length are as at
    /// the last paint and nothing is being composed, painting keeps the stored scroll.
    bool keep_scroll = false;
};

/// Decides whether a field takes a character; null takes every character.
using FieldCharFilter = bool (*)(char32_t);

/// A one-line (or wrapping multi-line) text input with its selection, bounded undo and redo
/// history, an optional history of earlier entries and the layout its painter left.
struct TextField {
    std::string text;
    /// The selection's head and anchor; empty when equal.
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;
    /// At most `field_undo_limit` snapshots and `field_undo_bytes` of snapshot text, oldest
    /// dropped first but never the newest. Any edit empties the redo stack.
    std::vector<FieldSnapshot> undo;
    std::vector<FieldSnapshot> redo;
    /// Earlier entries, oldest first, no duplicates, at most `field_history_limit`.
    std::vector<std::string> history;
    /// The entry being browsed; none while the user is not browsing.
    std::optional<std::size_t> history_index;
    FieldLayoutCache layout;
    /// The x that repeated vertical moves keep in multi-line fields.
    std::optional<float> preferred_x;
    FieldCharFilter filter = nullptr;
    bool multi_line = false;
    /// A secret: painting shows a dot per grapheme, and nothing is copied out of it.
    bool masked = false;
    /// The last edit may merge with the next typed text into one undo step.
    bool coalesce = false;
    /// The caret at a soft-wrap boundary belongs to the end of the previous row.
    bool caret_affinity = false;
};

inline constexpr std::size_t field_undo_limit = 100;
inline constexpr std::size_t field_undo_bytes = 1024 * 1024;
inline constexpr std::size_t field_history_limit = 50;

/// Units of caret motion and deletion.
enum class FieldUnit : std::uint8_t {
    Grapheme = 0,
    Word = 1,
    Line = 2,
};

/// The selection as (start, end), start <= end.
std::pair<std::uint64_t, std::uint64_t> field_selection(const TextField& field);
std::string_view field_selected_text(const TextField& field);

/// Replaces the content and selects it all, caret at the end; the same text again changes
/// nothing and adds no undo step.
void field_set_text(TextField& field, std::string_view text);

/// The one edit primitive: replaces the selection with `text` and puts the caret after it.
/// With `coalesce`, a run of typing merges into one undo step.
void field_replace_selection(TextField& field, std::string_view text, bool coalesce);

/// Moves the caret to `offset` (clamped, moved back onto a character boundary); without
/// `extend` the selection collapses there.
void field_move_caret(TextField& field, std::uint64_t offset, bool extend);

/// Where a motion by `unit` from `from` lands.
std::uint64_t field_move_target(const TextField& field, std::uint64_t from, FieldUnit unit,
                                bool forward);

/// Deletes the selection, or when it is empty the `unit` before or after the caret; each
/// deletion is its own undo step.
void field_delete(TextField& field, FieldUnit unit, bool forward);

/// Undo (or redo): false when there is nothing to return to.
bool field_undo_redo(TextField& field, bool undo);
inline bool text_field_undo(TextField& field)
{
    return field_undo_redo(field, true);
}
inline bool text_field_redo(TextField& field)
{
    return field_undo_redo(field, false);
}

/// Records an entry in the input history (empty texts are not recorded).
void field_history_push(TextField& field, std::string_view text);

/// Selects the whole text, caret at the end.
void text_field_select_all(TextField& field);

/// One step through the input history (Up: `previous`, Down: the other way), after the current
/// text is remembered. Entries equal to the current text are skipped; a step past the newest
/// entry ends browsing with an empty text. The caret goes to the end. True when the text
/// changed.
bool field_history_step(TextField& field, bool previous);

/// Inserts typed or pasted text at the caret: line breaks are folded to spaces in one-line
/// fields and characters the filter refuses are dropped. Consecutive calls merge into one
/// undo step. True when the text changed.
bool text_field_insert(TextField& field, std::string_view text);

/// The selected text for the clipboard (none when the selection is empty or the field is
/// masked); with `cut` the selection is also deleted.
std::optional<std::string> text_field_cut_copy(TextField& field, bool cut);

/// The keys a focused field handles itself: typed text, caret motions with Shift (extend) and
/// Control (by word), Home and End, Backspace and Delete (with Control by word), and Control
/// with A (select all), Z (undo), Shift+Z and Y (redo). Clipboard keys, Enter, Escape and Tab
/// are left to the caller. True when the key was taken.
bool text_field_key(TextField& field, const KeyInput& key);

/// The selection a double click at `offset` makes: the run of graphemes of the same word class
/// (white space included) around the grapheme under the offset.
std::pair<std::uint64_t, std::uint64_t> field_word_at(const TextField& field, std::uint64_t offset);

/// The byte offset under a point, read from the cache the last paint left (the boundary of
/// closest x; `x` in window coordinates). 0 without a cache.
std::uint64_t field_offset_at_point(const FieldLayoutCache& layout, float x);

/// Accepts digits, ",", "-" and ":" (line and column texts).
bool field_filter_line_column(char32_t c);

/// True when the text holds a control character: below 32, DEL, or a C1 control (128 to 159,
/// as UTF-8). The text of Enter, Tab or Escape is never typed.
bool text_has_control_chars(std::string_view text);

} // namespace quorv::app
