/*
 * Builds bookmark rows, merges resolved inlay hints into the stored ones, decides which tabs take
 * part in language-server work, rebuilds the text at a history mark and carries a read-only tab
 * through a save-as. The hint and history functions lean on order: stored hints are sorted by
 * anchor, and undo entries grow in sequence number towards the end. The two save-as functions form
 * a pair that shares the stash in the document: the first fills it, the second empties it.
 */
#include "quorv-editor/editing/document_checks.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/preview_kind.h"

#include <algorithm>
#include <utility>

namespace quorv::editor {

namespace {

std::string bookmark_preview(const core::DocText& text, std::uint64_t line)
{
    if (line >= core::text_len_lines(text))
        return {};
    const core::TextLine value = core::text_line(text, LineIndex(line));
    // This length stops before the line break, so the break cannot end up in the preview.
    const std::uint64_t length = core::text_line_len_chars(text, LineIndex(line)).value();
    const core::RopeSlice view =
        core::text_line_as_rope_slice(value).slice(CharIndex(0), CharIndex(length));
    core::RopeChars chars = view.chars_at(CharIndex(0));
    std::string out;
    std::uint64_t taken = 0;
    bool started = false;
    while (const std::optional<char32_t> c = chars.next()) {
        if (!started) {
            if (core::unicode_is_white_space(*c))
                continue;
            started = true;
        }
        // The test comes before the append, so the ellipsis appears only when one more char
        // exists: a line of exactly 160 chars is shown whole, and one of 200 gives 160 chars and
        // the ellipsis.
        if (taken == k_bookmark_preview_chars) {
            out += "\u2026";
            break;
        }
        core::utf8_push(out, *c);
        ++taken;
    }
    return out;
}

// Parts take precedence over the plain label, so a hint in parts and one with a single string
// compare equal when they read the same.
std::string label_text(const StoredHint& hint)
{
    if (hint.parts.empty())
        return hint.label;
    std::string text;
    for (const HintLabelPart& part : hint.parts)
        text += part.text;
    return text;
}

} // namespace

bool hint_apply_resolved(DocLspState* state, std::uint64_t anchor, std::size_t index,
                         StoredHint resolved)
{
    if (state == nullptr || state->hints.stale)
        return false;
    std::vector<StoredHint>& hints = state->hints.hints;
    const auto first =
        std::lower_bound(hints.begin(), hints.end(), anchor,
                         [](const StoredHint& h, std::uint64_t value) { return h.anchor < value; });
    // With anchors 3, 7, 7, anchor 7 and index 1 give 1 + 1 = 2, the second hint at 7. An index
    // past the hints of that anchor runs off the end or meets another anchor, and the next test
    // rejects both.
    const auto offset = static_cast<std::size_t>(first - hints.begin()) + index;
    if (offset >= hints.size() || hints[offset].anchor != anchor)
        return false;
    StoredHint& stored = hints[offset];
    if (label_text(stored) != label_text(resolved))
        return false;
    // Moving out of the stored hint is fine from here on, since no later path returns before it is
    // overwritten. Part tooltips are matched by position, which has a meaning only when both hints
    // have the same number of parts.
    if (resolved.parts.empty())
        resolved.parts = std::move(stored.parts);
    else if (resolved.parts.size() == stored.parts.size()) {
        for (std::size_t k = 0; k < resolved.parts.size(); ++k) {
            if (!resolved.parts[k].tooltip)
                resolved.parts[k].tooltip = std::move(stored.parts[k].tooltip);
        }
    }
    if (!resolved.tooltip)
        resolved.tooltip = std::move(stored.tooltip);
    // Where the hint sits and which server sent it are the store's own bookkeeping.
    resolved.label = stored.label;
    // Keeping the stored anchor also keeps the vector sorted, which the binary search above
    // depends on.
    resolved.anchor = stored.anchor;
    resolved.server_id = stored.server_id;
    resolved.state_word = stored.state_word;
    resolved.width =
        hint_label_width(resolved.label, resolved.padding_left, resolved.padding_right);
    stored = std::move(resolved);
    return true;
}

std::vector<LocationEntry> bookmark_entries(const Document& doc,
                                            const std::vector<std::uint64_t>& lines)
{
    std::vector<LocationEntry> entries;
    entries.reserve(lines.size());
    const std::string title = doc_title(doc);
    for (const std::uint64_t line : lines)
        entries.push_back({doc.path, title, line, bookmark_preview(doc.text, line)});
    return entries;
}

bool tab_is_plain_local_file(const Document& doc)
{
    return doc.path && doc.path->starts_with('/') && !doc.read_only && !doc.load_pending &&
           doc_has_text_view(doc) && !doc.previewing && !doc.live_mode && doc.text.is_rope();
}

std::optional<core::Rope> doc_text_at_history_mark(const core::Document& doc)
{
    const core::Rope* current = doc.text.find_rope();
    if (current == nullptr)
        return std::nullopt;
    core::DocText copy{core::Rope(*current)};
    if (!doc.history.checkpoint)
        return *copy.find_rope();
    const std::uint64_t mark = doc.history.checkpoint->seq;
    const std::vector<core::HistoryEntry>& undo = doc.history.undo;
    // Walks from the newest entry back and stops at the first one that is not newer than the mark.
    for (auto entry = undo.rbegin(); entry != undo.rend() && entry->seq > mark; ++entry) {
        if (entry->kind == core::EntryKind::Snapshot) {
            // A whole-text replacement: the snapshot kept for it is the text before it.
            const auto kept =
                std::find_if(doc.history_snapshots.begin(), doc.history_snapshots.end(),
                             [&](const auto& s) { return s.first == entry->seq; });
            if (kept != doc.history_snapshots.end() && kept->second.is_rope())
                copy = core::DocText(core::Rope(*kept->second.find_rope()));
            continue;
        }
        // Edits are undone last to first, because a later edit's start counts the changes made
        // before it. Undoing an insertion of "1" at 4 in "base1" replaces one char with nothing
        // and gives "base".
        for (auto edit = entry->edits.rbegin(); edit != entry->edits.rend(); ++edit)
            core::text_replace(copy, edit->start, core::chars_of(edit->inserted), edit->removed);
    }
    return *copy.find_rope();
}

void doc_prepare_save_as(Document& doc)
{
    if (!doc_has_text_view(doc) || !doc.special_title)
        return;
    doc.read_only_tab_stash = std::move(doc.special_title);
    // A moved-from optional still holds a value, so without the reset the document would still
    // count as having a special title.
    doc.special_title.reset();
    doc.save_as_text_empty = core::text_len_chars(doc.text).value() == 0;
    doc.read_only = false;
}

void doc_restore_read_only_tab(Document& doc)
{
    // A path means the save-as went through, so the document stays writable.
    if (doc.path)
        return;
    // Taking the stash out empties it, so a second call changes nothing, and a document that had
    // no stash is not made read-only.
    std::optional<std::string> stashed = std::exchange(doc.read_only_tab_stash, std::nullopt);
    if (!stashed)
        return;
    doc.special_title = std::move(stashed);
    doc.read_only = true;
}

} // namespace quorv::editor
