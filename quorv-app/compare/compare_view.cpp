/*
 * Builds the single text of a compare tab and the edit that copies one change across. The
 * constructor compares the texts and walks the hunks once, writing each line to the text and its
 * kind and hunk to a parallel list. The comparison is not updated afterwards, so changed texts
 * need a new view. Copying works from the hunk's line ranges and the sides' own texts, not from
 * the combined text.
 */
#include "quorv-app/compare/compare_view.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <string_view>

namespace quorv::app {

namespace {

// Removes all trailing CR and LF characters, so "b\r\n" and "b\n" are both shown as b.
std::string_view without_ending(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// An empty range gives an empty string, which is how an insertion removes nothing and a deletion
// inserts nothing.
std::string joined(const std::vector<std::string_view>& lines, std::uint64_t from, std::uint64_t to)
{
    std::string text;
    for (std::uint64_t k = from; k < to && k < lines.size(); ++k)
        text += lines[k];
    return text;
}

} // namespace

// The hunks are computed from the members because the parameters are already moved from; m_left
// and m_right must stay declared before m_hunks.
CompareView::CompareView(CompareSide left, CompareSide right)
    : m_left(std::move(left))
    , m_right(std::move(right))
    , m_hunks(core::diff_text_lines(m_left.text, m_right.text))
    , m_side_flags{!m_left.text.empty(), !m_right.text.empty()}
{
    const std::vector<std::string_view> old_lines = core::split_text_lines(m_left.text);
    const std::vector<std::string_view> new_lines = core::split_text_lines(m_right.text);
    // Extends the text and m_lines together, so an index in m_lines is also a line number in the
    // tab's text.
    auto put = [this](CompareLineKind kind, std::optional<std::size_t> hunk,
                      std::string_view line) {
        m_combined += kind == CompareLineKind::Same      ? "  "
                      : kind == CompareLineKind::Removed ? "- "
                                                         : "+ ";
        m_combined += without_ending(line);
        m_combined += '\n';
        m_lines.push_back({kind, hunk});
    };
    // The next left line not yet written; unchanged lines are taken from the left side alone.
    std::uint64_t old_at = 0;
    for (std::size_t h = 0; h < m_hunks.size(); ++h) {
        const core::DiffHunk& hunk = m_hunks[h];
        for (; old_at < hunk.old_start; ++old_at)
            put(CompareLineKind::Same, std::nullopt, old_lines[old_at]);
        if (h == 0)
            m_first_change = m_lines.size();
        for (std::uint64_t k = hunk.old_start; k < hunk.old_end; ++k)
            put(CompareLineKind::Removed, h, old_lines[k]);
        for (std::uint64_t k = hunk.new_start; k < hunk.new_end; ++k)
            put(CompareLineKind::Added, h, new_lines[k]);
        old_at = hunk.old_end;
    }
    for (; old_at < old_lines.size(); ++old_at)
        put(CompareLineKind::Same, std::nullopt, old_lines[old_at]);
    // The text ends in a line break; the last line carries no empty line after it.
    if (!m_combined.empty())
        m_combined.pop_back();
}

std::optional<std::size_t> CompareView::hunk_near_line(std::uint64_t line) const
{
    if (m_hunks.empty())
        return std::nullopt;
    for (std::uint64_t k = line; k < m_lines.size(); ++k)
        if (m_lines[k].hunk)
            return m_lines[k].hunk;
    // No change at or below the line, so the last one is taken; the empty check above keeps the
    // subtraction from wrapping.
    return m_hunks.size() - 1;
}

std::uint64_t CompareView::row_count() const
{
    return std::max<std::uint64_t>(m_lines.size(), 1);
}

bool CompareView::side_has_content(int side) const
{
    return !(side == 0 ? m_left : m_right).text.empty();
}

core::Rope CompareView::combined_text() const
{
    return core::Rope(m_combined);
}

void CompareView::carry_state_from(const DiffViewState& old)
{
    // The side flags are not carried over; they stay as the new texts set them.
    m_options = old.options();
}

std::optional<std::vector<core::Edit>> compare_copy_edits(const CompareView& view, std::size_t hunk,
                                                          int to)
{
    if (hunk >= view.hunks().size())
        return std::nullopt;
    const core::DiffHunk& change = view.hunks()[hunk];
    const std::vector<std::string_view> from_lines = core::split_text_lines(view.side(1 - to).text);
    const std::vector<std::string_view> to_lines = core::split_text_lines(view.side(to).text);
    const auto [from_start, from_end] = to == 1 ? std::pair(change.old_start, change.old_end)
                                                : std::pair(change.new_start, change.new_end);
    const auto [to_start, to_end] = to == 1 ? std::pair(change.new_start, change.new_end)
                                            : std::pair(change.old_start, change.old_end);
    // Edits are placed by characters, not bytes: after "a\nb\nc\n" the start is 2 + 2 + 2 = 6, and
    // "é\n" counts 2 although it takes 3 bytes in UTF-8.
    std::uint64_t start_chars = 0;
    for (std::uint64_t k = 0; k < to_start && k < to_lines.size(); ++k)
        start_chars += core::utf8_char_count(to_lines[k]);
    std::vector<core::Edit> edits;
    edits.push_back({joined(to_lines, to_start, to_end), joined(from_lines, from_start, from_end),
                     CharIndex(start_chars)});
    return edits;
}

} // namespace quorv::app
