/*
 * Implements a text input as free functions over a TextField. Typing, deleting, cutting and
 * setting text all end in field_replace_selection, which records the undo snapshot and empties
 * redo; field_undo_redo instead swaps whole states between the two stacks. text_field_key turns
 * key presses into these calls, and motions ask field_move_target for an offset that
 * field_move_caret then applies. Whatever moves the caret also resets preferred_x and
 * caret_affinity, and everything but typing clears coalesce, so the next typed text starts a new
 * undo step.
 */
#include "quorv-app/text_field/text_field.h"

#include "quorv-app/key_input.h"
#include "quorv-app/text_field/field_text.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// Moves an offset back onto a character boundary and into the text.
std::uint64_t clamp_offset(std::string_view text, std::uint64_t offset)
{
    std::uint64_t at = std::min<std::uint64_t>(offset, text.size());
    // The text's length is a boundary by itself, so no byte is read there. In a two-byte "é",
    // offset 1 steps back to 0.
    while (at > 0 && at < text.size() &&
           core::utf8_is_continuation(static_cast<unsigned char>(text[at])))
        --at;
    return at;
}

// Counts how many of the oldest snapshots must go until both limits hold, then erases them in one
// call. With 101 short snapshots, drop ends at 1. Only the text bytes are counted, not the
// snapshot structures.
void trim_undo(std::vector<FieldSnapshot>& undo)
{
    std::size_t bytes = 0;
    for (const FieldSnapshot& snapshot : undo)
        bytes += snapshot.text.size();
    std::size_t drop = 0;
    // The newest snapshot always stays, however large.
    while (undo.size() - drop > 1 &&
           (undo.size() - drop > field_undo_limit || bytes > field_undo_bytes)) {
        bytes -= undo[drop].text.size();
        ++drop;
    }
    undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(drop));
}

// The first character of a grapheme decides the class of the whole grapheme. Callers pass the
// start of a grapheme, so the offset is below the text's length.
core::CharClass class_at(std::string_view text, std::uint64_t offset)
{
    std::size_t at = offset;
    return core::char_word_class(core::utf8_decode(text, at));
}

} // namespace

std::pair<std::uint64_t, std::uint64_t> field_selection(const TextField& field)
{
    return {std::min(field.caret, field.anchor), std::max(field.caret, field.anchor)};
}

std::string_view field_selected_text(const TextField& field)
{
    const auto [start, end] = field_selection(field);
    const std::string_view text = field.text;
    // An end within the text also proves the start is, so substr cannot throw.
    if (end > text.size())
        return {};
    return text.substr(start, end - start);
}

void field_set_text(TextField& field, std::string_view text)
{
    field.preferred_x.reset();
    field.coalesce = false;
    field.caret_affinity = false;
    // Selecting the whole old text makes the replacement below cover all of it; when the text is
    // equal, this selection is the only visible effect.
    field.anchor = 0;
    field.caret = field.text.size();
    if (text == field.text)
        return;
    field_replace_selection(field, text, false);
    // The replacement leaves the caret at the end with nothing selected; moving the anchor back
    // selects the new text.
    field.anchor = 0;
}

void field_replace_selection(TextField& field, std::string_view text, bool coalesce)
{
    // Both ends are clamped before anything else: replace throws for a start beyond the text, and
    // a cut inside a character would leave broken UTF-8.
    field.caret = clamp_offset(field.text, field.caret);
    field.anchor = clamp_offset(field.text, field.anchor);
    // A snapshot holds the state before the edit. Typing "a", "b", "c" in three coalescing calls
    // pushes one for "a" only, so a single undo removes all three. An empty undo stack forces a
    // snapshot even within a run.
    if (!(coalesce && field.coalesce && !field.undo.empty())) {
        field.undo.push_back({field.text, field.caret, field.anchor});
        trim_undo(field.undo);
    }
    // The redo states follow from text that is about to change, so they go even when the edit
    // merges into an earlier step.
    field.redo.clear();
    const auto [start, end] = field_selection(field);
    field.text.replace(start, end - start, text);
    field.caret = field.anchor = start + text.size();
    field.coalesce = coalesce;
    field.preferred_x.reset();
    field.caret_affinity = false;
}

