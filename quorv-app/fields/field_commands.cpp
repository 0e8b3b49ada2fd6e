/*
 * Runs the window's single prompt and the edits of whichever text field has the focus. Keys and
 * typed text change a field, and a real change is passed to one follow-up that picks its reaction
 * by focus: a find refresh, a picker query or a live caret move. Submitting takes the text and
 * kind out of the prompt, closes it and then acts by kind. An open prompt is one whose field is
 * set, as the kind outlives closing.
 */
#include "quorv-app/fields/field_commands.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/editor_commands/reveal.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/workspace/file_dialog.h"
#include "quorv-app/picker/picker.h"
#include "quorv-editor/find/position_spec.h"
#include "quorv-editor/hex/hex_view.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quorv::app {

namespace {

/// The caret shows at once after a field command.
void stamp_activity(WindowState& window)
{
    // Restarting the blink phase gives the caret its full visible time after each key.
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
}

/// The go-to-line prompt's text as a caret position; none when it gives none.
std::optional<GotoPosition> typed_position(std::string_view text)
{
    const std::optional<editor::PositionSpec> spec = editor::goto_parse_position_spec(text);
    if (!spec)
        return std::nullopt;
    // Only the start of the parsed specification is used.
    GotoPosition position;
    position.line = spec->start.line;
    position.column = spec->start.column;
    return position;
}

/// An offset typed as "0x4E" or "78"; none for anything else.
std::optional<std::uint64_t> typed_offset(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int base = 10;
    // Needs a digit after the prefix: a bare "0x" stays decimal, where parsing stops at the x and
    // the text is refused. "0x4E" becomes "4E" in base 16, which is 78.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Parsing must use up the whole text, so "12a" gives none, as does a number too large for 64
    // bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

/// Selects the byte at the offset in the active document's hex view (the last byte for an
/// offset past the end).
void hex_go_to_offset(WindowState& window, std::uint64_t offset)
{
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size())
        return;
    editor::HexView* hex = window.docs.docs[*window.docs.active].hex_view.get();
    if (hex == nullptr)
        return;
    // Anchor and head together select a single byte. The zero case keeps size - 1 from wrapping
    // around in an empty view.
    hex->anchor = hex->head = hex->size == 0 ? 0 : std::min(offset, hex->size - 1);
    mark_redraw(window);
}

bool go_to_line_prompt(const WindowState& window)
{
    // The tag alone is not enough, since it remains after the prompt has closed.
    return window.prompt.field && window.prompt.kind.tag == PromptTag::GoToLine;
}

} // namespace

void prompt_open(WindowState& window, InputPromptKind kind, TextField field)
{
    window.prompt.field = std::move(field);
    window.prompt.kind = std::move(kind);
    window.prompt.dragging = false;
    // A composition begun in another field must not show up in the new prompt.
    window.input.preedit_field.clear();
    window.input.preedit_cursor.reset();
    window.focus = FocusArea::Prompt;
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void prompt_close(WindowState& window)
{
    window.prompt.field.reset();
    window.prompt.dragging = false;
    window.input.preedit_field.clear();
    // Focus that has already moved elsewhere is left where it is.
    if (window.focus == FocusArea::Prompt)
        window.focus = FocusArea::Editor;
    mark_redraw(window);
}

bool prompt_is_open(const WindowState& window)
{
    return window.prompt.field.has_value();
}

TextField go_to_line_field()
{
    TextField field;
    field.filter = field_filter_line_column;
    return field;
}

bool prompt_field_key(WindowState& window, const KeyInput& key)
{
    if (!window.prompt.field || !key.pressed)
        return false;
    switch (key.key) {
    case key::enter:
    case key::keypad_enter:
        prompt_submit(window);
        return true;
    case key::escape:
        prompt_close(window);
        return true;
    default:
        break;
    }
    TextField& field = *window.prompt.field;
    // Comparing the text separates edits from mere caret moves: an arrow key is taken and restarts
    // the blink but triggers no follow-up.
    const std::string before = field.text;
    if (!text_field_key(field, key))
        return false;
    if (field.text != before)
        field_edited_followup(window);
    stamp_activity(window);
    return true;
}

void prompt_submit(WindowState& window)
{
    if (!window.prompt.field)
        return;
    // Both are copied before closing, which destroys the field. Closing first also means that the
    // action starts with the focus back in the editor and that anything it opens is not closed
    // again.
    const std::string text = window.prompt.field->text;
    const PromptTag tag = window.prompt.kind.tag;
    prompt_close(window);
    if (tag == PromptTag::GoToLine) {
        // The caret follows the typing already; Enter makes sure it stands on the final text.
        if (const std::optional<GotoPosition> position = typed_position(text))
            reveal_location_in_active_tab(window, *position);
    } else if (tag == PromptTag::GoToOffset) {
        if (const std::optional<std::uint64_t> offset = typed_offset(text))
            hex_go_to_offset(window, *offset);
    } else if (tag == PromptTag::SaveAs) {
        save_as_prompt_submit(window, text);
    } else if (tag == PromptTag::OpenPath) {
        open_chosen_path(window, text);
    }
    // The prompts of the git and Vim kinds are acted on by their openers' features.
}

// Goes by the window's focus, not by the field that changed, so callers must edit the focused
// field. Other prompt kinds and focus areas need no follow-up and return early.
void field_edited_followup(WindowState& window)
{
    if (window.focus == FocusArea::FindField || window.focus == FocusArea::ReplaceField) {
        find_refresh_for_active_view(window);
        return;
    }
    if (window.focus == FocusArea::PickerQuery) {
        picker_query_changed(window);
        return;
    }
    if (window.focus != FocusArea::Prompt || !go_to_line_prompt(window))
        return;
    // Text that is not yet a position leaves the caret where the last valid one put it.
    if (const std::optional<GotoPosition> position = typed_position(window.prompt.field->text))
        reveal_location_in_active_tab(window, *position);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void field_command_undo_redo(WindowState& window, TextField& field, bool undo)
{
    // The follow-up runs only if the history had a step to apply; the blink restarts either way.
    if (field_undo_redo(field, undo))
        field_edited_followup(window);
    stamp_activity(window);
}

void field_command_select_all(WindowState& window, TextField& field)
{
    text_field_select_all(field);
    stamp_activity(window);
}

void field_type_text(WindowState& window, TextField& field, std::string_view text)
{
    if (text_field_insert(field, text))
        field_edited_followup(window);
    stamp_activity(window);
}

} // namespace quorv::app
