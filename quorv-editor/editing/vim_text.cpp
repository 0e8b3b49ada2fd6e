/*
 * Gives the Vim engine its view of a document: search results in chars over text that is matched
 * in bytes, stored positions that follow changes, and two ways of editing. A search walks the
 * lines from its start position and picks from the matches of one line at a time, joining
 * following lines when the pattern may cross breaks. Marks, change list and pending positions
 * share one carrier on the document, which is adjusted ahead of a change. Both editing calls pass
 * the same refusal check before they touch the cursors or the text.
 */
#include "quorv-editor/editing/vim_text.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/editing/transform/comment.h"
#include "quorv-core/text/text_line.h"

#include <algorithm>
#include <string>

namespace quorv::editor {

namespace {

constexpr std::uint64_t search_time_limit_nanos = 150'000'000;
// A search that ends within its first 255 lines never compares the clock with the limit.
constexpr std::uint64_t search_check_lines = 256;
constexpr std::uint64_t joined_lines = 32;

// The line's text without its ending (a large text's line is cut at its line byte cap).
std::string line_text(const core::DocText& text, LineIndex line)
{
    if (text.is_large())
        return core::text_line(text, line).to_string();
    const CharIndex start = core::text_line_to_char(text, line);
    return core::text_slice_to_string(text, start, start + core::text_line_len_chars(text, line));
}

std::uint64_t elapsed_nanos(core::MonoTime from, core::MonoTime to)
{
    // A clock that went backwards counts as no time passed; the subtraction below could otherwise
    // come out huge.
    if (to < from)
        return 0;
    // From 1 s 900,000,000 ns to 2 s 100,000,000 ns this is 1,000,000,000 + 100,000,000 -
    // 900,000,000, or 200 ms.
    return (to.seconds - from.seconds) * 1'000'000'000ULL + to.nanos - from.nanos;
}

// Lines the search looks at: all but the empty one after a final line break.
std::uint64_t searched_lines(const core::DocText& text)
{
    const std::uint64_t lines = core::text_len_lines(text);
    const CharIndex length = core::text_len_chars(text);
    // An empty text has no last char to look at, and a single line must stay, as the search
    // subtracts 1 from this count.
    if (lines < 2 || length.value() == 0)
        return lines;
    const std::optional<char32_t> last = core::text_char_at(text, length - CharIndex(1));
    return last == U'\n' || last == U'\r' ? lines - 1 : lines;
}

CharIndex clamp_to_text(const core::DocText& text, std::uint64_t position)
{
    return std::min(CharIndex(position), core::text_len_chars(text));
}

std::optional<Failure> lock_notice(const Document& doc)
{
    // The lock is asked first, so a locked document in a read-only window reports the lock.
    if (doc.locked)
        return Failure::message("editor-readonly-locked");
    if (doc.window_read_only)
        return Failure::message("editor-readonly-all");
    return std::nullopt;
}

// The refusals every engine edit shares; none when the edit may go ahead.
std::optional<VimEditOutcome> refusal(const Document& doc)
{
    // Comes before the notices: a document that is read-only for its own reason is refused
    // silently even when it is also locked.
    if (doc_read_only_reason(doc))
        return VimEditOutcome{};
    if (std::optional<Failure> notice = lock_notice(doc))
        return VimEditOutcome{false, std::move(notice)};
    return std::nullopt;
}

// Extra cursors do not survive an engine edit; live ones stay reachable by cursor undo.
void give_up_extra_cursors(Document& doc)
{
    core::cursor_finish_pending_selection(doc);
}

} // namespace

std::vector<VimMatch> vim_line_matches(const core::Document& doc, const VimSearchPattern& pattern,
                                       LineIndex line)
{
    const core::DocText& text = doc.text;
    std::vector<VimMatch> matches;
    if (line.value() >= core::text_len_lines(text))
        return matches;
    std::string joined = line_text(text, line);
    // In bytes, and taken before other lines are joined on. It is the last place where a match may
    // still start and count as this line's.
    const std::size_t first_length = joined.size();
    if (pattern.multi_line()) {
        const std::uint64_t last =
            std::min<std::uint64_t>(core::text_len_lines(text) - 1, line.value() + joined_lines);
        for (std::uint64_t next = line.value() + 1; next <= last; ++next) {
            joined.push_back('\n');
            joined += line_text(text, LineIndex(next));
        }
    }
    const CharIndex line_start = core::text_line_to_char(text, line);
    // Byte offsets become chars by counting forward from the last match.
    std::size_t counted_bytes = 0;
    std::uint64_t counted_chars = 0;
    // Only counts forward, so offsets must be asked for in rising order, a match's start before
    // its end. In a line starting with é, which takes two bytes, byte 2 is char 1 of the line.
    auto char_of = [&](std::size_t byte) {
        for (; counted_bytes < byte && counted_bytes < joined.size();
             counted_bytes += search::utf8_lead_length(joined, counted_bytes))
            ++counted_chars;
        return line_start + CharIndex(counted_chars);
    };
    std::size_t at = 0;
    // The end itself is included so that an empty match after the last char is found.
    while (at <= joined.size()) {
        const std::optional<search::MatchRange> found = pattern.find_at(joined, at);
        // A match that starts beyond the first line belongs to a later line, which reports it when
        // it is searched itself.
        if (!found || found->start > first_length)
            break;
        const CharIndex start = char_of(found->start);
        matches.push_back(VimMatch{start, char_of(found->end)});
        // Whatever follows a match at the line's end, or one that runs past it, would start
        // outside this line.
        if (found->start == first_length || found->end > first_length)
            break;
        at = found->end > found->start || found->end > at
                 ? found->end
                 : found->end + search::utf8_lead_length(joined, found->end);
    }
    return matches;
}

std::optional<VimMatch> vim_search_from(const core::Document& doc, const VimSearchPattern& pattern,
                                        CharIndex from, SearchDirection direction)
{
    const core::DocText& text = doc.text;
    const std::uint64_t lines = searched_lines(text);
    const CharIndex position = std::min(from, core::text_len_chars(text));
    // The very end of a text that closes with a line break lies on the empty line that is not
    // searched, so the walk starts one line higher.
    const std::uint64_t start_line =
        std::min<std::uint64_t>(core::text_char_to_line(text, position).value(), lines - 1);
    const core::MonoTime began = doc.clock->now();
    std::uint64_t visited = 0;
    auto out_of_time = [&] {
        // The count is tested first, so the clock is read on every 256th line only.
        return ++visited % search_check_lines == 0 &&
               elapsed_nanos(began, doc.clock->now()) > search_time_limit_nanos;
    };
    if (direction == SearchDirection::Forward) {
        for (std::uint64_t line = start_line; line < lines; ++line) {
            for (const VimMatch& match : vim_line_matches(doc, pattern, LineIndex(line))) {
                // Matches come left to right, so the first one that passes is the nearest. The
                // test uses the position as given, not the clamped one, so a position past the end
                // of the text finds nothing forward.
                if (match.start >= from)
                    return match;
            }
            if (out_of_time())
                return std::nullopt;
        }
        return std::nullopt;
    }
    for (std::uint64_t line = start_line + 1; line-- > 0;) {
        const std::vector<VimMatch> matches = vim_line_matches(doc, pattern, LineIndex(line));
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            // Strictly before, so a search that starts on a match moves on to an earlier one
            // instead of returning it again.
            if (it->start < from)
                return *it;
        }
        if (out_of_time())
            return std::nullopt;
    }
    return std::nullopt;
}

