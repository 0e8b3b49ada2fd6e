/*
 * Copies, cuts and pastes text for all cursors of the active document. When every cursor is a bare
 * caret, whole lines are taken, and the window's clipboard slot remembers that along with the
 * text. Pasting reads the clipboard through a callback and compares the result with the slot, to
 * decide whether the text goes in as lines or at the carets. Changes to the document go through
 * editor_apply_action.
 */
#include "quorv-app/editor_commands/clipboard.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

/// The whole line under each caret with its line break (a last line without one gets one), each
/// line once.
std::string caret_lines(const editor::Document& doc, const core::Selection& selection)
{
    const core::DocText& text = doc.text;
    std::string out;
    // Only the line before is compared, which is enough as long as the ranges come in text order:
    // carets on one line are then neighbours.
    std::optional<std::uint64_t> previous;
    for (const core::SelRange& range : selection.ranges) {
        const LineIndex line = core::text_char_to_line(text, range.head);
        if (previous == line.value())
            continue;
        previous = line.value();
        const CharIndex start = core::text_line_to_char(text, line);
        const CharIndex end = start + core::text_line_len_chars(text, line);
        // An empty line contributes nothing here and only its break below, so copying it still
        // yields a line.
        out += core::text_slice_to_string(text, start, end);
        out += '\n';
    }
    return out;
}

} // namespace

void editor_copy(WindowState& window, CopyMode mode)
{
    const editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const core::Selection selection = core::cursor_collect_selections(*doc);
    // A single real selection among the cursors turns line copying off; the bare carets are then
    // skipped.
    const bool lines = core::cursors_all_carets(*doc);
    std::string text;
    if (lines) {
        text = caret_lines(*doc, selection);
    } else {
        for (const core::SelRange& range : selection.ranges) {
            if (range.is_caret())
                continue;
            // The break goes between the parts only: selections "ab" and "cd" give "ab", a break
            // and "cd", with none at the end.
            if (!text.empty())
                text += '\n';
            text += core::text_slice_to_string(doc->text, range.lower(), range.upper());
        }
    }
    ClipboardSlot& slot = window.editing.clipboard;
    clipboard_write_text(slot, std::move(text), true);
    // The flag belongs to the text just written and is set on every copy. Left over from an
    // earlier one, it would make a copied selection paste as lines.
    slot.own_lines = lines;
    // The text is already in the clipboard, so deleting comes last. The kind of deletion matches
    // what was copied: whole lines for carets, the selected text otherwise.
    if (mode == CopyMode::Cut)
        editor_apply_action(window, core::EditorAction::of(lines ? core::ActionKind::DeleteLine
                                                                 : core::ActionKind::DeleteLeft));
}

void editor_paste(WindowState& window)
{
    const editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    // The callback keeps the id, not the pointer, because the document may be closed or another
    // tab chosen before the text arrives. It looks the document up again and drops the paste if it
    // is a different one.
    const std::uint64_t id = doc->id;
    clipboard_read(window, ClipboardRequest{}, [id](WindowState& window, ClipboardReadResult read) {
        const editor::Document* doc = editor_text_document(window);
        if (doc == nullptr || doc->id != id)
            return;
        // Text that is there but cannot be pasted is said so; nothing at all stays quiet.
        if (read.status == ClipboardReadStatus::Invalid ||
            read.status == ClipboardReadStatus::TooLarge) {
            show_notice(window, i18n::format_localized_message_current(
                                    read.status == ClipboardReadStatus::Invalid
                                        ? "editor-paste-not-utf8"
                                        : "editor-paste-too-large"));
            return;
        }
        if (read.status != ClipboardReadStatus::Ok || read.bytes.empty())
            return;
        const ClipboardSlot& slot = window.editing.clipboard;
        // The flag alone is not enough: another program may have changed the clipboard since, so
        // the bytes must equal the slot's text too. With a selection present, even an own line is
        // pasted as plain text.
        const bool as_lines =
            slot.own_lines && slot.own_text == read.bytes && core::cursors_all_carets(*doc);
        core::EditorAction action = core::EditorAction::of(as_lines ? core::ActionKind::PasteLines
                                                                    : core::ActionKind::PasteText);
        // The bytes are moved only here, after the comparison above has used them.
        action.text = std::move(read.bytes);
        editor_apply_action(window, std::move(action));
    });
}

} // namespace quorv::app