void field_move_caret(TextField& field, std::uint64_t offset, bool extend)
{
    field.caret = clamp_offset(field.text, offset);
    if (!extend)
        field.anchor = field.caret;
    field.coalesce = false;
    field.preferred_x.reset();
    field.caret_affinity = false;
}

// Computes an offset and leaves the field untouched. At the edges of the text it returns 0 or the
// text's length.
std::uint64_t field_move_target(const TextField& field, std::uint64_t from, FieldUnit unit,
                                bool forward)
{
    const std::string_view text = field.text;
    from = clamp_offset(text, from);
    switch (unit) {
    case FieldUnit::Grapheme: {
        const std::vector<std::uint64_t> bounds = grapheme_bounds(text);
        if (forward) {
            // The first boundary strictly beyond the offset. With boundaries 0, 3, 4, an offset of
            // 3 gives 4 forward and 0 backward.
            const auto next = std::upper_bound(bounds.begin(), bounds.end(), from);
            return next == bounds.end() ? text.size() : *next;
        }
        const auto next = std::lower_bound(bounds.begin(), bounds.end(), from);
        return next == bounds.begin() ? 0 : *(next - 1);
    }
    case FieldUnit::Word: {
        const std::vector<std::uint64_t> bounds = grapheme_bounds(text);
        // Index of the boundary at `from` (offsets are on grapheme boundaries after clamping;
        // an offset inside a cluster counts from the cluster's start).
        auto it = std::upper_bound(bounds.begin(), bounds.end(), from);
        std::size_t i = static_cast<std::size_t>(it - bounds.begin()) - 1;
        const std::size_t last = bounds.size() - 1;
        // Forward skips white space, then one run of a single class, and so stops at a word's end:
        // in "ab  cd" offset 0 gives 2 and offset 2 gives 6.
        if (forward) {
            while (i < last && class_at(text, bounds[i]) == core::CharClass::Space)
                ++i;
            // Only white space was left, or the text is empty.
            if (i >= last)
                return text.size();
            const core::CharClass run = class_at(text, bounds[i]);
            while (i < last && class_at(text, bounds[i]) == run)
                ++i;
            return bounds[i];
        }
        // Going backward, an offset inside a grapheme counts from that grapheme's end, so the
        // grapheme is crossed too.
        if (bounds[i] < from)
            ++i;
        // Backward skips white space, then one run, and stops at a word's start: in "ab  cd"
        // offset 6 gives 4 and offset 4 gives 0.
        while (i > 0 && class_at(text, bounds[i - 1]) == core::CharClass::Space)
            --i;
        if (i == 0)
            return 0;
        const core::CharClass run = class_at(text, bounds[i - 1]);
        while (i > 0 && class_at(text, bounds[i - 1]) == run)
            --i;
        return bounds[i];
    }
    // Lines here are separated by '\n' only; soft-wrapped rows play no part.
    case FieldUnit::Line:
        if (!field.multi_line)
            return forward ? text.size() : 0;
        if (forward) {
            const std::size_t at = text.find('\n', from);
            return at == std::string_view::npos ? text.size() : at;
        }
        if (from == 0)
            return 0;
        // The search starts one byte before the offset so that a caret already at a line's start
        // stays: in "ab\ncd" offset 3 finds the break at 2 and returns 3. The test for 0 above
        // keeps the subtraction from wrapping.
        const std::size_t at = text.rfind('\n', from - 1);
        return at == std::string_view::npos ? 0 : at + 1;
    }
    return from;
}

void field_delete(TextField& field, FieldUnit unit, bool forward)
{
    // An empty selection is stretched over the unit by moving the anchor, so both cases delete
    // through the same replacement.
    if (field.caret == field.anchor)
        field.anchor = field_move_target(field, field.caret, unit, forward);
    // Still empty at the edge of the text: no undo step is recorded, but the typing run ends.
    if (field.caret == field.anchor) {
        field.coalesce = false;
        return;
    }
    field_replace_selection(field, {}, false);
}

