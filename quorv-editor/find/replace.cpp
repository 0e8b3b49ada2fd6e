/*
 * Finds the text that replaces each match and packs the results into one undoable entry. Both
 * compute functions search the document again: one keeps the requested ranges that still match
 * exactly, the other takes every match. A multi-line query searches the whole text joined by line
 * feeds, other queries go line by line, and both paths share a context that parses the template
 * once. The matcher works in bytes while results are in document chars, so positions are converted
 * on the way. The entry must be built from the same unchanged document, since its edits use those
 * char positions.
 */
#include "quorv-editor/find/replace.h"

#include "quorv-core/text/line_ending_text.h"
#include "quorv-editor/find/line_walk.h"
#include "quorv-search/replacement.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quorv::editor {

namespace {

// Bounds the index into the groups of a match; a piece with a higher number contributes its
// literal alone.
constexpr std::size_t k_template_groups = 10;

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so the bytes 61 C3 A9 are two
// chars. Both bounds should lie on char boundaries.
std::uint64_t count_chars(std::string_view text, std::size_t from, std::size_t to)
{
    std::uint64_t chars = 0;
    for (std::size_t i = from; i < to; ++i)
        chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    return chars;
}

/// A match as the replace sees it: document chars and the start byte in the searched text.
struct FoundMatch {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Kept beside the char positions so that the groups can be looked up without converting back
    // to bytes.
    std::size_t start_byte = 0;
};

/// Whether a match was found in one line or in the lines joined by line feeds.
enum class SearchedText {
    Line,
    Joined,
};

/// What every replacement of one call shares.
class ReplaceContext {
public:
    // Dereferences the matcher, so callers check it first. The context refers to the state's
    // matcher and replacement instead of copying them, and must not outlive the state.
    ReplaceContext(const FindState& state, const core::Document& doc)
        : m_matcher(*state.matcher)
        , m_literal(state.replacement)
        , m_line_ending(core::line_ending_text(doc.line_ending))
    {
        // Without a regex the template stays empty and make() inserts the field unchanged: a typed
        // "\n" remains a backslash and an n.
        if (m_matcher.regex())
            m_template = replace_parse_template(state.replacement, m_line_ending);
    }

    const search::SearchMatcher& matcher() const { return m_matcher; }

