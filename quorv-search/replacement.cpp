/*
 * Turns a replacement string into text for a given match in two steps. The parser resolves the
 * escapes once and records where group references stand; the expander then runs the matcher again
 * for each match and splices the captured text in at those offsets.
 */
#include "quorv-search/replacement.h"

namespace quorv::search {

ReplacementTemplate parse_replacement_template(std::string_view replacement,
                                               std::string_view line_ending)
{
    ReplacementTemplate tpl;
    tpl.text.reserve(replacement.size());
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '\\' || i + 1 == replacement.size()) {
            tpl.text.push_back(c);
            continue;
        }
        const char next = replacement[i + 1];
        if (next == '\\') {
            tpl.text.push_back('\\');
        } else if (next == 'n') {
            tpl.text.append(line_ending);
        } else if (next == 't') {
            tpl.text.push_back('\t');
        } else if (next >= '0' && next <= '9') {
            // The offset is taken before the two reference bytes are added, so "x\1y" records
            // offset 1 and group 1.
            tpl.references.push_back({tpl.text.size(), static_cast<std::uint8_t>(next - '0')});
            tpl.text.push_back('\\');
            tpl.text.push_back(next);
        } else {
            // The backslash alone; the next char is read on its own.
            tpl.text.push_back('\\');
            continue;
        }
        // Steps over the second char of an escape. The branch for unknown escapes skips this, so
        // in "\q" the "q" is read next as plain text.
        ++i;
    }
    return tpl;
}

std::optional<std::string> matcher_expand_replacement(const SearchMatcher& matcher,
                                                      std::string_view text, std::size_t start,
                                                      std::size_t end,
                                                      const ReplacementTemplate& tpl)
{
    // The search runs on the whole text, not on the matched part, so look-behind still sees what
    // comes before start.
    const std::optional<MatchGroups> groups = matcher_find_groups_at(matcher, text, start);
    if (!groups || !(*groups)[0] || (*groups)[0]->start != start || (*groups)[0]->end != end)
        return std::nullopt;
    const std::size_t group_count = matcher_group_count(matcher);
    std::string out;
    out.reserve(tpl.text.size());
    // The end of the template text already handled. References are in ascending order, so with
    // "ab" in group 1, "x\1y" gives "x", then "ab", then the tail from offset 3: "xaby".
    std::size_t copied = 0;
    for (const ReplacementTemplate::GroupReference& reference : tpl.references) {
        out.append(tpl.text, copied, reference.offset - copied);
        copied = reference.offset + 2;
        // The count includes group 0, so a pattern with two groups has 3 and "\3" is the first
        // reference kept as written. The check must come before the groups are indexed.
        if (reference.group >= group_count) {
            out.append(tpl.text, reference.offset, 2);
            continue;
        }
        if (const std::optional<MatchRange>& group = (*groups)[reference.group])
            out.append(text.substr(group->start, group->end - group->start));
    }
    out.append(tpl.text, copied);
    return out;
}

} // namespace quorv::search
