/*
 * Turns fold requests from pointer and keyboard into changes of a document's fold layout. The
 * operations record the view first, then fold or unfold through the document's own functions, then
 * place the top line again in the new layout. That order matters, because the scroll position
 * counts display rows and a row number means another line once the layout has changed. Foldable
 * blocks come from the document's scope list, and an existing fold is identified by its header
 * line.
 */
#include "quorv-editor/view/fold_ops.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/scopes/scope_list.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quorv::editor {

namespace {

constexpr float k_marker_width = 18;

// Finds the first scope in list order headed by the line. A scope that ends on its own header is
// passed over, since folding it would hide nothing. A missing scope list gives the same answer as
// no match.
std::optional<ScopeRange> scope_starting_at(Document& doc, std::uint64_t line,
                                            std::uint64_t tab_width)
{
    const ScopeList scopes = editor_enclosing_scopes(doc, tab_width);
    if (!scopes)
        return std::nullopt;
    const auto it = std::find_if(scopes->begin(), scopes->end(), [&](const ScopeRange& scope) {
        return scope.start == line && scope.end > line;
    });
    return it == scopes->end() ? std::nullopt : std::optional(*it);
}

/// The view before a change: its scroll, top line and whether the caret row shows.
struct ViewBefore {
    // Counted in display rows with a fraction: 3.25 means a quarter of row 3 is above the view.
    double scroll = 0;
    std::uint64_t top_line = 0;
    bool caret_visible = false;
};

ViewBefore view_before(const Document& doc, std::uint64_t visible_rows)
{
    ViewBefore view;
    view.scroll = doc.scroll_top;
    // A negative scroll is raised to 0 before it becomes an unsigned row number.
    view.top_line = doc_row_to_line(
        doc, saturating_cast<std::uint64_t>(std::floor(std::max(view.scroll, 0.0))));
    const auto caret =
        static_cast<double>(core::editor_display_row_of_offset(doc, doc.selection.head));
    // The caret's row must start inside the view. With scroll 3.25 and 10 visible rows, rows 4 to
    // 13 count as visible, while the partly hidden row 3 does not. A view of zero rows is treated
    // as one row.
    view.caret_visible =
        view.scroll <= caret &&
        caret < view.scroll + static_cast<double>(std::max<std::uint64_t>(visible_rows, 1));
    return view;
}

// The top line keeps its place: its first row in the new layout plus the old fraction.
void keep_top_line(Document& doc, const ViewBefore& view)
{
    doc.scroll_top =
        static_cast<double>(core::layout_rows_before_line(doc.fold_layout, view.top_line)) +
        (view.scroll - std::trunc(view.scroll));
    // Closing folds can leave fewer rows than the old scroll position. The inner max keeps the
    // upper bound from dropping below 0, as std::clamp requires ordered bounds.
    const double last = static_cast<double>(core::doc_layout_row_count(doc) - 1);
    doc.scroll_top = std::clamp(doc.scroll_top, 0.0, std::max(last, 0.0));
}

FoldChange change_of(core::FoldLayout open, const core::FoldEntry& fold, bool unfolding,
                     const ViewBefore& view)
{
    return {std::move(open), fold.header_line + 1, fold.last_line + 1, unfolding,
            view.caret_visible};
}

// Returns a copy, which stays valid after the layout's entries change; callers unfold first and
// report the entry afterwards.
std::optional<core::FoldEntry> fold_keyed(const core::FoldLayout& layout, std::uint64_t key)
{
    const auto it = std::find_if(layout.entries.begin(), layout.entries.end(),
                                 [&](const core::FoldEntry& e) { return e.header_line == key; });
    return it == layout.entries.end() ? std::nullopt : std::optional(*it);
}

} // namespace