    /// The replacement of a match of `text`; the joined text of a multi-line search stands
    /// for every line ending with a line feed, so its groups take the document's ending back.
    Replacement make(const FoundMatch& match, std::uint64_t end, std::string_view text,
                     SearchedText searched) const
    {
        Replacement out{CharIndex(match.start), CharIndex(end), {}};
        if (!m_template) {
            out.text = m_literal;
            return out;
        }
        // The search yields bare ranges, so the groups are fetched here, at the match's start
        // byte. The text must be the one the match was found in, or that byte would point
        // elsewhere.
        const std::optional<search::MatchGroups> groups =
            search::matcher_find_groups_at(m_matcher, text, match.start_byte);
        out.text = replace_expand_template(
            *m_template, text, groups.value_or(search::MatchGroups{}),
            searched == SearchedText::Joined ? m_line_ending : std::string_view("\n"));
        return out;
    }

private:
    const search::SearchMatcher& m_matcher;
    const std::string& m_literal;
    std::string_view m_line_ending;
    std::optional<ReplaceTemplate> m_template;
};

/// Every match of one line (its text without ending, starting at char `line_start`).
std::vector<FoundMatch> line_matches(const search::SearchMatcher& matcher, std::string_view text,
                                     std::uint64_t line_start)
{
    std::vector<FoundMatch> found;
    std::uint64_t search = 0;
    std::uint64_t found_from = 0;
    bool has_previous = false;
    std::uint64_t previous_end = 0;
    std::size_t cursor = 0;
    std::uint64_t chars = line_start;
    while (std::optional<search::MatchRange> match =
               find_next_accepted(matcher, text, search, has_previous, previous_end, found_from)) {
        // Counting resumes where the last match ended, so the line is counted once however many
        // matches it has. For "é=é" at line start 100, a match of "=" covers bytes 2 to 3 and
        // becomes chars 101 to 102. This relies on matches arriving in text order without overlap.
        chars += count_chars(text, cursor, match->start);
        const std::uint64_t start = chars;
        chars += count_chars(text, match->start, match->end);
        cursor = match->end;
        found.push_back(FoundMatch{start, chars, match->start});
        has_previous = true;
        previous_end = match->end;
    }
    return found;
}

/// Every match of the flat text of a rope, with document char positions.
std::vector<FoundMatch> flat_matches(const search::SearchMatcher& matcher, const FlatText& flat)
{
    std::vector<FoundMatch> found;
    FlatCursor cursor;
    std::uint64_t search = 0;
    std::uint64_t found_from = 0;
    bool has_previous = false;
    std::uint64_t previous_end = 0;
    while (std::optional<search::MatchRange> match = find_next_accepted(
               matcher, flat.text, search, has_previous, previous_end, found_from)) {
        // Plain char counting would drift here, because a line ending in the document can be
        // longer than the line feed standing for it. The shared cursor is asked for the start
        // before the end, in text order.
        const std::uint64_t start = flat_byte_position(cursor, flat, match->start).char_index;
        const std::uint64_t end = flat_byte_position(cursor, flat, match->end).char_index;
        found.push_back(FoundMatch{start, end, match->start});
        has_previous = true;
        previous_end = match->end;
    }
    return found;
}

/// The lines of a rope joined by line feeds and every match in them.
struct JoinedMatches {
    // Stays with the matches because their start bytes index into it when groups are expanded.
    FlatText flat;
    std::vector<FoundMatch> found;
};

/// None for a large text, whose lines are never joined into memory.
std::optional<JoinedMatches> joined_matches(const search::SearchMatcher& matcher,
                                            const core::DocText& text)
{
    const core::Rope* rope = text.find_rope();
    if (rope == nullptr)
        return std::nullopt;
    JoinedMatches joined{flatten_doc_text(*rope), {}};
    joined.found = flat_matches(matcher, joined.flat);
    return joined;
}

/// The match with exactly these bounds.
const FoundMatch* find_exact(const std::vector<FoundMatch>& found, std::uint64_t start,
                             std::uint64_t end)
{
    // Needs the matches sorted by start, which holds because both searches append them in text
    // order. The end must agree too: a requested range 5 to 8 is dropped if the text now matches 5
    // to 9. The pointer returned is good only while the vector lives unchanged.
    auto it = std::lower_bound(found.begin(), found.end(), start,
                               [](const FoundMatch& m, std::uint64_t at) { return m.start < at; });
    for (; it != found.end() && it->start == start; ++it) {
        if (it->end == end)
            return &*it;
    }
    return nullptr;
}

std::string line_text(const core::DocText& text, std::uint64_t line)
{
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    return core::text_slice_to_string(text, start,
                                      start + core::text_line_len_chars(text, LineIndex(line)));
}

} // namespace

ReplaceTemplate replace_parse_template(std::string_view replacement, std::string_view line_ending)
{
    // One parser for every replacement: the search library's, cut into pieces at its groups.
    const search::ReplacementTemplate parsed =
        search::parse_replacement_template(replacement, line_ending);
    ReplaceTemplate tpl;
    std::size_t copied = 0;
    for (const search::ReplacementTemplate::GroupReference& reference : parsed.references) {
        // The text before a reference and the group after it form one piece: "a\1b" gives "a" with
        // group 1, then "b" alone. References must come in rising offset order, or the length
        // computed here would wrap around.
        tpl.pieces.push_back(
            {parsed.text.substr(copied, reference.offset - copied), reference.group});
        // A reference takes two bytes in the parsed text, the backslash and its digit.
        copied = reference.offset + 2;
    }
    std::string rest = parsed.text.substr(copied);
    // An empty replacement still gets one empty piece, while nothing is added after a reference
    // that ends the text.
    if (!rest.empty() || tpl.pieces.empty())
        tpl.pieces.push_back({std::move(rest), std::nullopt});
    return tpl;
}

std::string replace_expand_template(const ReplaceTemplate& tpl, std::string_view text,
                                    const search::MatchGroups& groups,
                                    std::string_view group_line_feed)
{
    std::string out;
    for (const ReplaceTemplate::Piece& piece : tpl.pieces) {
        out.append(piece.literal);
        if (!piece.group || *piece.group >= k_template_groups)
            continue;
        const std::optional<search::MatchRange>& group = groups[*piece.group];
        // With (a)|(b) matching "b", group 1 is absent, and the piece keeps just its literal.
        if (!group)
            continue;
        // Group ranges are byte offsets into the searched text. With CR LF as the group line feed,
        // a group holding two lines gets CR LF between them again.
        for (char c : text.substr(group->start, group->end - group->start)) {
            if (c == '\n')
                out.append(group_line_feed);
            else
                out.push_back(c);
        }
    }
    return out;
}

