/*
 * Keeps track of which lines are hidden by folds and by the line filter, and moves the selection
 * off them. Fold entries and filter ranges are the input; fold_index_rebuild derives the hidden
 * ranges that hidden_range_of searches. A function that changes the input must therefore rebuild
 * before hidden ranges are read again. Restoring folds, filtering and looking up a block do
 * nothing outside plain text views.
 */
#include "quorv-editor/layout/folds.h"

#include "quorv-editor/document/highlight_progress.h"

#include <algorithm>

namespace quorv::editor {

namespace {

std::uint64_t line_text_end(const core::DocText& text, std::uint64_t line)
{
    return (core::text_line_to_char(text, LineIndex(line)) +
            core::text_line_len_chars(text, LineIndex(line)))
        .value();
}

std::uint64_t line_start(const core::DocText& text, std::uint64_t line)
{
    return core::text_line_to_char(text, LineIndex(line)).value();
}

std::uint64_t line_of(const core::DocText& text, CharIndex position)
{
    // A position past the end, such as one kept from a longer text, is clamped and falls on the
    // last line.
    return core::text_char_to_line(text, std::min(position, core::text_len_chars(text))).value();
}

bool header_folded(const core::FoldLayout& layout, std::uint64_t header)
{
    return std::any_of(layout.entries.begin(), layout.entries.end(),
                       [&](const core::FoldEntry& fold) { return fold.header_line == header; });
}

// The hidden range that holds the line.
const core::LineRange* hidden_range_of(const core::FoldLayout& layout, std::uint64_t line)
{
    const auto it = std::lower_bound(
        layout.hidden_ranges.begin(), layout.hidden_ranges.end(), line,
        [](const core::LineRange& range, std::uint64_t value) { return range.last < value; });
    if (it == layout.hidden_ranges.end() || it->first > line)
        return nullptr;
    return &*it;
}

} // namespace

bool doc_plain_text_view(const Document& doc)
{
    return doc.text.is_rope() && !doc.unsupported && !doc.image_preview && !doc.previewing &&
           !doc.log_view && !doc.diff_view && !doc.hex_view && !doc.output_view &&
           !doc.terminal_tab && (!doc.table_view || doc.live_mode);
}

bool doc_unfold_at(core::Document& doc, std::uint64_t header_line)
{
    const std::size_t removed =
        std::erase_if(doc.fold_layout.entries,
                      [&](const core::FoldEntry& fold) { return fold.header_line == header_line; });
    if (removed == 0)
        return false;
    core::fold_index_rebuild(doc.fold_layout);
    return true;
}

bool doc_unfold_around(core::Document& doc, CharIndex position)
{
    const std::uint64_t line = line_of(doc.text, position);
    const std::size_t removed =
        std::erase_if(doc.fold_layout.entries, [&](const core::FoldEntry& fold) {
            return fold.header_line < line && line <= fold.last_line;
        });
    if (removed == 0)
        return false;
    core::fold_index_rebuild(doc.fold_layout);
    return true;
}

std::vector<core::FoldEntry>
doc_fold_candidates(const core::DocText& text, const core::FoldLayout& layout,
                    std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges)
{
    const std::uint64_t lines = core::text_len_lines(text);
    std::vector<core::FoldEntry> out;
    // Ranges are checked against the folds in the layout, not against each other, so two listed
    // ranges with the same header both come out; doc_fold_ranges_restore drops the second.
    for (const auto& [header, last] : ranges) {
        // A saved range past the end of a text that shrank cannot be a block of it.
        if (header >= last || last >= lines || header_folded(layout, header))
            continue;
        out.push_back({header, last, line_text_end(text, header), line_text_end(text, last)});
    }
    return out;
}

void doc_fold_ranges_restore(Document& doc,
                             std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges,
                             std::span<const core::LineRange> scopes)
{
    if (!doc_plain_text_view(doc))
        return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matching;
    for (const auto& range : ranges) {
        const bool is_block =
            std::any_of(scopes.begin(), scopes.end(), [&](const core::LineRange& scope) {
                return scope.first == range.first && scope.last == range.second;
            });
        if (is_block)
            matching.push_back(range);
    }
    std::vector<core::FoldEntry> added = doc_fold_candidates(doc.text, doc.fold_layout, matching);
    std::vector<core::FoldEntry>& entries = doc.fold_layout.entries;
    entries.insert(entries.end(), added.begin(), added.end());
    // std::unique removes only neighbours, so the entries are sorted first, and the stable sort
    // lets the range listed first win. If {2,5} and {2,4} both match a scope, {2,5} stays.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const core::FoldEntry& a, const core::FoldEntry& b) {
                         return a.header_line < b.header_line;
                     });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const core::FoldEntry& a, const core::FoldEntry& b) {
                                  return a.header_line == b.header_line;
                              }),
                  entries.end());
    core::fold_index_rebuild(doc.fold_layout);
    // Must follow the rebuild, because the clamp reads the hidden ranges. Both ends move on their
    // own, so a selection that lies inside one fold becomes a caret at the end of its header line.
    doc.selection.anchor = fold_clamp_position(doc.fold_layout, doc.text, doc.selection.anchor);
    doc.selection.head = fold_clamp_position(doc.fold_layout, doc.text, doc.selection.head);
}

