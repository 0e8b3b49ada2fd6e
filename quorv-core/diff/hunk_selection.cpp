/*
 * Builds a text out of two texts by taking, for each hunk between them, the lines of the first,
 * the lines of the second, or a filtered mix. `rebuild` compares the texts, copies the unchanged
 * lines and asks a callback what to emit for each hunk; the apply and revert functions differ in
 * the pair of texts they pass and in what their callback answers. With a middle text, a selected
 * line may first have to be carried to the pair that is rebuilt. `hunks_against_middle` builds no
 * text: it measures how far the middle already has each given hunk.
 */
#include "quorv-core/diff/hunk_selection.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace quorv::core {

namespace {

// How one hunk of the inner comparison A → B is emitted.
struct HunkEmission {
    enum class From {
        A,
        B,
        Filtered,
    };
    // The default makes `return {}` in a callback mean that the hunk keeps the lines of A.
    From from = From::A;
    // Filtered: old lines whose offset is kept, new lines whose offset is not skipped. A single
    // offset (or all / none) is all any selection needs.
    enum class Set {
        None,
        All,
        AllBut,
        Only,
    };
    Set keep = Set::None;
    Set skip = Set::None;
    std::uint64_t offset = 0;

    // Both sets share one offset, which works because a selection names a line of one side only:
    // the set for the other side is All or None and ignores it.
    static HunkEmission filtered(Set keep, Set skip, std::uint64_t offset)
    {
        return {From::Filtered, keep, skip, offset};
    }
};

bool set_holds(HunkEmission::Set set, std::uint64_t offset, std::uint64_t i)
{
    switch (set) {
    case HunkEmission::Set::None:
        return false;
    case HunkEmission::Set::All:
        return true;
    case HunkEmission::Set::AllBut:
        return i != offset;
    case HunkEmission::Set::Only:
        return i == offset;
    }
    return false;
}

// A lone '\r' counts too, since `split_text_lines` also ends a line there.
bool ends_with_break(const std::string& out)
{
    return !out.empty() && (out.back() == '\n' || out.back() == '\r');
}

// Filtering can put the last line of a text, which may lack an ending, in front of another line. A
// break is then added so that the two do not run together, in the style of the line that follows:
// "y" and then "z\n" gives "y\nz\n".
void emit_filtered_line(std::string& out, std::string_view line)
{
    if (!out.empty() && !ends_with_break(out))
        out += line.ends_with("\r\n") ? "\r\n" : "\n";
    out += line;
}

using Decide = std::function<HunkEmission(const DiffHunk&)>;

// Keys ignore the kind of line ending, so "a\r\n" and "a\n" are unchanged lines, and these are
// copied from `a_text` with its own endings. The walk over A relies on the hunks being ascending
// and disjoint.
std::string rebuild(std::string_view a_text, std::string_view b_text, const Decide& decide)
{
    const auto a_lines = split_text_lines(a_text);
    const auto b_lines = split_text_lines(b_text);
    const auto hunks = diff_line_keys(strip_line_endings(a_lines), strip_line_endings(b_lines));
    std::string out;
    // Only a first guess: a filtered hunk can hold lines of both sides and outgrow the larger
    // text.
    out.reserve(std::max(a_text.size(), b_text.size()));
    std::uint64_t previous_end = 0;
    for (const DiffHunk& hunk : hunks) {
        for (std::uint64_t i = previous_end; i < hunk.old_start; ++i)
            out += a_lines[i];
        const HunkEmission emission = decide(hunk);
        switch (emission.from) {
        case HunkEmission::From::A:
            for (std::uint64_t i = hunk.old_start; i < hunk.old_end; ++i)
                out += a_lines[i];
            break;
        case HunkEmission::From::B:
            for (std::uint64_t i = hunk.new_start; i < hunk.new_end; ++i)
                out += b_lines[i];
            break;
        // Kept old lines go before the new ones. With old lines b, c and new lines B, C, selecting
        // only C to apply gives b, c, C.
        case HunkEmission::From::Filtered:
            for (std::uint64_t i = 0; i < hunk.old_end - hunk.old_start; ++i) {
                if (set_holds(emission.keep, emission.offset, i))
                    emit_filtered_line(out, a_lines[hunk.old_start + i]);
            }
            for (std::uint64_t i = 0; i < hunk.new_end - hunk.new_start; ++i) {
                if (!set_holds(emission.skip, emission.offset, i))
                    emit_filtered_line(out, b_lines[hunk.new_start + i]);
            }
            break;
        }
        // Counts lines of A even when the lines of B were emitted, because the unchanged lines
        // that follow are read from A.
        previous_end = hunk.old_end;
    }
    for (std::uint64_t i = previous_end; i < a_lines.size(); ++i)
        out += a_lines[i];
    return out;
}

// The end is exclusive, so an empty range holds no line and an added line can never match a hunk
// that only removes.
bool within(std::uint64_t line, std::uint64_t start, std::uint64_t end)
{
    return line >= start && line < end;
}

// The enum has a fixed underlying type and can carry any number. Such a value passes the switch
// and ends as AddedLine, so callers only have to handle the three named kinds.
SelectionKind normalized(SelectionKind kind)
{
    switch (kind) {
    case SelectionKind::RemovedLine:
    case SelectionKind::WholeHunk:
        return kind;
    case SelectionKind::AddedLine:
        break;
    }
    return SelectionKind::AddedLine;
}

// Two ranges that both have lines must share one. An empty range is a position between lines, and
// there touching is enough: [2, 2) meets both [0, 2) and [2, 5), while [0, 2) and [2, 5) do not
// meet each other.
bool ranges_meet(std::uint64_t s, std::uint64_t e, std::uint64_t from, std::uint64_t to)
{
    if (s < e && from < to)
        return from < e && s < to;
    return from <= e && s <= to;
}

enum class Side {
    Old,
    New,
};

// Carries line `line` of one side of a comparison to the other side; nothing when it lies in
// a changed region.
std::optional<std::uint64_t> carry_line(std::span<const DiffHunk> hunks, std::uint64_t line,
                                        Side source)
{
    // Lines gained or lost in the hunks before the line; signed, because a hunk can shrink the
    // text.
    std::int64_t shift = 0;
    for (const DiffHunk& hunk : hunks) {
        const std::uint64_t s = source == Side::Old ? hunk.old_start : hunk.new_start;
        const std::uint64_t e = source == Side::Old ? hunk.old_end : hunk.new_end;
        const std::uint64_t ts = source == Side::Old ? hunk.new_start : hunk.old_start;
        const std::uint64_t te = source == Side::Old ? hunk.new_end : hunk.old_end;
        // Hunks ascend, so this one and those after it cannot move the line.
        if (line < s)
            break;
        if (line < e)
            return std::nullopt;
        shift += static_cast<std::int64_t>(te - ts) - static_cast<std::int64_t>(e - s);
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(line) + shift);
}

bool in_any(std::span<const DiffHunk> hunks, std::uint64_t line, Side side)
{
    // Hunks are ascending and disjoint: find the last hunk starting at or before the line.
    auto it = std::upper_bound(
        hunks.begin(), hunks.end(), line, [side](std::uint64_t value, const DiffHunk& hunk) {
            return value < (side == Side::Old ? hunk.old_start : hunk.new_start);
        });
    if (it == hunks.begin())
        return false;
    // `it` is the first hunk past the line, so the one before it is the only candidate. Its range
    // may be empty on this side, and then the answer is false.
    const DiffHunk& hunk = *std::prev(it);
    return line < (side == Side::Old ? hunk.old_end : hunk.new_end);
}

} // namespace