std::vector<Replacement>
replace_compute(const FindState& state, const core::Document& doc,
                std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges)
{
    std::vector<Replacement> out;
    if (!state.matcher || ranges.empty())
        return out;
    const ReplaceContext context(state, doc);
    const search::SearchMatcher& matcher = context.matcher();
    if (matcher.multi_line()) {
        if (const std::optional<JoinedMatches> joined = joined_matches(matcher, doc.text)) {
            for (const auto& [start, end] : ranges) {
                if (const FoundMatch* match = find_exact(joined->found, start, end))
                    out.push_back(
                        context.make(*match, end, joined->flat.text, SearchedText::Joined));
            }
        }
        // Returns even when nothing was joined; going on line by line would miss matches that span
        // lines.
        return out;
    }
    // Ranges starting on one line are checked against one read of that line.
    for (std::size_t i = 0; i < ranges.size();) {
        const LineIndex line = core::text_char_to_line(doc.text, CharIndex(ranges[i].first));
        const std::uint64_t line_start = core::text_line_to_char(doc.text, line).value();
        const std::uint64_t line_end =
            line_start + core::text_line_len_chars(doc.text, line).value();
        std::size_t group_end = i + 1;
        // A start equal to the line's end belongs to this line, since an empty match such as that
        // of "$" sits there. For a line from 100 to 105, starts 101 and 105 share one read and 107
        // opens the next group. The ranges must be in rising order: an earlier start would also
        // pass this test and be looked up in the wrong line.
        while (group_end < ranges.size() && ranges[group_end].first <= line_end)
            ++group_end;
        const std::string text = line_text(doc.text, line.value());
        // A line without a match drops all its ranges before any positions are computed.
        if (search::matcher_is_match(matcher, text)) {
            const std::vector<FoundMatch> found = line_matches(matcher, text, line_start);
            for (std::size_t k = i; k < group_end; ++k) {
                if (const FoundMatch* match = find_exact(found, ranges[k].first, ranges[k].second))
                    out.push_back(context.make(*match, ranges[k].second, text, SearchedText::Line));
            }
        }
        i = group_end;
    }
    return out;
}

std::vector<Replacement> replace_compute_all(const FindState& state, const core::Document& doc)
{
    std::vector<Replacement> out;
    if (!state.matcher)
        return out;
    const ReplaceContext context(state, doc);
    const search::SearchMatcher& matcher = context.matcher();
    if (matcher.multi_line()) {
        if (const std::optional<JoinedMatches> joined = joined_matches(matcher, doc.text)) {
            for (const FoundMatch& match : joined->found)
                out.push_back(
                    context.make(match, match.end, joined->flat.text, SearchedText::Joined));
        }
        return out;
    }
    const std::uint64_t no_cap = std::numeric_limits<std::uint64_t>::max();
    for_each_doc_line(
        doc.text, no_cap, [&](std::uint64_t, std::uint64_t line_start, std::string_view text) {
            // Leaves the callback for this line only; the walk goes on to the next.
            if (!search::matcher_is_match(matcher, text))
                return;
            // Each replacement owns its text, so nothing refers to the line's view after the
            // callback.
            for (const FoundMatch& match : line_matches(matcher, text, line_start))
                out.push_back(context.make(match, match.end, text, SearchedText::Line));
        });
    return out;
}

Result<core::HistoryEntry> replace_build_entry(const core::Document& doc,
                                               std::span<const Replacement> replacements,
                                               CharIndex anchor, CharIndex head)
{
    core::HistoryEntry entry;
    entry.edits.reserve(replacements.size());
    std::vector<core::CharSpan> ranges;
    ranges.reserve(replacements.size());
    for (const Replacement& replacement : replacements)
        ranges.push_back({replacement.start, replacement.end});
    // A range over 64 MiB is never read; the others are read in one pass over the text.
    std::optional<std::vector<std::string>> removed = core::doc_slices_capped(doc.text, ranges);
    // Checked before any edit is added, so a failure never leaves a partial entry.
    if (!removed)
        return Failure::message("editor-replace-too-long");
    // Walks backwards because an edit shifts the positions after it: with ranges at 2 and 10, the
    // one at 10 goes first and the start 2 stays correct. The replacements must therefore be in
    // rising order without overlap, as the compute functions return them. The removed texts share
    // their indexes, and an empty list gives an entry without edits.
    for (std::size_t k = replacements.size(); k-- > 0;)
        entry.edits.push_back(
            core::Edit{std::move((*removed)[k]), replacements[k].text, replacements[k].start});
    // Both selections are stored as given; they are not shifted by the length changes of the
    // edits.
    entry.before_primary = core::SelRange{anchor, head};
    entry.after_primary = core::SelRange{anchor, head};
    entry.time = core::doc_now(doc);
    return entry;
}

} // namespace quorv::editor
