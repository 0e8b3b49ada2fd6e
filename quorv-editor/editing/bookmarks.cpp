/*
 * Edits and searches a document's bookmarked lines by binary search. Both functions rely on
 * `doc.bookmarks` being ascending and free of repeats, and inserting at the lower bound keeps it
 * so.
 */
#include "quorv-editor/editing/bookmarks.h"

#include <algorithm>

namespace quorv::editor {

BookmarkChange doc_bookmark_set(core::Document& doc, std::uint64_t line, BookmarkSet mode)
{
    std::vector<std::uint64_t>& marks = doc.bookmarks;
    const auto at = std::lower_bound(marks.begin(), marks.end(), line);
    const bool present = at != marks.end() && *at == line;
    if ((mode == BookmarkSet::Add && present) || (mode == BookmarkSet::Remove && !present))
        return BookmarkChange::None;
    if (present) {
        marks.erase(at);
        return BookmarkChange::Removed;
    }
    marks.insert(at, line);
    return BookmarkChange::Added;
}

std::optional<std::uint64_t> bookmark_step_target(const core::Document& doc, std::uint64_t line,
                                                  bool forward)
{
    const std::vector<std::uint64_t>& marks = doc.bookmarks;
    if (marks.empty())
        return std::nullopt;
    if (forward) {
        const auto next = std::upper_bound(marks.begin(), marks.end(), line);
        return next == marks.end() ? marks.front() : *next;
    }
    const auto first_not_below = std::lower_bound(marks.begin(), marks.end(), line);
    return first_not_below == marks.begin() ? marks.back() : *(first_not_below - 1);
}

} // namespace quorv::editor
