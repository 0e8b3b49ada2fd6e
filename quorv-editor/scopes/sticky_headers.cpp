/*
 * Finds the header lines to pin above a view and remembers them between frames. The memo function
 * drops what a new text version or tab width makes stale, takes the nearest entry above as a seed,
 * and scans only when no entry has exactly this top line. Scanning and producing the lines are
 * separate steps, because an entry rests on lines before its `read_end`, while the lines shown
 * also depend on the top line itself. Code is scanned upward by indentation, Markdown downward
 * with a stack of headings and a fence flag.
 */
#include "quorv-editor/scopes/sticky_headers.h"

#include "quorv-core/text/indent.h"
#include "quorv-editor/scopes/scope_rules.h"

#include <algorithm>
#include <string>

namespace quorv::editor {

namespace {

/// Lines walked up from the top line at most.
constexpr std::uint64_t k_sticky_walk_lines = 10'000;

// The comparison comes before the subtraction because the type is unsigned: 25,000 gives 15,000,
// while 10,000 or less gives 0.
std::uint64_t walk_floor(std::uint64_t top_line)
{
    return top_line > k_sticky_walk_lines ? top_line - k_sticky_walk_lines : 0;
}

void scan_markdown(const core::DocText& text, std::uint64_t top_line, const StickyEntry* seed,
                   StickyEntry& entry)
{
    std::uint64_t from = walk_floor(top_line);
    entry.read_end = top_line;
    if (seed != nullptr && seed->top_line <= top_line) {
        entry.headings = seed->headings;
        entry.inside_fence = seed->inside_fence;
        entry.read_end = std::max(entry.read_end, seed->read_end);
        // The seed covers the lines before its own top line but not that line, so reading resumes
        // exactly there; starting one later would lose a heading on it.
        from = seed->top_line;
    }
    ScopeLines lines(text);
    for (std::uint64_t line = from; line < top_line; ++line) {
        const std::string_view content = lines.line(line);
        if (markdown_is_fence_line(content)) {
            entry.inside_fence = !entry.inside_fence;
            continue;
        }
        if (entry.inside_fence)
            continue;
        if (const std::optional<std::uint8_t> level = markdown_heading_level(content)) {
            // A heading closes those of its own level and deeper, so levels strictly rise along
            // the stack: with 1, 2, 3 open, a new level 2 leaves 1, 2.
            while (!entry.headings.empty() && entry.headings.back().level >= *level)
                entry.headings.pop_back();
            entry.headings.push_back(StickyHeading{*level, line});
        }
    }
}

/// The indentation of the first line from the top (within 64 lines) that is neither blank nor
/// a continuation line; 0 when there is none. `read_end` becomes one past the last line read.
std::uint64_t top_indentation(const core::DocText& text, std::uint64_t top_line,
                              std::uint64_t tab_width, const LineFlag& continuation,
                              std::uint64_t& read_end)
{
    ScopeLines lines(text);
    const std::uint64_t end = std::min(lines.count(), top_line + k_scope_body_window);
    // Past the text's end the line count itself was read.
    read_end = top_line + k_scope_body_window;
    for (std::uint64_t line = top_line; line < end; ++line) {
        const std::string_view content = lines.line(line);
        if (line_is_blank(content) || continuation(LineIndex(line)))
            continue;
        // Lines after this one had no say in the answer, so a later edit to them need not drop the
        // entry.
        read_end = line + 1;
        return core::leading_blanks_width(content, tab_width);
    }
    return 0;
}

// Walks up and keeps a line only if it is shallower than the top line and all lines kept so far.
// With lines indented 0, 4, 8 and the top on the 8, the line at 4 is kept first, then the one at
// 0, which ends the walk. Blank lines, comments and lines that begin inside a comment are passed
// over, since their indentation says nothing about nesting.
void scan_code(const core::DocText& text, const core::EditLanguage& language,
               std::uint64_t top_line, std::uint64_t tab_width, const LineFlag& continuation,
               const StickyEntry* seed, StickyEntry& entry)
{
    std::uint64_t indent = top_indentation(text, top_line, tab_width, continuation, entry.read_end);
    entry.top_indent = indent;
    if (indent == 0)
        return;
    std::vector<StickyRecord> found;
    ScopeLines lines(text);
    const std::uint64_t floor = walk_floor(top_line);
    // The test compares before it decrements, so the body sees `top_line - 1` down to `floor`, and
    // a top line of 0 gives no pass at all.
    for (std::uint64_t line = top_line; line-- > floor;) {
        // The seed can replace the rest of the walk only if it started at least as deep. A seed
        // from indentation 4 recorded no line at 4, which a walk now at 8 would need. A seed from
        // 8 may hold such a line, and the filter below drops it for a walk now at 4.
        if (seed != nullptr && seed->top_line == line + 1 && seed->top_indent >= indent) {
            for (const StickyRecord& record : seed->records) {
                if (record.indent < indent)
                    entry.records.push_back(record);
            }
            entry.read_end = std::max(entry.read_end, seed->read_end);
            break;
        }
        const std::string_view content = lines.line(line);
        if (line_is_blank(content))
            continue;
        const std::uint64_t shallower = core::leading_blanks_width(content, tab_width);
        if (shallower >= indent)
            continue;
        if (head_is_comment(line_head_text(line_head(content)), language.line_comments) ||
            continuation(LineIndex(line)))
            continue;
        // The indentation kept is that of the line met, not of its header, because a later seeded
        // scan filters by it.
        found.push_back(
            StickyRecord{block_header_line(text, LineIndex(line), tab_width).value(), shallower});
        indent = shallower;
        if (indent == 0)
            break;
    }
    // Records taken from the seed are the outermost and already in place; `found` runs from inner
    // to outer, so it is reversed behind them.
    entry.records.insert(entry.records.end(), found.rbegin(), found.rend());
}

} // namespace

StickyEntry doc_sticky_scan_headers(const core::DocText& text, const core::EditLanguage& language,
                                    std::uint64_t top_line, std::uint64_t tab_width,
                                    const LineFlag& continuation, const StickyEntry* seed)
{
    StickyEntry entry;
    entry.top_line = top_line;
    if (scope_language_is_markdown(language))
        scan_markdown(text, top_line, seed, entry);
    else
        scan_code(text, language, top_line, tab_width, continuation, seed, entry);
    return entry;
}

std::vector<std::uint64_t> doc_sticky_header_lines(const core::DocText& text,
                                                   const core::EditLanguage& language,
                                                   const StickyEntry& entry, std::uint64_t top_line,
                                                   std::uint64_t tab_width,
                                                   const LineFlag& continuation)
{
    std::vector<std::uint64_t> lines;
    if (scope_language_is_markdown(language)) {
        // Works on a copy, as the entry stays in the memo and may serve a later text whose top
        // line differs.
        std::vector<StickyHeading> headings = entry.headings;
        if (!entry.inside_fence && top_line < core::text_len_lines(text)) {
            // A heading on the top line itself closes the sections of its level and below.
            if (const std::optional<std::uint8_t> level =
                    markdown_heading_level(scope_line_text(text, top_line)))
                std::erase_if(headings, [&](const StickyHeading& heading) {
                    return heading.level >= *level;
                });
        }
        for (const StickyHeading& heading : headings)
            lines.push_back(heading.line);
        return lines;
    }
    for (const StickyRecord& record : entry.records) {
        if (lines.empty() || lines.back() != record.header_line)
            lines.push_back(record.header_line);
    }
    // A scope whose header lies above the top line but opens on it (a signature scrolled half
    // out of view) shows that header too.
    if (const std::optional<std::uint64_t> header =
            scope_at_line(text, language, top_line, tab_width, continuation);
        header && *header < top_line && (lines.empty() || lines.back() != *header))
        lines.push_back(*header);
    return lines;
}

void sticky_entries_sort(std::vector<StickyEntry>& entries)
{
    for (std::size_t i = 1; i < entries.size(); ++i) {
        for (std::size_t j = i; j > 0 && entries[j - 1].top_line > entries[j].top_line; --j)
            std::swap(entries[j - 1], entries[j]);
    }
}

std::vector<std::uint64_t>
doc_sticky_headers(StickyMemo& memo, const core::DocText& text, std::uint64_t version,
                   std::uint64_t first_changed_line, const core::EditLanguage& language,
                   std::uint64_t top_line, std::uint64_t tab_width, const LineFlag& continuation)
{
    if (memo.tab_width != tab_width || memo.version != version)
        memo.answers.clear();
    for (const auto& [top, lines] : memo.answers)
        if (top == top_line)
            return lines;
    if (memo.answers.size() >= k_sticky_memo_entries)
        memo.answers.clear();
    if (memo.tab_width != tab_width) {
        memo.entries.clear();
    } else if (memo.version != version) {
        // Typing below the top line leaves what was found above it standing, so a change
        // does not cost a walk up through the whole enclosing scope on every frame.
        std::erase_if(memo.entries, [&](const StickyEntry& entry) {
            return entry.read_end > first_changed_line;
        });
    }
    // Both comparisons above need the old values, so they are overwritten only here.
    memo.version = version;
    memo.tab_width = tab_width;
    const StickyEntry* seed = nullptr;
    for (const StickyEntry& entry : memo.entries) {
        if (entry.top_line > top_line)
            break;
        // The break relies on the entries being sorted by top line; the last one at or above the
        // view wins.
        seed = &entry;
    }
    if (seed != nullptr && seed->top_line == top_line) {
        std::vector<std::uint64_t> lines =
            doc_sticky_header_lines(text, language, *seed, top_line, tab_width, continuation);
        memo.answers.emplace_back(top_line, lines);
        return lines;
    }
    // `seed` points into `memo.entries`, so the scan has to be done with it before the erase and
    // push_back below disturb the vector.
    StickyEntry entry =
        doc_sticky_scan_headers(text, language, top_line, tab_width, continuation, seed);
    std::vector<std::uint64_t> lines =
        doc_sticky_header_lines(text, language, entry, top_line, tab_width, continuation);
    if (memo.entries.size() >= k_sticky_memo_entries) {
        // The entry farthest from where the view is now goes first.
        const auto farthest = std::max_element(memo.entries.begin(), memo.entries.end(),
                                               [&](const StickyEntry& a, const StickyEntry& b) {
                                                   // Branches to keep the unsigned difference from
                                                   // wrapping. For a view at 500, an entry at 100 is
                                                   // 400 away and one at 700 is 200 away, so the one at
                                                   // 100 goes.
                                                   const auto distance = [&](const StickyEntry& e) {
                                                       return e.top_line > top_line
                                                                  ? e.top_line - top_line
                                                                  : top_line - e.top_line;
                                                   };
                                                   return distance(a) < distance(b);
                                               });
        memo.entries.erase(farthest);
    }
    memo.entries.push_back(std::move(entry));
    sticky_entries_sort(memo.entries);
    memo.answers.emplace_back(top_line, lines);
    return lines;
}

} // namespace quorv::editor
