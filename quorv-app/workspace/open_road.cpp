/*
 * Opens paths as tabs of a window and keeps the short histories of closed and recently shown
 * files. The two public open calls go through open_one, which finds or adds the tab, and then once
 * through finish_opening, which starts the read of the active tab alone. Tabs are remembered by
 * document id between steps, because indexes can shift when a tab is added, moved or discarded;
 * the id is looked up again before use. Reopening a closed file takes the same route and then sets
 * the caret, at once or when the load is done.
 */
#include "quorv-app/workspace/open_road.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/reveal.h"
#include "quorv-app/tabs/tab_close.h"
#include "quorv-app/tabs/tab_row_state.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-backend/target.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace quorv::app {

namespace {

constexpr std::size_t k_closed_tabs = 20;
constexpr std::size_t k_recently_opened = 30;
// The length is given because the text starts with a NUL: built from the pointer alone, the view
// would be empty. Ten counts the NUL, the eight letters and the hyphen.
constexpr std::string_view k_untitled_prefix{"\0untitled-", 10};

// Only indexes below this count are open tabs; documents past it stay in the vector without one.
// Taking the smaller number keeps an index under it valid in docs.
std::size_t open_tab_count(const WindowState& window)
{
    return std::min(window.docs.open_count, window.docs.docs.size());
}

// Redo counts too: after typing and undoing everything the undo stack is empty but the redo stack
// is not, and the tab still counts as edited.
bool doc_edited(const editor::Document& doc)
{
    return !doc.history.undo.empty() || !doc.history.redo.empty();
}

// Finds a document by id among the open tabs only; one that exists past the open count gives none,
// just like an unknown id.
std::optional<std::size_t> open_index_of(const WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    if (!index || *index >= open_tab_count(window))
        return std::nullopt;
    return index;
}

/// Whether the path names a folder. A remote path is answered from what the window already
/// knows (the workspace root, an open document), never by asking the host on the event loop;
/// a local one by its metadata, where any error means "not a folder".
bool path_looks_like_folder(const WindowState& window, const std::string& path)
{
    if (backend::path_is_remote(path)) {
        return window.docs.workspace && editor::path_equal(window.docs.workspace->root, path);
    }
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

void load_active(WindowState& window)
{
    const std::optional<std::size_t> active = active_tab_index(window);
    if (!active)
        return;
    const editor::Document& doc = window.docs.docs[*active];
    // in_flight holds the ids being read now. Without that test, showing a tab twice before its
    // text arrives would start two reads.
    if (doc.load_pending && !window.loads.in_flight.contains(doc.id))
        start_document_load(window, *active);
}

/// A file reached again from outside is read again when it could not be opened before.
void reset_failed_view(editor::Document& doc)
{
    if (doc.unsupported && !doc.load_pending && doc.path) {
        // The fresh document is made with the same id, so records that hold an id, such as the
        // preview tab, still match.
        editor::Document fresh = editor::doc_new_for_path(doc.id, *doc.path);
        editor::doc_replace(doc, std::move(fresh));
    }
}

/// Moves the caret of the reopened tab to where it was, clamped to the text it has now.
void place_reopened_caret(WindowState& window, std::uint64_t id, const std::string& path,
                          std::uint64_t caret)
{
    const std::optional<std::size_t> index = open_index_of(window, id);
    // When this runs after a delayed load, the user may have closed the tab or gone to another.
    // The caret is then left alone, since the reveal below acts on whichever tab is active.
    if (!index || window.docs.active != index)
        return;
    editor::Document& doc = window.docs.docs[*index];
    if (!doc.path || !editor::path_equal(*doc.path, path))
        return;
    const std::uint64_t length = core::text_len_chars(doc.text).value();
    // A caret stored at 8 in a file that now has 4 characters lands at 4, the end of the text. The
    // clamp comes before the line lookup, so the lookup is asked only about a position the text
    // has.
    const CharIndex at(std::min(caret, length));
    const std::uint64_t line = core::text_char_to_line(doc.text, at).value();
    GotoPosition position;
    position.line = static_cast<std::int64_t>(line) + 1;
    reveal_location_in_active_tab(window, position);
    core::cursors_clear_secondaries(doc);
    // Set after the reveal, which was given only a line, so that the exact character stands.
    doc.selection = core::SelRange::caret(at);
    doc.motion_column.reset();
    mark_redraw(window);
}

bool closed_file_exists(const std::string& path)
{
    // A remote file is not asked about on the event loop; its load reports what is missing.
    if (backend::path_is_remote(path))
        return true;
    std::error_code error;
    // Stricter than mere existence: a folder that has taken the name counts as gone, and so does a
    // path that gives an error.
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::optional<std::size_t> preview_tab_reusable(const WindowState& window)
{
    const std::optional<std::uint64_t> id = window.open_road.preview_tab;
    // An unset option counts as off. A recorded preview tab then stays open but may no longer be
    // replaced.
    if (!id || !window.config->tree_preview_on_click.value_or(false))
        return std::nullopt;
    const std::optional<std::size_t> index = open_index_of(window, *id);
    if (!index || doc_edited(window.docs.docs[*index]))
        return std::nullopt;
    return index;
}

std::optional<std::size_t> startup_tab_replaceable(const WindowState& window)
{
    const std::optional<std::uint64_t> id = window.startup_untitled_document;
    if (!id || open_tab_count(window) != 1)
        return std::nullopt;
    const std::optional<std::size_t> index = open_index_of(window, *id);
    if (!index || doc_edited(window.docs.docs[*index]))
        return std::nullopt;
    return index;
}

void tab_replace(WindowState& window, std::size_t old_index, std::size_t new_index)
{
    editor::DocumentSet& docs = window.docs;
    const std::size_t open = open_tab_count(window);
    // Equal indexes are refused because the discard at the end would remove the very tab that is
    // to stay.
    if (old_index >= open || new_index >= open || old_index == new_index)
        return;
    // Both ids are read before the move, which changes what the two indexes point at; the row edit
    // and the discard go by id.
    const std::uint64_t old_id = docs.docs[old_index].id;
    const std::uint64_t new_id = docs.docs[new_index].id;
    editor::docs_move_open(docs, new_index, old_index);
    // The row remembers what it painted: with the new id in the old one's slot it neither
    // grows the new tab in nor fades the old one out.
    TabRowMotion& motion = tab_row_motion(window.frame.tab_rows, docs.current_pane);
    if (motion.previous) {
        auto found = std::find(motion.previous->begin(), motion.previous->end(), old_id);
        if (found != motion.previous->end()) {
            // The new id is erased first so that it is not listed twice once it takes the old
            // one's slot. Erasing can shift the elements, hence the second search. With [5, 7, 9],
            // old 9 and new 5, the erase leaves [7, 9], the search finds 9 at index 1 and the
            // result is [7, 5].
            std::erase(*motion.previous, new_id);
            found = std::find(motion.previous->begin(), motion.previous->end(), old_id);
            *found = new_id;
        }
    }
    tab_discard(window, old_id);
}

namespace {

/// False when the path opened no tab (a folder, a pseudo name of a closed document).
bool open_one(WindowState& window, const std::string& raw_path, OpenTabOptions options)
{
    // An untitled document's pseudo name never reaches the file system: it shows that tab.
    if (const std::optional<std::uint64_t> untitled = parse_untitled_path_number(raw_path)) {
        if (const std::optional<std::size_t> index = open_index_of(window, *untitled)) {
            window.docs.active = index;
            window.focus = FocusArea::Editor;
            return true;
        }
        return false;
    }
    // A NUL followed by "untitled-4x" fails the parse above and is stopped here, before a file
    // system call could take the text as ending at the NUL.
    if (raw_path.empty() || raw_path.find('\0') != std::string::npos)
        return false;
    const std::string path = editor::path_normalize(raw_path);
    if (path_looks_like_folder(window, path)) {
        if (window.requests)
            push_window_request(*window.requests,
                                make_window_request(WindowRequest::Kind::OpenFolder, {path}));
        return false;
    }
    OpenRoadState& road = window.open_road;
    const std::optional<std::size_t> preview = preview_tab_reusable(window);
    // A recorded id without a reusable tab means the tab was edited, is no longer open, or
    // previews were switched off. The record is dropped in each case, also when this open is not a
    // preview.
    if (!preview && road.preview_tab) {
        // The preview becomes an ordinary tab; one the user edited counts as opened.
        const std::optional<std::size_t> kept = open_index_of(window, *road.preview_tab);
        road.preview_tab.reset();
        if (kept && doc_edited(window.docs.docs[*kept]) && window.docs.docs[*kept].path)
            recent_files_add(window, *window.docs.docs[*kept].path);
    }
    // Decided before the file's tab is added: afterwards the count would be two and the start-up
    // tab would never qualify.
    const std::optional<std::size_t> startup = startup_tab_replaceable(window);
    const std::optional<std::uint64_t> preview_id =
        preview ? std::optional(window.docs.docs[*preview].id) : std::nullopt;
    const std::optional<std::uint64_t> startup_id =
        startup ? std::optional(window.docs.docs[*startup].id) : std::nullopt;

    // The reference for is_new: 2 open tabs becoming 3 means the path gained a tab, while a path
    // already open leaves the count at 2.
    const std::size_t before = open_tab_count(window);
    const std::size_t index = editor::docs_find_or_add(window.docs, path);
    window.docs.active = index;
    editor::Document& doc = window.docs.docs[index];
    const std::uint64_t id = doc.id;
    // A request from outside rebuilds a failed document whatever the reason; an ordinary open
    // retries only one that was unreadable.
    if (options.from_request)
        reset_failed_view(doc);
    else if (doc.unsupported && doc.unsupported->tag == editor::UnsupportedTag::Unreadable)
        editor::docs_retry_failed(window.docs.docs, index, false);
    // A path typed or chosen for a file that is not there yet opens as that new file.
    if (window.docs.docs[index].load_pending)
        window.docs.docs[index].load_allow_missing = true;
    const bool is_new = open_tab_count(window) > before;

    // After this replacement the new tab sits in another place and `index` is stale, so the steps
    // below go by `id`.
    if (startup_id && is_new) {
        if (const std::optional<std::size_t> old = open_index_of(window, *startup_id))
            tab_replace(window, *old, index);
    }
    if (options.as_preview) {
        // A preview click on a file that is already open only shows it: no tab is replaced and the
        // preview record stays as it was.
        if (is_new) {
            // With first, a, last open and a as the preview, adding b gives first, a, last, b;
            // replacing index 1 by index 3 leaves first, b, last.
            if (preview_id) {
                const std::optional<std::size_t> old = open_index_of(window, *preview_id);
                const std::optional<std::size_t> now = open_index_of(window, id);
                if (old && now)
                    tab_replace(window, *old, *now);
            }
            // Recorded even when previews are off; the next open then finds the tab not reusable
            // and drops the record, so nothing is replaced.
            road.preview_tab = id;
        }
    } else if (road.preview_tab == id) {
        // Opened for good, so a later preview click cannot replace it.
        road.preview_tab.reset();
    }
    if (const std::optional<std::size_t> now = open_index_of(window, id))
        window.docs.active = now;
    // Has to follow the line above, because it takes the path from the active tab.
    recently_opened_note_active(window);
    return true;
}

/// Only the tab left active is read; the others wait until they are shown.
void finish_opening(WindowState& window)
{
    load_active(window);
    window.focus = FocusArea::Editor;
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace

void workspace_open_file_in_tab(WindowState& window, const std::string& path,
                                OpenTabOptions options)
{
    assert_on_event_loop();
    if (open_one(window, path, options))
        finish_opening(window);
}

void workspace_open_files_in_tabs(WindowState& window, std::span<const std::string> paths,
                                  OpenTabOptions options)
{
    assert_on_event_loop();
    bool opened = false;
    // open_one stands to the left of ||, so it runs for every path. With the operands swapped, the
    // first success would keep the remaining paths from being opened.
    for (const std::string& path : paths)
        opened = open_one(window, path, options) || opened;
    // A list of nothing but folders leaves this false, and the focus does not jump to the editor.
    if (opened)
        finish_opening(window);
}

std::string untitled_pseudo_path(std::uint64_t id)
{
    return std::string(k_untitled_prefix) + std::to_string(id);
}

std::optional<std::uint64_t> parse_untitled_path_number(std::string_view path)
{
    if (!path.starts_with(k_untitled_prefix))
        return std::nullopt;
    std::string_view digits = path.substr(k_untitled_prefix.size());
    // from_chars accepts no plus sign, so a single one is skipped by hand.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // Refuses what may be left after the skip: nothing at all, a minus sign or a second plus.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The error covers overflow: 18446744073709551615 is accepted and the next number is not. The
    // end test refuses trailing text, such as the x in "4x".
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

void recently_opened_note_active(WindowState& window)
{
    const std::optional<std::size_t> active = active_tab_index(window);
    if (!active || !window.docs.docs[*active].path)
        return;
    // Refers to the document's own string and not to a list entry, so the erase below cannot leave
    // it dangling.
    const std::string& path = *window.docs.docs[*active].path;
    std::vector<std::string>& list = window.open_road.recently_opened;
    std::erase_if(list, [&](const std::string& entry) { return editor::path_equal(entry, path); });
    list.insert(list.begin(), path);
    if (list.size() > k_recently_opened)
        list.resize(k_recently_opened);
}

void closed_tabs_push(WindowState& window, const std::string& path, std::uint64_t caret)
{
    std::vector<ClosedTab>& closed = window.open_road.closed;
    // Dropping the older entry first gives the path its newest caret and moves it to the end,
    // where reopening looks first.
    std::erase_if(closed,
                  [&](const ClosedTab& entry) { return editor::path_equal(entry.path, path); });
    closed.push_back({path, caret});
    // Cuts from the front: with 21 entries the range from begin to end - 20 holds just the oldest
    // one.
    if (closed.size() > k_closed_tabs)
        closed.erase(closed.begin(), closed.end() - static_cast<std::ptrdiff_t>(k_closed_tabs));
}

void reopen_closed_tab(WindowState& window)
{
    assert_on_event_loop();
    std::vector<ClosedTab>& closed = window.open_road.closed;
    std::optional<ClosedTab> entry;
    while (!closed.empty()) {
        ClosedTab last = std::move(closed.back());
        // Popped before the file is checked, so an entry whose file is gone is not tried again,
        // and the one that reopens leaves the history too.
        closed.pop_back();
        if (closed_file_exists(last.path)) {
            entry = std::move(last);
            break;
        }
    }
    if (!entry) {
        show_notice(window,
                    i18n::format_localized_message_current("workspace-reopen-tab-none", {}));
        return;
    }
    workspace_open_file_in_tab(window, entry->path);
    const std::optional<std::size_t> active = active_tab_index(window);
    if (!active)
        return;
    const std::uint64_t id = window.docs.docs[*active].id;
    // With nothing left to load, a waiting action would have nothing to wait for, so the caret is
    // placed now.
    if (!window.docs.docs[*active].load_pending) {
        place_reopened_caret(window, id, entry->path, entry->caret);
        return;
    }
    // The action holds copies of the id, path and caret, because `entry` is gone once this
    // function returns. Whether the tab is still the active one is checked when the action runs.
    window.loads.waiting.push_back(
        {id, make_window_action([id, path = entry->path, caret = entry->caret](WindowState& w) {
             place_reopened_caret(w, id, path, caret);
         })});
}

} // namespace quorv::app
