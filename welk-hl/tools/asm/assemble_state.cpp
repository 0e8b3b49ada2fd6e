/*
 * Turns the state blocks of a grammar into bytecode, appended to m_record.bytecode after the
 * rules. state() first reads a block's lines into a StateSetup, whose table holds a dispatch code
 * for each of the 256 byte values. It then writes a flags byte, the parts those flags announce,
 * the lists that the codes index and finally the table. Finished setups are kept in m_state_setups
 * in state order, so that a later state can start from an earlier one with "from" and store just
 * the differences in its table.
 */
#include "welk-hl/bytecode.h"
#include "welk-hl/tools/asm/file_assembler.h"

#include <algorithm>
#include <set>

namespace welk::hl::assembler::detail {

// The blocks come in the order in which collect_names() numbered the states. That order has to
// stay, because each setup must land in m_state_setups at its state's own number.
bool FileAssembler::states()
{
    for (const auto& [first, last] : m_state_blocks)
        if (!state(first, last))
            return false;
    return true;
}

// first is the index in m_lines of the "state" line and last that of its "end"; the settings lie
// strictly between them. The whole block is read before a byte is written, because the flags byte
// comes first and depends on the settings.
bool FileAssembler::state(std::size_t first, std::size_t last)
{
    std::vector<std::uint8_t>& out = m_record.bytecode;
    // Ties the offset where this state starts to its source line, so it has to come before the
    // flags byte is pushed.
    m_record.origins.emplace_back(out.size(), where(m_file.path, m_lines[first].number));
    std::uint8_t flags = 0;
    std::optional<std::uint8_t> default_style;
    std::optional<std::vector<std::uint8_t>> eol;
    std::optional<std::vector<std::uint8_t>> fallback;
    StateSetup setup;
    // A byte that no "on" line mentions keeps the text code, unless "from" replaces the table.
    setup.dispatch_table.fill(dispatch::text);
    // These names refer to the members of setup and are not copies, so when "from" assigns a whole
    // new setup they show its values at once.
    auto& [word_rule, strings, number, number_action, number_suffix, pair_class, dispatch_table,
           groups, style_actions, pairs, entries] = setup;
    std::optional<std::uint8_t> base;
    using Entry = StateSetup::Entry;
    // Gives the index of an equal list if there is one, so "on" lines with the same rules share a
    // group. Order counts: rules 1 2 and rules 2 1 are two groups. A new group goes to the end,
    // which keeps the codes already in the table valid.
    const auto group_of = [&](std::vector<std::uint8_t> rules) {
        auto found = std::find(groups.begin(), groups.end(), rules);
        if (found != groups.end())
            return static_cast<std::size_t>(found - groups.begin());
        groups.push_back(std::move(rules));
        return groups.size() - 1;
    };
    for (std::size_t n = first + 1; n < last; ++n) {
        const Line& line = m_lines[n];
        const std::size_t ln = line.number;
        Tokens t = line.tokens;
        const std::string& word = t[0].text;
        std::size_t i = 1;
        const auto need = [&](std::size_t count) {
            return t.size() >= i + count ||
                   fail(ln, fmt::format("\"{}\" needs more operands", word));
        };
        const auto done = [&] {
            return i == t.size() || fail(ln, fmt::format("unexpected \"{}\"", t[i].text));
        };
        if (word == "style") {
            if (!need(1) || !(default_style = style(ln, t[i++])) || !done())
                return false;
        } else if (word == "eol" || word == "fallback") {
            auto a = action(ln, t, i);
            if (!a || !done())
                return false;
            (word == "eol" ? eol : fallback) = std::move(a);
        } else if (word == "word-rule") {
            if (!need(1) || !(word_rule = rule_ref(ln, t[i++])) || !done())
                return false;
        } else if (word == "strings") {
            while (i < t.size()) {
                const auto r = rule_ref(ln, t[i++]);
                if (!r)
                    return false;
                strings.push_back(*r);
            }
            // The list may already hold strings taken over by "from", and these count towards the
            // limit.
            if (strings.empty() || strings.size() > 2)
                return fail(ln, "a state continues one or two strings");
        } else if (word == "number") {
            number = true;
            while (i < t.size()) {
                if (t[i].text == "->") {
                    ++i;
                    if (!(number_action = action(ln, t, i)))
                        return false;
                } else if (t[i].text == "suffix") {
                    ++i;
                    std::optional<std::uint8_t> c;
                    std::optional<std::uint16_t> p;
                    if (!need(2) || !(c = class_ref(ln, t[i++])) || !(p = pattern_ref(ln, t[i++])))
                        return false;
                    number_suffix = {*c, static_cast<std::uint8_t>(*p),
                                     static_cast<std::uint8_t>(*p >> 8)};
                } else {
                    // i is still short of the end here, so done() reports the word and returns
                    // false.
                    return done();
                }
            }
        } else if (word == "pair-class") {
            if (!need(1) || !(pair_class = class_ref(ln, t[i++])) || !done())
                return false;
        } else if (word == "from") {
            // The copy overwrites what earlier lines put in setup, such as "word-rule", "strings"
            // and "on", so "from" belongs above them. The default style and the "eol" and
            // "fallback" actions live outside setup and are not taken over.
            if (!need(1) || !(base = state_ref(ln, t[i++])) || !done())
                return false;
            // m_state_setups holds just the states finished so far, so this refuses the state
            // itself as well as later ones, and keeps the index below in range.
            if (*base >= m_state_setups.size())
                return fail(ln, "\"from\" names a state that does not come earlier");
            // The decoder copies the earlier state's table; the lists its codes index are
            // copied here, so that they mean the same in this state.
            setup = m_state_setups[*base];
        } else if (word == "on") {
            // These words end the byte list of an "on" line. Each needs a branch below that sets
            // code, through simple or on its own, because *code is read without a test.
            static const std::set<std::string, std::less<>> actions = {
                "skip",  "blank",   "text",    "eol",   "word", "word-full", "pair", "number",
                "leave", "string0", "string1", "entry", "run",  "byte",      "rule", "try"};
            std::size_t k = 1;
            // A quoted token is taken as bytes even if it spells an action, so "word" in quotes
            // means its four letters.
            while (k < t.size() && (t[k].quoted || !actions.contains(t[k].text)))
                ++k;
            if (k == 1 || k == t.size())
                return fail(ln, "\"on\" names bytes and then what they do");
            std::array<bool, 256> set{};
            if (!byte_set(ln, t.subspan(1, k - 1), set))
                return false;
            // For on "ab" space run 3, k is 3: tokens 1 and 2 are the bytes, and i starts at token
            // 4, the style.
            i = k + 1;
            const std::string& what = t[k].text;
            std::optional<std::uint8_t> code;
            static const std::map<std::string, std::uint8_t, std::less<>> simple = {
                {"skip", dispatch::skip_blanks}, {"blank", dispatch::blanks},
                {"text", dispatch::text},        {"eol", dispatch::line_end},
                {"word", dispatch::word_fast},   {"word-full", dispatch::word_full},
                {"number", dispatch::number},    {"leave", dispatch::leave},
                {"string0", dispatch::string_0}, {"string1", dispatch::string_1}};
            const auto rule_list = [&]() -> std::optional<std::vector<std::uint8_t>> {
                std::vector<std::uint8_t> rules;
                // Stops at "->" so that an "entry" can have an action after its rules. In "try"
                // and "pair" nothing takes the arrow, and done() refuses it.
                while (i < t.size() && t[i].text != "->") {
                    const auto r = rule_ref(ln, t[i++]);
                    if (!r)
                        return std::nullopt;
                    rules.push_back(*r);
                }
                if (rules.empty() || rules.size() > 255) {
                    (void)fail(ln, "a group lists 1 to 255 rules");
                    return std::nullopt;
                }
                return rules;
            };
            if (auto s = simple.find(what); s != simple.end()) {
                code = s->second;
            } else if (what == "run") {
                const auto s2 = need(1) ? style(ln, t[i++]) : std::nullopt;
                if (!s2)
                    return false;
                // The style is part of the code itself: style 3 gives run_first + 3, so no list
                // has to be written for it.
                code = static_cast<std::uint8_t>(dispatch::run_first + *s2);
            } else if (what == "rule") {
                const auto r = need(1) ? rule_ref(ln, t[i++]) : std::nullopt;
                if (!r)
                    return false;
                if (*r > dispatch::rule_last - dispatch::rule_first)
                    return fail(ln, "only rules 0 to 114 can be named by a byte; use \"try\"");
                code = static_cast<std::uint8_t>(dispatch::rule_first + *r);
            } else if (what == "try") {
                const auto rules = rule_list();
                if (!rules)
                    return false;
                const std::size_t g = group_of(*rules);
                // This limit concerns groups whose number is part of the code. Groups reached
                // through "pair" or "entry" have their number stored apart and meet only the limit
                // of 127 after the loop.
                if (g > 255 - dispatch::group_first)
                    return fail(ln, "more than 96 groups in one state");
                code = static_cast<std::uint8_t>(dispatch::group_first + g);
            } else if (what == "pair") {
                const auto rules = rule_list();
                if (!rules)
                    return false;
                const std::size_t g = group_of(*rules);
                // Pair bytes share one code in the table, so the group that belongs to each byte
                // is kept in pairs. The cast of g loses nothing in a state that is kept, as more
                // than 127 groups are refused below.
                for (unsigned b = 0; b < 256; ++b)
                    if (set[b])
                        pairs[static_cast<std::uint8_t>(b)] = static_cast<std::uint8_t>(g);
                code = dispatch::pair;
            } else if (what == "byte") {
                const auto s2 = need(1) ? style(ln, t[i++]) : std::nullopt;
                if (!s2)
                    return false;
                std::vector<std::uint8_t> sa{*s2, action_kind::none};
                if (i < t.size() && t[i].text == "->") {
                    ++i;
                    const auto a = action(ln, t, i);
                    if (!a)
                        return false;
                    // Keeps the style and drops the preset action, because the one just parsed may
                    // be one to three bytes long.
                    sa.resize(1);
                    sa.insert(sa.end(), a->begin(), a->end());
                }
                // An equal style and action is used again, so the limit of 16 counts different
                // combinations and not "on" lines.
                auto found = std::find(style_actions.begin(), style_actions.end(), sa);
                if (found == style_actions.end()) {
                    if (style_actions.size() == 16)
                        return fail(ln, "more than 16 single-byte styles in one state");
                    style_actions.push_back(sa);
                    // push_back() may move the list, so found is taken again before its index is
                    // computed.
                    found = style_actions.end() - 1;
                }
                code = static_cast<std::uint8_t>(dispatch::single_first +
                                                 (found - style_actions.begin()));
            } else if (what == "entry") {
                const auto s2 = need(1) ? style(ln, t[i++]) : std::nullopt;
                if (!s2)
                    return false;
                std::uint8_t next = none_index;
                std::uint8_t g = 0;
                std::vector<std::uint8_t> a{action_kind::none};
                while (i < t.size()) {
                    if (t[i].text == "next") {
                        ++i;
                        const auto c = need(1) ? class_ref(ln, t[i++]) : std::nullopt;
                        if (!c || !need(1) || t[i++].text != "try")
                            return fail(ln, "an entry reads \"next CLASS try RULE...\"");
                        next = *c;
                        const auto rules = rule_list();
                        if (!rules)
                            return false;
                        g = static_cast<std::uint8_t>(group_of(*rules));
                    } else if (t[i].text == "->") {
                        ++i;
                        auto parsed = action(ln, t, i);
                        if (!parsed)
                            return false;
                        a = std::move(*parsed);
                    } else {
                        return done();
                    }
                }
                // The byte leads its own record, followed by next class, group, style and action,
                // so one record is made per byte. An "entry" for three bytes uses up three of the
                // 127 places.
                for (unsigned b = 0; b < 256; ++b) {
                    if (!set[b])
                        continue;
                    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(b), next, g, *s2};
                    bytes.insert(bytes.end(), a.begin(), a.end());
                    // A byte has at most one entry: a later line removes the earlier one and adds
                    // its own at the end.
                    std::erase_if(entries, [&](const Entry& e) { return e.byte == b; });
                    entries.push_back({static_cast<std::uint8_t>(b), std::move(bytes)});
                }
                code = dispatch::byte_entry;
            }
            if (failed() || !done())
                return false;
            // Later lines win where byte sets overlap, so a broad set such as "all" has to come
            // before its exceptions.
            for (unsigned b = 0; b < 256; ++b)
                if (set[b])
                    dispatch_table[b] = *code;
        } else {
            return fail(ln, fmt::format("unknown state setting \"{}\"", word));
        }
    }
    const std::size_t ln = m_lines[first].number;
    // These limits are tested before the state's first byte is written. The casts of group numbers
    // above and of the counts below depend on them.
    if (entries.size() > 127)
        return fail(ln, "more than 127 byte entries in one state");
    if (groups.size() > 127)
        return fail(ln, "more than 127 groups in one state");
    if (pairs.size() > 127)
        return fail(ln, "more than 127 pair bytes in one state");
    if (!entries.empty())
        flags |= state_flag::byte_entries;
    if (default_style)
        flags |= state_flag::default_style;
    if (eol)
        flags |= state_flag::eol_action;
    if (fallback)
        flags |= state_flag::fallback_action;
    if (word_rule)
        flags |= state_flag::word_rule;
    if (pair_class || !pairs.empty())
        flags |= state_flag::lookahead;
    if (!strings.empty())
        flags |= state_flag::string_rules;
    if (number)
        flags |= state_flag::number;
    // The optional parts have no tags of their own; the flags alone say which ones follow, so the
    // order of the pushes from here on is the format.
    out.push_back(flags);
    if (default_style)
        out.push_back(*default_style);
    if (eol)
        out.insert(out.end(), eol->begin(), eol->end());
    if (fallback)
        out.insert(out.end(), fallback->begin(), fallback->end());
    if (word_rule)
        out.push_back(*word_rule);
    // One flag covers both settings, so both are written if either is there: a missing class as
    // none_index, missing pairs as a count of 0.
    if ((flags & state_flag::lookahead) != 0) {
        out.push_back(pair_class.value_or(none_index));
        out.push_back(static_cast<std::uint8_t>(pairs.size()));
        for (const auto& [b, g] : pairs)
            out.insert(out.end(), {b, g});
    }
    if (!entries.empty()) {
        out.push_back(static_cast<std::uint8_t>(entries.size()));
        // Entry j's byte maps to j, so the table value is the entry's position.
        for (const Entry& e : entries)
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    if (!strings.empty()) {
        out.push_back(static_cast<std::uint8_t>(strings.size()));
        out.insert(out.end(), strings.begin(), strings.end());
    }
    if (number) {
        // Says which optional parts follow: 1 for the action, 2 for the suffix, 3 for both.
        std::uint8_t g = 0;
        if (number_action)
            g |= 1;
        if (!number_suffix.empty())
            g |= 2;
        out.push_back(g);
        if (number_action)
            out.insert(out.end(), number_action->begin(), number_action->end());
        out.insert(out.end(), number_suffix.begin(), number_suffix.end());
    }
    // This list and the groups have no flag, so their counts are written even when they are 0.
    out.push_back(static_cast<std::uint8_t>(style_actions.size()));
    for (const auto& sa : style_actions)
        out.insert(out.end(), sa.begin(), sa.end());
    out.push_back(static_cast<std::uint8_t>(groups.size()));
    for (const auto& g : groups) {
        out.push_back(static_cast<std::uint8_t>(g.size()));
        out.insert(out.end(), g.begin(), g.end());
    }
    std::size_t changed = 0;
    if (base) {
        for (unsigned b = 0; b < 256; ++b)
            changed += dispatch_table[b] != m_state_setups[*base].dispatch_table[b];
    }
    // The short form starts with 0, which cannot be mistaken for a run because a run is at least 1
    // long. It takes 3 + 2 * changed bytes, so 4 changes need 11. If all 256 codes differ, the
    // count does not fit in its byte and the table is written as runs.
    if (base && changed <= 255) {
        out.insert(out.end(), {0, *base, static_cast<std::uint8_t>(changed)});
        for (unsigned b = 0; b < 256; ++b)
            if (dispatch_table[b] != m_state_setups[*base].dispatch_table[b])
                out.insert(out.end(), {static_cast<std::uint8_t>(b), dispatch_table[b]});
    } else {
        // Writes runs of equal codes as length and code. A length is held to 255 to fit its byte,
        // so a table with a single code becomes a run of 255 and a run of 1.
        for (unsigned b = 0; b < 256;) {
            unsigned e = b;
            while (e + 1 < 256 && e + 1 - b < 255 && dispatch_table[e + 1] == dispatch_table[b])
                ++e;
            out.insert(out.end(), {static_cast<std::uint8_t>(e - b + 1), dispatch_table[b]});
            b = e + 1;
        }
    }
    // Comes last because the names bound at the top refer to setup, which is not to be read once
    // it is moved from.
    m_state_setups.push_back(std::move(setup));
    return true;
}

} // namespace welk::hl::assembler::detail