core::CarrierNeeds VimPositions::needs(const core::Document&) const
{
    if (marks.empty() && change_list.empty() && pending.empty())
        return core::CarrierNeeds::None;
    return core::CarrierNeeds::Carry | core::CarrierNeeds::Seam;
}

void VimPositions::before_change(core::Document& doc, const core::CarriedChange& change)
{
    auto removed_line = [&](std::uint64_t p) {
        return change.removes_line_of(doc.text, p);
    };
    // Dropping comes before moving because the test needs positions in the old text; a carried
    // position would be checked against the wrong line.
    std::erase_if(marks, [&](const auto& mark) { return removed_line(mark.second); });
    for (auto& mark : marks)
        mark.second = change.carry(mark.second);
    // Change-list entries are moved but not dropped, so a change leaves the length of the list as
    // it is.
    for (std::uint64_t& p : change_list)
        p = change.carry(p);
    std::erase_if(pending, removed_line);
    for (std::uint64_t& p : pending)
        p = change.carry(p);
}

VimPositions& doc_vim_positions(core::Document& doc)
{
    return doc.carriers.find_or_add<VimPositions>();
}

const VimPositions* find_vim_positions(const core::Document& doc)
{
    return doc.carriers.find<VimPositions>();
}

void vim_mark_set(core::Document& doc, char32_t mark, CharIndex position)
{
    std::vector<std::pair<char32_t, std::uint64_t>>& marks = doc_vim_positions(doc).marks;
    // Setting a mark again overwrites its entry, which keeps one entry per mark. The position is
    // stored unclamped.
    for (auto& [name, at] : marks) {
        if (name == mark) {
            at = position.value();
            return;
        }
    }
    marks.emplace_back(mark, position.value());
}

std::optional<CharIndex> vim_mark_get(const core::Document& doc, char32_t mark)
{
    // Looked up without adding, so reading a mark does not give the document an empty Vim state.
    const VimPositions* vim = find_vim_positions(doc);
    if (vim == nullptr)
        return std::nullopt;
    for (const auto& [name, at] : vim->marks) {
        if (name == mark)
            return clamp_to_text(doc.text, at);
    }
    return std::nullopt;
}

