/*
 * Puts loaded text into a document. doc_install_text swaps in the text and its file details, drops
 * layout state tied to the old text, and works out read-only status and indentation.
 * doc_replace_text builds on it for a document with a caret and history: it notes the caret's
 * place, installs, then resets history, cursors and highlighting.
 */
#include "quorv-editor/document/text_install.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/indent.h"
#include "quorv-editor/document/preview_kind.h"

#include <algorithm>

namespace quorv::editor {

namespace {

bool read_only_preview_active(const Document& doc)
{
    // A table view counts only outside live mode.
    return doc.image_preview || doc.previewing || (doc.table_view && !doc.live_mode);
}

std::optional<core::Indentation> detect_text_indent(const core::DocText& text)
{
    core::IndentStats stats;
    const std::size_t lines =
        std::min<std::size_t>(core::text_len_lines(text), core::k_indent_detect_lines);
    for (std::size_t line = 0; line < lines; ++line) {
        const CharIndex start = core::text_line_to_char(text, LineIndex(line));
        const CharIndex length = core::text_line_len_chars(text, LineIndex(line));
        // This first cut limits characters, which keeps the slice short even on a huge line.
        const CharIndex end =
            start +
            CharIndex(std::min<std::uint64_t>(length.value(), core::k_indent_detect_line_bytes));
        std::string head = core::text_slice_to_string(text, start, end);
        // Characters can take several bytes, so a second cut limits bytes and the trim removes a
        // character it split. With a limit of 5, three two-byte characters shrink from 6 bytes to
        // 5, then to 4.
        head.resize(std::min(head.size(), core::k_indent_detect_line_bytes));
        head.resize(core::utf8_trim_partial_tail(head));
        if (core::indent_stats_add_line(stats, line, head))
            break;
    }
    const core::DetectedIndent found = core::indent_stats_result(stats);
    switch (found.kind) {
    case core::DetectedIndent::Kind::Tabs:
        return core::Indentation{core::IndentKind::Tabs, 1};
    case core::DetectedIndent::Kind::Spaces:
        return core::Indentation{core::IndentKind::Spaces, found.width};
    case core::DetectedIndent::Kind::Undecided:
        break;
    }
    return std::nullopt;
}

} // namespace

void doc_install_text(Document& doc, LoadedText loaded)
{
    // Points into loaded.text, so it has to be used before the text is moved out below.
    const core::LargeText* large = loaded.text.find_large();
    const bool base = loaded.encoding.kind == search::TextEncodingKind::Lossy ||
                      loaded.encoding.kind == search::TextEncodingKind::Binary ||
                      (large != nullptr && large->has_capped_lines());
    doc.read_only = base;
    if (read_only_preview_active(doc)) {
        // The text's own status is kept aside while a preview forces read-only. An editable file
        // in table view stores false here and gets true below, whereas a Markdown preview keeps
        // the text's own value.
        doc.read_only_before_preview = base;
        doc.read_only = doc_preview_kind(doc) == PreviewKind::Markdown ? base : true;
    }
    doc.position_trackers.invalidate_all();
    doc.text = std::move(loaded.text);
    doc.carriers.text_replaced(doc, doc.text);
    doc.long_lines.clear_entries();
    doc.fold_layout.wrap.reset();
    doc.fold_layout.entries.clear();
    doc.fold_layout.filter_ranges.clear();
    // Must follow the clearing above, so that the index is built from the emptied layout.
    core::fold_index_rebuild(doc.fold_layout);
    doc.encoding = loaded.encoding;
    doc.escape_record = std::move(loaded.escape_record);
    doc.decoded_from = std::move(loaded.decoded_from);
    doc.disk_mtime = loaded.modified;
    doc.disk_size = loaded.file_size;
    doc.line_ending = loaded.line_ending;
    doc.disk_conflict = false;
    doc.detected_indent = detect_text_indent(doc.text);
    // A single line has no break to show which ending the file uses, so the configured one wins;
    // longer texts keep the loaded ending.
    if (const std::optional<core::LineEnding> ending = doc.editorconfig.end_of_line;
        ending && core::text_len_lines(doc.text) == 1)
        doc.line_ending = *ending;
}

void doc_replace_text(Document& doc, LoadedText loaded)
{
    // Taken before the install, as a character offset into the old text would mean nothing in the
    // new one.
    const core::LineCol head = core::text_char_to_line_col(doc.text, doc.selection.head);
    doc_install_text(doc, std::move(loaded));
    core::EditHistory& history = doc.history;
    history.checkpoint.reset();
    history.group_depth = 0;
    history.last_push_in_group = false;
    // Recorded edits refer to positions in the old text and cannot be replayed on the new.
    history.undo.clear();
    history.redo.clear();
    history.bytes = 0;
    history.base_seq = 0;
    history.saved_seq = 0;
    history.no_merge_next = true;
    doc.history_snapshots.clear();
    const CharIndex caret = core::doc_line_col_to_char(doc.text, head.line, head.column);
    // Only the head survives; a selected range collapses to a caret.
    doc.selection = core::SelRange::caret(caret);
    // Secondary cursors named places in the old text.
    core::cursors_clear_secondaries(doc);
    doc.motion_column.reset();
    // No span is passed, so every line is invalidated from the top without a shift.
    if (doc.highlighter && doc.highlighter->has_cache())
        doc.highlighter->invalidate_from_line(LineIndex(0), LineIndex(0), std::nullopt);
    core::doc_note_edit(doc, CharIndex(0), LineIndex(0));
}

} // namespace quorv::editor