std::optional<std::uint64_t> fold_marker_at_point(Document& doc, const FoldMarkerGeometry& g,
                                                  float x, float y)
{
    const LogicalRect& gutter = g.gutter;
    if (!g.line_numbers || g.line_height <= 0 || x < gutter.x || x >= gutter.x + gutter.w ||
        y < gutter.y || y >= gutter.y + gutter.h || y < g.text_top ||
        x < gutter.x + gutter.w - k_marker_width)
        return std::nullopt;
    // With a line height of 20, no scroll and the text starting at 0, y = 90 lands on row 4.
    const double row = std::floor((y - g.text_top) / g.line_height + g.scroll_rows);
    if (row < 0 || row >= static_cast<double>(core::doc_layout_row_count(doc)))
        return std::nullopt;
    const core::LineRow at =
        core::layout_row_to_line(doc.fold_layout, saturating_cast<std::uint64_t>(row));
    if (at.row != 0)
        return std::nullopt;
    // The line's first row (this one) must not be partly above the view.
    if (row < g.scroll_rows)
        return std::nullopt;
    // An existing fold is checked first, so the scope list is consulted only for lines that head
    // no fold.
    if (core::layout_is_fold_header(doc.fold_layout, at.line) ||
        scope_starting_at(doc, at.line, g.tab_width))
        return at.line;
    return std::nullopt;
}

std::optional<FoldChange> toggle_fold_at_line(Document& doc, std::uint64_t line,
                                              std::uint64_t tab_width, std::uint64_t visible_rows)
{
    if (!doc_plain_text_view(doc))
        return std::nullopt;
    const ViewBefore view = view_before(doc, visible_rows);
    // An existing fold wins over the scope on the same line, which is what makes this a toggle.
    // One unfold call is made here, whereas unfold_placeholder repeats until none is left.
    if (const std::optional<core::FoldEntry> fold = fold_keyed(doc.fold_layout, line)) {
        (void)doc_unfold_at(doc, line);
        keep_top_line(doc, view);
        return change_of(doc.fold_layout, *fold, true, view);
    }
    const std::optional<ScopeRange> scope = scope_starting_at(doc, line, tab_width);
    if (!scope)
        return std::nullopt;
    // Copied before folding, because the slide needs the layout in which the lines are still open.
    core::FoldLayout open = doc.fold_layout;
    const std::pair<std::uint64_t, std::uint64_t> range{scope->start, scope->end};
    const core::LineRange block{scope->start, scope->end};
    doc_fold_ranges_restore(doc, {&range, 1}, {&block, 1});
    // The entry is read back from the layout, so the reported lines are those actually folded.
    // Without an entry the function leaves before touching the scroll.
    const std::optional<core::FoldEntry> added = fold_keyed(doc.fold_layout, line);
    if (!added)
        return std::nullopt;
    keep_top_line(doc, view);
    return change_of(std::move(open), *added, false, view);
}

std::optional<FoldChange> unfold_placeholder(Document& doc, std::uint64_t key,
                                             std::uint64_t visible_rows)
{
    const std::optional<core::FoldEntry> fold = fold_keyed(doc.fold_layout, key);
    if (!fold)
        return std::nullopt;
    const ViewBefore view = view_before(doc, visible_rows);
    // Repeats until the call reports false, so several folds under one header all go.
    while (doc_unfold_at(doc, key)) {
    }
    keep_top_line(doc, view);
    return change_of(doc.fold_layout, *fold, true, view);
}