std::vector<std::pair<char32_t, CharIndex>> vim_marks_sorted(const core::Document& doc)
{
    std::vector<std::pair<char32_t, CharIndex>> marks;
    const VimPositions* vim = find_vim_positions(doc);
    if (vim == nullptr)
        return marks;
    marks.reserve(vim->marks.size());
    for (const auto& [name, at] : vim->marks)
        marks.emplace_back(name, clamp_to_text(doc.text, at));
    std::stable_sort(marks.begin(), marks.end());
    return marks;
}

void vim_change_list_push(core::Document& doc, CharIndex position)
{
    std::vector<std::uint64_t>& list = doc_vim_positions(doc).change_list;
    const LineIndex line =
        core::text_char_to_line(doc.text, clamp_to_text(doc.text, position.value()));
    if (!list.empty() &&
        core::text_char_to_line(doc.text, clamp_to_text(doc.text, list.back())) == line) {
        list.back() = position.value();
        return;
    }
    // Makes room before the push: with 100 entries it removes 100 - 100 + 1 = 1, the oldest, and
    // the list ends at 100 again.
    if (list.size() >= vim_change_list_capacity)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(
                                                    list.size() - vim_change_list_capacity + 1));
    list.push_back(position.value());
}

std::optional<CharIndex> vim_pending_pop(core::Document& doc)
{
    VimPositions* vim = doc.carriers.find<VimPositions>();
    if (vim == nullptr || vim->pending.empty())
        return std::nullopt;
    // Handed back as stored, without clamping to the text.
    const CharIndex oldest(vim->pending.front());
    vim->pending.pop_front();
    return oldest;
}

std::optional<core::LineRange> fold_span_at_line(std::span<const core::FoldEntry> folds,
                                                 LineIndex line)
{
    std::optional<core::LineRange> span;
    for (const core::FoldEntry& fold : folds) {
        if (line.value() < fold.header_line || line.value() > fold.last_line)
            continue;
        if (!span) {
            span = core::LineRange{fold.header_line, fold.last_line};
            continue;
        }
        span->first = std::min(span->first, fold.header_line);
        span->last = std::max(span->last, fold.last_line);
    }
    return span;
}

VimEditOutcome vim_apply_edits(Document& doc, std::span<const core::Edit> edits, CharIndex before,
                               CharIndex after)
{
    if (std::optional<VimEditOutcome> refused = refusal(doc))
        return std::move(*refused);
    std::uint64_t removed = 0;
    for (const core::Edit& edit : edits)
        removed += edit.removed.size();
    // Exactly 16 MiB still passes. The check stands before the cursors are given up, so a refused
    // edit leaves them alone.
    if (removed > vim_edit_removed_limit)
        return VimEditOutcome{};
    give_up_extra_cursors(doc);
    // No edits count as applied, with no history entry made, though the extra cursors are already
    // gone.
    if (edits.empty())
        return VimEditOutcome{true, std::nullopt};
    core::HistoryEntry entry;
    entry.edits.assign(edits.begin(), edits.end());
    entry.before_primary = core::SelRange::caret(before);
    entry.after_primary = core::SelRange::caret(after);
    entry.time = core::doc_now(doc);
    entry.bytes = core::edits_cost(entry.edits);
    entry.kind = core::EntryKind::Other;
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    return VimEditOutcome{true, std::nullopt};
}

VimEditOutcome vim_comment_lines(Document& doc, LineIndex first, LineIndex last,
                                 const core::TransformContext& options)
{
    if (std::optional<VimEditOutcome> refused = refusal(doc))
        return std::move(*refused);
    give_up_extra_cursors(doc);
    const core::SelRange saved = doc.selection;
    const LineIndex final_line(core::text_len_lines(doc.text) - 1);
    // The last line is clamped first and then bounds the first one. In a text of three lines, 40
    // to 50 becomes 2 to 2, and a reversed range shrinks to its last line.
    last = std::min(last, final_line);
    first = std::min(first, last);
    const CharIndex start = core::text_line_to_char(doc.text, first);
    const CharIndex end =
        core::text_line_to_char(doc.text, last) + core::text_line_len_chars(doc.text, last);
    doc.selection = core::SelRange{start, end};
    std::optional<core::HistoryEntry> entry =
        core::toggle_comment(doc.text, start, end, options, core::doc_now(doc));
    if (!entry || entry->edits.empty()) {
        doc.selection = saved;
        return VimEditOutcome{};
    }
    // Both carets are set here so that undo returns to where the caret stood before the lines were
    // selected. A selected range comes back as a caret at its head.
    entry->before_primary = core::SelRange::caret(saved.head);
    entry->after_primary = core::SelRange::caret(start);
    core::doc_apply_transaction(doc, std::move(*entry), core::ForceMerge::No);
    return VimEditOutcome{true, std::nullopt};
}

} // namespace quorv::editor