bool field_undo_redo(TextField& field, bool undo)
{
    std::vector<FieldSnapshot>& from = undo ? field.undo : field.redo;
    std::vector<FieldSnapshot>& to = undo ? field.redo : field.undo;
    if (from.empty())
        return false;
    FieldSnapshot snapshot = std::move(from.back());
    from.pop_back();
    // The current state goes onto the opposite stack before it is overwritten, so the step can be
    // reversed. Calling field_replace_selection here would empty the redo stack.
    to.push_back({std::move(field.text), field.caret, field.anchor});
    field.text = std::move(snapshot.text);
    field.caret = clamp_offset(field.text, snapshot.caret);
    field.anchor = clamp_offset(field.text, snapshot.anchor);
    field.coalesce = false;
    field.preferred_x.reset();
    field.caret_affinity = false;
    return true;
}

// A repeated entry moves to the newest place: pushing "a" onto a, b, c gives b, c, a. Browsing
// ends even for an empty text. The argument must not view an entry of the history, because entries
// are erased before it is copied.
void field_history_push(TextField& field, std::string_view text)
{
    field.history_index.reset();
    if (text.empty())
        return;
    std::vector<std::string>& history = field.history;
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    // Leaves one place free for the new entry: with 50 stored, 50 - 50 + 1 drops one.
    if (history.size() >= field_history_limit)
        history.erase(history.begin(),
                      history.begin() +
                          static_cast<std::ptrdiff_t>(history.size() - field_history_limit + 1));
    history.emplace_back(text);
}

void text_field_select_all(TextField& field)
{
    field.anchor = 0;
    field.caret = field.text.size();
    field.coalesce = false;
    field.preferred_x.reset();
    field.caret_affinity = false;
}

bool text_field_insert(TextField& field, std::string_view text)
{
    const std::string accepted = field_filter_text(text, field.multi_line, field.filter);
    // When nothing passes the filter, the selection is kept instead of being deleted.
    if (accepted.empty())
        return false;
    const std::string before = field.text;
    field_replace_selection(field, accepted, true);
    // Typing "a" over a selected "a" reports false, although the selection has collapsed.
    return field.text != before;
}

std::optional<std::string> text_field_cut_copy(TextField& field, bool cut)
{
    if (field.masked || field.caret == field.anchor)
        return std::nullopt;
    // Copied into its own string first, since the selected text is a view into the text that the
    // cut changes.
    std::string copied(field_selected_text(field));
    if (cut)
        field_replace_selection(field, {}, false);
    return copied;
}

bool text_field_key(TextField& field, const KeyInput& key)
{
    if (!key.pressed)
        return false;
    const bool control = (key.modifiers & modifier::control) != 0;
    const bool shift = (key.modifiers & modifier::shift) != 0;
    const bool alt = (key.modifiers & modifier::alt) != 0;
    if (control && !alt) {
        switch (key.key) {
        case 'a':
            text_field_select_all(field);
            return true;
        case 'z':
            // Counts as taken even when there is nothing to undo or redo.
            field_undo_redo(field, !shift);
            return true;
        case 'y':
            field_undo_redo(field, false);
            return true;
        default:
            break;
        }
    }
    const FieldUnit step = control ? FieldUnit::Word : FieldUnit::Grapheme;
    switch (key.key) {
    case key::left:
    case key::right: {
        const bool forward = key.key == key::right;
        // With Control held, the motion starts from the caret even if text is selected.
        if (!shift && field.caret != field.anchor && !control) {
            // An arrow without Shift first collapses the selection to its side.
            const auto [start, end] = field_selection(field);
            field_move_caret(field, forward ? end : start, false);
            return true;
        }
        field_move_caret(field, field_move_target(field, field.caret, step, forward), shift);
        return true;
    }
    case key::home:
    case key::end:
        field_move_caret(
            field, field_move_target(field, field.caret, FieldUnit::Line, key.key == key::end),
            shift);
        return true;
    case key::backspace:
    case key::delete_key:
        field_delete(field, step, key.key == key::delete_key);
        return true;
    case key::up:
    case key::down:
    case key::page_up:
    case key::page_down:
        // A one-line field has no rows to move between: the caret goes to its start or end.
        if (field.multi_line)
            return false;
        field_move_caret(field,
                         key.key == key::down || key.key == key::page_down ? field.text.size() : 0,
                         shift);
        return true;
    case key::enter:
    case key::keypad_enter:
    case key::escape:
    case key::tab:
        return false;
    default:
        break;
    }
    // Text arriving with Control or Alt, or holding control characters, is left to the caller.
    if (control || alt || key.text.empty() || text_has_control_chars(key.text))
        return false;
    // The result is ignored on purpose of the return value: a character the filter refuses is
    // still a key the field has taken.
    text_field_insert(field, key.text);
    return true;
}