namespace {

/// The blocks a fold command folds and unfolds.
struct FoldPlan {
    std::vector<ScopeRange> fold;
    std::vector<ScopeRange> unfold;
};

// Only chooses blocks and changes nothing in the document. The caret line belongs to a block from
// its header through its end, both included.
FoldPlan plan_folds(const Document& doc, const std::vector<ScopeRange>& scopes, FoldAction action,
                    std::uint64_t level, std::uint64_t line)
{
    const auto folded = [&](const ScopeRange& scope) {
        return fold_keyed(doc.fold_layout, scope.start).has_value();
    };
    // Walking the list (sorted by header) from its end meets the innermost block first.
    std::vector<ScopeRange> around;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
        if (it->start <= line && line <= it->end)
            around.push_back(*it);
    FoldPlan plan;
    // Includes the innermost block itself, since its own bounds pass the containment test. Adds
    // nothing when no block surrounds the line.
    const auto inside_innermost = [&](std::vector<ScopeRange>& into) {
        if (around.empty())
            return;
        const ScopeRange& inner = around.front();
        for (const ScopeRange& scope : scopes)
            if (scope.start >= inner.start && scope.end <= inner.end)
                into.push_back(scope);
    };
    switch (action) {
    case FoldAction::Fold:
        // Blocks already folded are passed over, so repeating the command works outwards: with the
        // inner block folded, the one around it is next.
        if (const auto it = std::find_if_not(around.begin(), around.end(), folded);
            it != around.end())
            plan.fold.push_back(*it);
        break;
    case FoldAction::Unfold:
        if (const auto it = std::find_if(around.begin(), around.end(), folded); it != around.end())
            plan.unfold.push_back(*it);
        break;
    case FoldAction::FoldRecursively:
        inside_innermost(plan.fold);
        break;
    case FoldAction::UnfoldRecursively:
        inside_innermost(plan.unfold);
        break;
    case FoldAction::FoldAll:
        plan.fold = scopes;
        break;
    case FoldAction::FoldLevel:
        for (const ScopeRange& scope : scopes)
            if (scope.depth == level && !(scope.start <= line && line <= scope.end))
                plan.fold.push_back(scope);
        break;
    // Planned as nothing, because the caller walks the fold entries directly and needs no scopes
    // for it.
    case FoldAction::UnfoldAll:
        break;
    }
    return plan;
}

} // namespace

bool fold_command_apply(Document& doc, FoldAction action, std::uint64_t level,
                        std::uint64_t tab_width, std::uint64_t visible_rows)
{
    if (!doc_plain_text_view(doc))
        return false;
    const ViewBefore view = view_before(doc, visible_rows);
    // Serves twice: as a stable list to walk while unfolding alters the live one, and as the
    // reference for deciding whether anything changed.
    const std::vector<core::FoldEntry> before = doc.fold_layout.entries;
    if (action == FoldAction::UnfoldAll) {
        for (const core::FoldEntry& entry : before)
            while (doc_unfold_at(doc, entry.header_line)) {
            }
    } else {
        const ScopeList scopes = editor_enclosing_scopes(doc, tab_width);
        if (!scopes)
            return false;
        const std::uint64_t line = core::text_char_to_line(doc.text, doc.selection.head).value();
        const FoldPlan plan = plan_folds(doc, *scopes, action, level, line);
        for (const ScopeRange& scope : plan.unfold)
            while (doc_unfold_at(doc, scope.start)) {
            }
        // The two lists run in parallel and hold the same bounds. Blocks whose header already has
        // a fold are left out, and the rest go to the document in one call.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        std::vector<core::LineRange> blocks;
        for (const ScopeRange& scope : plan.fold) {
            if (fold_keyed(doc.fold_layout, scope.start))
                continue;
            ranges.emplace_back(scope.start, scope.end);
            blocks.push_back({scope.start, scope.end});
        }
        if (!ranges.empty())
            doc_fold_ranges_restore(doc, ranges, blocks);
    }
    // Comparing entries catches a command that ran without effect; the scroll is then left as it
    // was.
    if (doc.fold_layout.entries == before)
        return false;
    keep_top_line(doc, view);
    return true;
}

// Progress outside the range is clamped, so an overshoot to 1.5 draws as 1.
FoldSlide fold_slide_of(const FoldChange& change, float progress)
{
    return {&change.open_layout, change.first_line, change.end_line,
            std::clamp(progress, 0.0F, 1.0F), change.unfolding};
}

} // namespace quorv::editor
