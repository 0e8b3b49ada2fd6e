/*
 * Keeps a list of caret places with an index to the current one, and moves through it. Recording
 * compares the active document's caret with the last one seen, then either rewrites the current
 * entry or cuts off what lies ahead and appends. Stepping records first, so the place being left
 * is in the list, then activates the neighbouring entry's document and puts the caret there, at
 * once or after its load. The index, the last-seen marker and the edit marker live in the window's
 * editing state and are shared by both paths.
 */
#include "quorv-app/editor_commands/nav_history.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/panes/document_set.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorv::app {

namespace {

/// A move of at most this many lines within one document updates the current entry.
constexpr std::uint64_t k_near_lines = 10;

bool same_path(const NavEntry& entry, const editor::Document& doc)
{
    // A document whose path changed under the same id fails this test, so recording goes on and
    // stores the new path in the entry.
    return entry.path == doc.path;
}

bool is_existing_file(const std::string& path)
{
    // With the error code overload a failing lookup gives false instead of throwing, and the
    // caller then drops the entry.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

/// Activates the entry's document: the open one with its id, else with its path, else its file
/// opened anew. False when none can be shown.
bool activate_entry(WindowState& window, const NavEntry& entry)
{
    // An id found at or beyond the open count does not count as open, and the search goes on by
    // path.
    if (std::optional<std::size_t> index = editor::docs_find_id(window.docs, entry.document_id);
        index && *index < window.docs.open_count) {
        window.docs.active = index;
        return true;
    }
    // A document without a path can be found again by its id only.
    if (!entry.path)
        return false;
    for (std::size_t i = 0; i < window.docs.open_count && i < window.docs.docs.size(); ++i) {
        if (window.docs.docs[i].path == entry.path) {
            window.docs.active = i;
            return true;
        }
    }
    if (!is_existing_file(*entry.path))
        return false;
    const std::size_t index = editor::docs_open_path(window.docs, *entry.path);
    window.docs.active = index;
    start_document_load(window, index);
    return editor_active_document(window) != nullptr;
}

/// The caret on (line, column), scrolled into view unless its line shows already.
void place_caret(WindowState& window, std::uint64_t line, std::uint64_t column)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr || !editor::doc_has_text_view(*doc))
        return;
    const core::DocText& text = doc->text;
    const std::uint64_t lines = core::text_len_lines(text);
    const LineIndex at(std::min(line, lines == 0 ? 0 : lines - 1));
    const CharIndex pos = core::text_line_to_char(text, at) +
                          std::min(CharIndex(column), core::text_line_len_chars(text, at));
    editor_scroll_to_offset(window, at.value(), KeepVisible::Yes, 1.0F / 3.0F);
    editor_set_selection(window, pos, pos);
}

} // namespace

void nav_history_record(WindowState& window)
{
    const editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    NavHistory& nav = window.editing.nav;
    const NavMarker seen{doc->id, doc->selection.head.value(), doc->version};
    const bool current_valid = nav.current < nav.entries.size();
    // Idle steps mostly end here. The jump flag is cleared too, so a jump that moved nothing
    // cannot split off a later small move.
    if (nav.last_seen == seen && current_valid && nav.entries[nav.current].document_id == doc->id &&
        same_path(nav.entries[nav.current], *doc)) {
        nav.jump = false;
        return;
    }
    nav.last_seen = seen;
    const core::LineCol at = core::text_char_to_line_col(doc->text, doc->selection.head);
    const NavEntry entry{doc->path, doc->id, at.line.value(), at.column.value()};
    // True when the same document's version differs from the one stored at the last full
    // recording; the caret field of that marker is not compared and stays 0.
    const bool edited =
        nav.edit && nav.edit->document_id == doc->id && nav.edit->version != doc->version;
    nav.edit = NavMarker{doc->id, 0, doc->version};
    if (nav.entries.empty()) {
        nav.entries.push_back(entry);
        nav.current = 0;
        return;
    }
    const bool jump = nav.jump;
    nav.jump = false;
    if (current_valid) {
        NavEntry& current = nav.entries[nav.current];
        // A jump counts as near only when it lands exactly on the current entry's line and column.
        const bool near = current.document_id == doc->id &&
                          (!jump || (current.line == entry.line && current.column == entry.column));
        const std::uint64_t distance =
            entry.line > current.line ? entry.line - current.line : current.line - entry.line;
        if (near && (edited || distance <= k_near_lines)) {
            current = entry;
            return;
        }
        nav.entries.resize(nav.current + 1);
    }
    nav.entries.push_back(entry);
    if (nav.entries.size() > k_nav_history_limit)
        nav.entries.erase(nav.entries.begin());
    nav.current = nav.entries.size() - 1;
}

void nav_history_step(WindowState& window, NavDirection direction)
{
    nav_history_record(window);
    NavHistory& nav = window.editing.nav;
    const bool forward = direction == NavDirection::Forward;
    for (;;) {
        if (nav.entries.empty() || (forward && nav.current + 1 >= nav.entries.size()) ||
            (!forward && nav.current == 0))
            return;
        const std::size_t target = forward ? nav.current + 1 : nav.current - 1;
        // Copied, because the deferred action and the erase below must not depend on the list's
        // storage.
        const NavEntry entry = nav.entries[target];
        if (activate_entry(window, entry)) {
            window.focus = FocusArea::Editor;
            editor::Document& doc = *editor_active_document(window);
            if (doc.load_pending) {
                const std::uint64_t id = doc.id;
                // The caret can only be placed once the text is there. By then another document
                // may be active, so the action checks the id first.
                window.loads.waiting.push_back(
                    {id, make_window_action([id, entry](WindowState& later) {
                         const editor::Document* now = editor_active_document(later);
                         if (now != nullptr && now->id == id)
                             place_caret(later, entry.line, entry.column);
                     })});
            } else {
                place_caret(window, entry.line, entry.column);
            }
            nav.current = target;
            // A reopened file has a new id, which the entry takes over so that the next recording
            // sees it as the same place.
            nav.entries[target].document_id = doc.id;
            nav.edit = NavMarker{doc.id, 0, doc.version};
            return;
        }
        // Going back from index 3, a dead entry 2 is erased and the index becomes 2, still the
        // same place; the next try is 1. Each failure shortens the list, so the loop ends.
        nav.entries.erase(nav.entries.begin() + static_cast<std::ptrdiff_t>(target));
        if (target < nav.current)
            --nav.current;
    }
}

} // namespace quorv::app