void doc_filter_lines(Document& doc, std::span<const std::uint64_t> visible, std::uint64_t count,
                      std::uint64_t limit)
{
    if (!doc_plain_text_view(doc))
        return;
    core::FoldLayout& layout = doc.fold_layout;
    // Each call replaces the former filter, while the fold entries stay as they are.
    layout.filter_ranges.clear();
    const std::uint64_t line_count = core::text_len_lines(doc.text);
    const std::uint64_t m = std::min(line_count, limit);
    const std::span<const std::uint64_t> listed =
        visible.first(std::min<std::uint64_t>(count, visible.size()));
    std::uint64_t next = 0;
    for (const std::uint64_t line : listed) {
        if (line >= m)
            continue;
        if (line > next)
            layout.filter_ranges.push_back({next, line - 1});
        next = std::max(next, line + 1);
    }
    if (next < m) {
        std::uint64_t end = m - 1;
        // Filtering by nothing keeps the last line in sight.
        const bool keep_last = listed.empty() && limit >= line_count;
        // Hiding nothing is the only way to keep the last line of a one-line text, and `--end`
        // would wrap around at 0. With 20 lines, `end` drops from 19 to 18 and {0,18} is hidden.
        if (keep_last && end == 0) {
            next = m;
        } else if (keep_last) {
            --end;
        }
        if (next <= end && next < m)
            layout.filter_ranges.push_back({next, end});
    }
    core::fold_index_rebuild(layout);

    const std::uint64_t head_line = line_of(doc.text, doc.selection.head);
    if (const core::LineRange* range = hidden_range_of(layout, head_line)) {
        std::uint64_t target_line = 0;
        if (range->last + 1 < line_count)
            target_line = range->last + 1;
        else if (range->first > 0)
            target_line = range->first - 1;
        doc.selection = core::SelRange::caret(CharIndex(line_start(doc.text, target_line)));
    }
}

CharIndex fold_clamp_position(const core::FoldLayout& layout, const core::DocText& text,
                              CharIndex position)
{
    const std::uint64_t line = line_of(text, position);
    const core::LineRange* range = hidden_range_of(layout, line);
    if (range == nullptr || range->first == 0)
        return position;
    // Nested folds form one hidden range, so the line before it is the header of the outermost
    // fold.
    return CharIndex(line_text_end(text, range->first - 1));
}

void doc_caret_out_of_folds(core::Document& doc, CharIndex previous_head)
{
    const core::LineRange* range =
        hidden_range_of(doc.fold_layout, line_of(doc.text, doc.selection.head));
    if (range == nullptr)
        return;
    std::optional<CharIndex> after;
    if (range->last + 1 < core::text_len_lines(doc.text))
        after = CharIndex(line_start(doc.text, range->last + 1));
    std::optional<CharIndex> before;
    if (range->first > 0)
        before = CharIndex(line_text_end(doc.text, range->first - 1));
    const bool forward = previous_head < doc.selection.head;
    // A forward move with no line after the range falls back to the line before it, and a backward
    // move with none before it goes after it. If the range covers the whole text, there is no
    // target and the selection stays.
    const std::optional<CharIndex> target = forward && after ? after : before ? before : after;
    if (!target)
        return;
    // Compared before the head changes, since afterwards a caret could not be told from a
    // selection.
    if (doc.selection.anchor == doc.selection.head)
        doc.selection.anchor = *target;
    doc.selection.head = *target;
}

std::uint64_t doc_row_to_line(const core::Document& doc, std::uint64_t row)
{
    const std::uint64_t line = core::fold_layout_row_to_line(doc.fold_layout, row).first;
    // Rows past the end would otherwise give a line that the text does not have.
    return std::min<std::uint64_t>(line, core::text_len_lines(doc.text) - 1);
}

std::optional<core::LineRange> doc_fold_range_at(Document& doc, std::uint64_t line,
                                                 const BlockFinder& find_block)
{
    // An empty `find_block` is turned away here, because calling an empty std::function throws.
    if (!doc_plain_text_view(doc) || line >= core::text_len_lines(doc.text) || !find_block)
        return std::nullopt;
    HighlightProgress* progress = find_highlight_progress(doc);
    const LineFlag flag = [&](LineIndex at) {
        return highlight_line_flag(progress, doc.text, at);
    };
    return find_block(LineIndex(line), flag);
}

} // namespace quorv::editor