std::string apply_hunk_selection(std::string_view old_text, std::string_view new_text,
                                 const HunkSelection& selection)
{
    using Set = HunkEmission::Set;
    return rebuild(old_text, new_text, [&](const DiffHunk& hunk) -> HunkEmission {
        // The old range must equal that of a hunk exactly. The new range is not compared; it only
        // bounds an added line and gives its offset.
        if (hunk.old_start != selection.old_start || hunk.old_end != selection.old_end)
            return {};
        switch (normalized(selection.kind)) {
        case SelectionKind::WholeHunk:
            return {HunkEmission::From::B};
        case SelectionKind::AddedLine:
            if (!within(selection.line, selection.new_start, selection.new_end))
                return {};
            return HunkEmission::filtered(Set::All, Set::AllBut,
                                          selection.line - selection.new_start);
        case SelectionKind::RemovedLine:
            if (!within(selection.line, selection.old_start, selection.old_end))
                return {};
            // Drops the one old line and adds none of the new ones, so the rest of the hunk stays
            // as in the old text.
            return HunkEmission::filtered(Set::AllBut, Set::All,
                                          selection.line - selection.old_start);
        }
        return {};
    });
}

// The unchanged lines still come from the old text, so where the two sides differ only in line
// endings the result has the old ones.
std::string revert_hunk_selection(std::string_view old_text, std::string_view new_text,
                                  const HunkSelection& selection)
{
    using Set = HunkEmission::Set;
    // Here an unselected hunk must keep its new lines; the default emission would undo it.
    const HunkEmission not_selected{HunkEmission::From::B};
    return rebuild(old_text, new_text, [&](const DiffHunk& hunk) -> HunkEmission {
        if (hunk.old_start != selection.old_start || hunk.old_end != selection.old_end)
            return not_selected;
        switch (normalized(selection.kind)) {
        case SelectionKind::WholeHunk:
            return {HunkEmission::From::A};
        case SelectionKind::AddedLine:
            if (!within(selection.line, selection.new_start, selection.new_end))
                return not_selected;
            // No old line returns; only the selected new line is left out.
            return HunkEmission::filtered(Set::None, Set::Only,
                                          selection.line - selection.new_start);
        case SelectionKind::RemovedLine:
            if (!within(selection.line, selection.old_start, selection.old_end))
                return not_selected;
            // The selected old line comes back ahead of the new lines of the hunk, which all stay.
            return HunkEmission::filtered(Set::Only, Set::None,
                                          selection.line - selection.old_start);
        }
        return not_selected;
    });
}

