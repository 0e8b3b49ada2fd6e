/*
 * Keeps the list of documents and the index of the active one in step while documents are opened,
 * moved, closed and taken out. The list has two parts: the first `open_count` entries are the open
 * ones, and the parked ones that other panes still hold follow. Code that inserts or removes an
 * entry must therefore also adjust `open_count` and `active`. Paths are resolved through the
 * workspace mappings before they are compared, so one file reached by two paths is one document.
 * On removal, bookmarks and folds are stored by path in the set.
 */
#include "quorv-editor/panes/document_set.h"

#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/panes/panes.h"

#include <algorithm>
#include <filesystem>

namespace quorv::editor {

namespace {

namespace fs = std::filesystem;

// Searches open and parked documents alike and returns the list's size when there is no hit;
// callers compare with that size.
std::size_t find_path(const DocumentSet& set, const std::string& resolved)
{
    for (std::size_t k = 0; k < set.docs.size(); ++k) {
        if (set.docs[k].path && path_equal(*set.docs[k].path, resolved))
            return k;
    }
    return set.docs.size();
}

} // namespace

// The first mapping whose prefix fits wins, so their order matters. With `to` as "/srv/b" and a
// rest of "x.c" the result is "/srv/b/x.c".
std::string docs_resolve_path(const DocumentSet& set, const std::string& path)
{
    std::string normal = path_normalize(path);
    if (!set.workspace)
        return normal;
    for (const auto& [from, to] : set.workspace->path_mappings) {
        if (const std::optional<std::string> rest = path_strip_prefix(normal, from)) {
            // Joining an empty rest would add a trailing separator, so the target is returned as
            // it stands.
            if (rest->empty())
                return to;
            return (fs::path(to) / *rest).string();
        }
    }
    return normal;
}

// A known file is brought back into the open part instead of being loaded twice. The path as asked
// for is kept as an alias if it differs from the resolved one; asking by the resolved path leaves
// an earlier alias in place.
std::size_t docs_find_or_add(DocumentSet& set, const std::string& path)
{
    const std::string resolved = docs_resolve_path(set, path);
    std::optional<std::string> alias;
    if (path != resolved)
        alias = path;
    const std::size_t hit = find_path(set, resolved);
    if (hit < set.docs.size()) {
        if (alias)
            set.docs[hit].alias_path = std::move(alias);
        const std::optional<std::uint32_t> pane = pane_holding(set, set.docs[hit].id);
        return docs_unpark(set, hit, pane.has_value(), pane.value_or(0));
    }
    Document doc = doc_new_for_path(++set.next_id, resolved);
    doc.alias_path = std::move(alias);
    return docs_insert_open(set, std::move(doc));
}

std::size_t docs_open_path(DocumentSet& set, const std::string& path)
{
    const std::size_t index = docs_find_or_add(set, path);
    set.active = index;
    const Document& doc = set.docs[index];
    // Opening a document that could not be read tries it again. The retry replaces the entry in
    // place, so the index stays good.
    if (doc.unsupported && doc.unsupported->tag == UnsupportedTag::Unreadable)
        docs_retry_failed(set.docs, index, false);
    // Read from the list again after the retry, so that a replaced document gets the flag too if
    // its load is pending.
    if (set.docs[index].load_pending)
        set.docs[index].load_allow_missing = true;
    return index;
}

bool docs_retry_failed(std::vector<Document>& docs, std::size_t index, bool force)
{
    if (index >= docs.size() || !docs[index].path || !docs[index].unsupported)
        return false;
    // The fresh document takes over the id, so tabs that refer to it by id still find it.
    Document fresh = doc_new_for_path(docs[index].id, *docs[index].path);
    fresh.load_force = force;
    doc_replace(docs[index], std::move(fresh));
    return true;
}

std::size_t docs_insert_open(DocumentSet& set, Document doc)
{
    doc.window_read_only = set.read_only_all;
    doc_set_align_columns(doc, set.align_columns_default);
    doc_attach_aligned_columns(doc);
    doc.view_pane = set.current_pane;
    // The end of the open part, in front of the parked entries: with 3 open and 2 parked the new
    // one gets index 3 and the parked ones move to 4 and 5.
    const std::size_t at = set.open_count;
    set.docs.insert(set.docs.begin() + static_cast<std::ptrdiff_t>(at), std::move(doc));
    ++set.open_count;
    if (set.active && *set.active >= at)
        ++*set.active;
    return at;
}

// `to` is the index the document has after the move. The active index follows its document: moving
// 1 to 3 turns an active 1 into 3 and an active 2 into 1, while moving 3 to 1 turns an active 1
// into 2.
void docs_move_open(DocumentSet& set, std::size_t from, std::size_t to)
{
    if (from == to || from >= set.open_count || to >= set.open_count)
        return;
    Document doc = std::move(set.docs[from]);
    set.docs.erase(set.docs.begin() + static_cast<std::ptrdiff_t>(from));
    set.docs.insert(set.docs.begin() + static_cast<std::ptrdiff_t>(to), std::move(doc));
    if (!set.active)
        return;
    std::size_t& e = *set.active;
    if (e == from)
        e = to;
    else if (from < e && e <= to)
        --e;
    else if (to <= e && e < from)
        ++e;
}

// Unlike opening, this also clears the alias when the path is already the resolved one.
void docs_note_alias_path(DocumentSet& set, const std::string& path)
{
    const std::string resolved = docs_resolve_path(set, path);
    const std::size_t hit = find_path(set, resolved);
    if (hit == set.docs.size())
        return;
    set.docs[hit].alias_path = path == resolved ? std::nullopt : std::optional<std::string>(path);
}

// Returns the document only if it left the set. When a pane still holds it, it is parked at the
// end of the list and the result is none, as it is for an index outside the open part.
std::optional<Document> docs_close_open(DocumentSet& set, std::size_t index)
{
    if (index >= set.open_count)
        return std::nullopt;
    const std::uint64_t id = set.docs[index].id;
    const std::optional<std::uint64_t> origin = origin_take(set, set.current_pane, id);
    std::optional<Document> removed;
    if (pane_holding(set, id)) {
        // Counted down by hand here, because this branch erases the entry itself; `docs_remove_at`
        // in the other branch does its own count.
        --set.open_count;
        Document doc = std::move(set.docs[index]);
        set.docs.erase(set.docs.begin() + static_cast<std::ptrdiff_t>(index));
        // Only the current pane's view state is dropped, so other panes keep theirs.
        std::erase_if(doc_pane_views(doc),
                      [&](const PaneViewState& view) { return view.pane == set.current_pane; });
        if (doc.view_pane == set.current_pane)
            doc.view_pane.reset();
        set.docs.push_back(std::move(doc));
    } else {
        removed = docs_remove_at(set, index);
    }
    if (set.open_count == 0) {
        set.active.reset();
    } else if (set.active) {
        std::size_t& e = *set.active;
        if (e > index) {
            --e;
        } else if (e == index) {
            std::optional<std::size_t> origin_index;
            for (std::size_t k = 0; origin && k < set.open_count; ++k) {
                if (set.docs[k].id == *origin)
                    origin_index = k;
            }
            // If the active document was closed, its origin becomes active when it is still open.
            // Otherwise the neighbour that moved into the same index does, or the last one:
            // closing index 2 of 3 leaves 2 open, and min(2, 1) gives 1.
            e = origin_index.value_or(std::min(index, set.open_count - 1));
        }
    }
    return removed;
}

std::optional<Document> docs_take(DocumentSet& set, std::uint64_t id)
{
    // The panes are gathered first, so the tab lists are not changed while they are being walked.
    std::vector<std::uint32_t> panes;
    for (const PaneTabs& tabs : set.pane_tabs) {
        if (std::find(tabs.ids.begin(), tabs.ids.end(), id) != tabs.ids.end())
            panes.push_back(tabs.pane);
    }
    for (const std::uint32_t pane : panes)
        pane_remove_document(set, pane, id);
    // Looked up only after the panes have let go, so the index fits the list as it is now. With no
    // pane holding the document, closing it hands it back instead of parking it.
    const std::optional<std::size_t> index = docs_find_id(set, id);
    if (!index)
        return std::nullopt;
    if (*index < set.open_count)
        return docs_close_open(set, *index);
    return docs_remove_at(set, *index);
}

// The index must be valid; it is not checked. `active` is left alone, so a caller that removes an
// open document has to correct it, as `docs_close_open` does.
Document docs_remove_at(DocumentSet& set, std::size_t index)
{
    Document doc = std::move(set.docs[index]);
    set.docs.erase(set.docs.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < set.open_count)
        --set.open_count;
    if (doc.path) {
        if (!doc.bookmarks.empty())
            set.pending_bookmarks[*doc.path] = doc.bookmarks;
        // A document still loading has no folds of its own yet, and storing that state would wipe
        // the folds remembered for its path.
        if (!doc.load_pending) {
            if (doc.fold_layout.entries.empty()) {
                set.pending_folds.erase(*doc.path);
            } else {
                std::vector<std::pair<std::uint64_t, std::uint64_t>> folds;
                for (const core::FoldEntry& fold : doc.fold_layout.entries)
                    folds.emplace_back(fold.header_line, fold.last_line);
                set.pending_folds[*doc.path] = std::move(folds);
            }
        }
    }
    return doc;
}

// The span points into the vector, so adding or removing a document makes it invalid.
std::span<Document> docs_open_slice(DocumentSet& set)
{
    return std::span<Document>(set.docs.data(), set.open_count);
}

std::uint64_t active_doc_tab_width(const DocumentSet& set)
{
    if (!set.active || *set.active >= set.open_count)
        return set.default_tab_width;
    return doc_tab_width(set.docs[*set.active], set.default_tab_width);
}

std::vector<std::pair<std::string, std::string>>
workspace_path_mappings_clone(const DocumentSet& set)
{
    if (!set.workspace)
        return {};
    return set.workspace->path_mappings;
}

// Reaches parked documents as well, and the stored default applies to those inserted later.
void docs_set_align_columns_all(DocumentSet& set, bool align)
{
    set.align_columns_default = align;
    for (Document& doc : set.docs)
        doc_set_align_columns(doc, align);
}

// The index may lie in the parked part; compare it with `open_count` before treating it as open.
std::optional<std::size_t> docs_find_id(const DocumentSet& set, std::uint64_t id)
{
    for (std::size_t k = 0; k < set.docs.size(); ++k) {
        if (set.docs[k].id == id)
            return k;
    }
    return std::nullopt;
}

} // namespace quorv::editor