// Works on positions in the history, where the history's size means "not browsing". With entries
// a, b and the typed text c, a step back first stores c, skips it as equal to the text, and shows
// b; a step forward then shows c, and another empties the field.
bool field_history_step(TextField& field, bool previous)
{
    std::vector<std::string>& history = field.history;
    const std::optional<std::size_t> browsing = field.history_index;
    if (!field.text.empty() &&
        std::find(history.begin(), history.end(), field.text) == history.end()) {
        const std::size_t before = history.size();
        // The push resets history_index, so the position saved in browsing is restored below. If
        // the browsed entry was itself the one dropped, browsing restarts from the newest.
        field_history_push(field, field.text);
        // Remembering may have dropped the oldest entry: the browsed one moved down with it.
        if (browsing && before + 1 > history.size())
            field.history_index = *browsing > 0 ? std::optional(*browsing - 1) : std::nullopt;
        else
            field.history_index = browsing;
    }
    std::size_t at = field.history_index.value_or(history.size());
    std::string chosen;
    if (previous) {
        while (at > 0 && history[at - 1] == field.text)
            --at;
        // No older entry that differs; the text stays, though it may just have been remembered.
        if (at == 0)
            return false;
        --at;
        field.history_index = at;
        chosen = history[at];
    } else {
        ++at;
        while (at < history.size() && history[at] == field.text)
            ++at;
        if (at < history.size()) {
            field.history_index = at;
            chosen = history[at];
        } else {
            field.history_index.reset();
        }
    }
    if (chosen == field.text)
        return false;
    field_set_text(field, chosen);
    // field_set_text leaves everything selected, and the next typed character would replace the
    // entry; this collapses the selection.
    field_move_caret(field, field.text.size(), false);
    field.preferred_x.reset();
    return true;
}

// Works on bytes without decoding: in UTF-8, C1 controls are 0xC2 followed by 0x80 to 0x9F. U+0085
// (C2 85) is found, while U+00A0 (C2 A0) is not.
bool text_has_control_chars(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1)
            return true;
    }
    return false;
}

// In "ab  cd" offset 2 selects 2 to 4, the spaces, and an offset of 6 or more selects the last
// run, 4 to 6. An empty text gives an empty range.
std::pair<std::uint64_t, std::uint64_t> field_word_at(const TextField& field, std::uint64_t offset)
{
    const std::string_view text = field.text;
    const std::vector<std::uint64_t> bounds = grapheme_bounds(text);
    if (bounds.size() < 2)
        return {0, 0};
    // The grapheme containing the offset: the first whose end lies beyond it, else the last.
    const std::size_t count = bounds.size() - 1;
    std::size_t g = count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (bounds[i + 1] > offset) {
            g = i;
            break;
        }
    }
    const core::CharClass run = class_at(text, bounds[g]);
    std::size_t start = g;
    while (start > 0 && class_at(text, bounds[start - 1]) == run)
        --start;
    std::size_t end = g + 1;
    while (end < count && class_at(text, bounds[end]) == run)
        ++end;
    return {bounds[start], bounds[end]};
}

std::uint64_t field_offset_at_point(const FieldLayoutCache& layout, float x)
{
    if (!layout.text || layout.positions.empty())
        return 0;
    // Converts to the text's own origin: with the field at 100, a scroll of 20 and x at 130, the
    // result is 50.
    const float local = x - (layout.rect.x - layout.scroll);
    std::uint64_t best = layout.positions.front().first;
    float best_distance = std::abs(layout.positions.front().second - local);
    for (const auto& [offset, px] : layout.positions) {
        const float distance = std::abs(px - local);
        // The strict comparison lets the earlier entry win a tie.
        if (distance < best_distance) {
            best = offset;
            best_distance = distance;
        }
    }
    return best;
}

// Spaces are refused, so pasting "12, 5" through field_filter_text leaves "12,5".
bool field_filter_line_column(char32_t c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == ':';
}

} // namespace quorv::app