std::string apply_selection_three_way(std::string_view left, std::string_view middle,
                                      std::string_view right, std::uint64_t from, std::uint64_t to,
                                      SelectionKind kind, std::uint64_t line)
{
    using Set = HunkEmission::Set;
    // A removed line is numbered in the left text, but the rebuilt pair is middle → right, so it
    // needs its middle number first. It stays empty when left → middle changed that line, and then
    // nothing is selected. An added line is a right line already.
    std::optional<std::uint64_t> carried;
    if (normalized(kind) == SelectionKind::RemovedLine)
        carried = carry_line(diff_text_lines(left, middle), line, Side::Old);
    return rebuild(middle, right, [&](const DiffHunk& hunk) -> HunkEmission {
        switch (normalized(kind)) {
        case SelectionKind::WholeHunk:
            // More than one middle → right hunk can meet the range, and each that does is applied.
            if (ranges_meet(hunk.new_start, hunk.new_end, from, to))
                return {HunkEmission::From::B};
            return {};
        case SelectionKind::AddedLine:
            if (within(line, hunk.new_start, hunk.new_end))
                return HunkEmission::filtered(Set::All, Set::AllBut, line - hunk.new_start);
            return {};
        case SelectionKind::RemovedLine:
            if (carried && within(*carried, hunk.old_start, hunk.old_end))
                return HunkEmission::filtered(Set::AllBut, Set::All, *carried - hunk.old_start);
            return {};
        }
        return {};
    });
}

std::string revert_selection_three_way(std::string_view left, std::string_view middle,
                                       std::string_view right, std::uint64_t from, std::uint64_t to,
                                       SelectionKind kind, std::uint64_t line)
{
    using Set = HunkEmission::Set;
    const HunkEmission not_selected{HunkEmission::From::B};
    // The mirror case: an added line is numbered in the right text, while the rebuilt pair is left
    // → middle, so it is carried back from right to middle. A removed line is a left line and fits
    // as it is.
    std::optional<std::uint64_t> carried;
    if (normalized(kind) == SelectionKind::AddedLine)
        carried = carry_line(diff_text_lines(middle, right), line, Side::New);
    return rebuild(left, middle, [&](const DiffHunk& hunk) -> HunkEmission {
        switch (normalized(kind)) {
        case SelectionKind::WholeHunk:
            if (ranges_meet(hunk.old_start, hunk.old_end, from, to))
                return {HunkEmission::From::A};
            return not_selected;
        case SelectionKind::AddedLine:
            if (carried && within(*carried, hunk.new_start, hunk.new_end))
                return HunkEmission::filtered(Set::None, Set::Only, *carried - hunk.new_start);
            return not_selected;
        case SelectionKind::RemovedLine:
            if (within(line, hunk.old_start, hunk.old_end))
                return HunkEmission::filtered(Set::Only, Set::None, line - hunk.old_start);
            return not_selected;
        }
        return not_selected;
    });
}

std::vector<HunkCoverage> hunks_against_middle(std::string_view left, std::string_view middle,
                                               std::string_view right,
                                               std::span<const DiffHunk> hunks)
{
    // An old line that left → middle does not touch is still in the middle; a new line that middle
    // → right touches is not there yet.
    const auto left_middle = diff_text_lines(left, middle);
    const auto middle_right = diff_text_lines(middle, right);
    std::vector<HunkCoverage> coverage;
    coverage.reserve(hunks.size());
    for (const DiffHunk& hunk : hunks) {
        HunkCoverage entry;
        const std::uint64_t old_count = hunk.old_end - hunk.old_start;
        const std::uint64_t new_count = hunk.new_end - hunk.new_start;
        for (std::uint64_t i = 0; i < old_count; ++i) {
            if (!in_any(left_middle, hunk.old_start + i, Side::Old))
                entry.old_lines_left.push_back(i);
        }
        for (std::uint64_t i = 0; i < new_count; ++i) {
            if (in_any(middle_right, hunk.new_start + i, Side::New))
                entry.new_lines_missing.push_back(i);
        }
        // Tested first, so a hunk without lines on either side counts as Covered, although it
        // would pass the next test too.
        if (entry.old_lines_left.empty() && entry.new_lines_missing.empty()) {
            entry.kind = HunkCoverage::Kind::Covered;
        } else if (entry.old_lines_left.size() == old_count &&
                   entry.new_lines_missing.size() == new_count) {
            entry.kind = HunkCoverage::Kind::Uncovered;
            // The kind already says that all lines are open, so the lists stay empty as they do
            // for Covered; the defaulted equality compares them as well.
            entry.old_lines_left.clear();
            entry.new_lines_missing.clear();
        } else {
            entry.kind = HunkCoverage::Kind::Partly;
        }
        coverage.push_back(std::move(entry));
    }
    return coverage;
}

} // namespace quorv::core
