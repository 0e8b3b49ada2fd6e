/*
 * Turns each rule line of a grammar into the bytes the engine reads. rules() walks the line
 * indexes that collect_names() stored in m_rule_lines, and rule() appends one byte vector per line
 * to m_rule_bytes, so a rule's position there equals the number its name was given. run() later
 * copies those vectors into the bytecode. Operands are resolved through the FileAssembler helpers
 * for styles, strings, classes, patterns and actions, so names have to be collected before this
 * step. Shared rules go to a pool that the grammars of one family have in common, and the rule
 * itself shrinks to an offset into it.
 */
#include "welk-hl/bytecode.h"
#include "welk-hl/tools/asm/file_assembler.h"

#include <algorithm>

namespace welk::hl::assembler::detail {

// Stops at the first rule that fails, and run() then hands m_error to its caller.
bool FileAssembler::rules()
{
    for (std::size_t n : m_rule_lines) {
        const Line& line = m_lines[n];
        if (!rule(line, line.tokens[0].text == "shared"))
            return false;
    }
    return true;
}

// Sorts the words of one rule into two halves: head options go to head_flags, head_class and
// rule_action, the rest goes to body. Keeping them apart until the end lets both sorts be mixed in
// a word, number or string rule, while the bytes come out in a fixed order: op, head flags, class,
// action, body.
bool FileAssembler::rule(const Line& line, bool shared)
{
    Tokens t = line.tokens;
    // Drops "rule" or "shared rule", so t[0] is the rule's name and t[1] its kind in both forms.
    // collect_names() has checked that these two tokens exist.
    t = t.subspan(shared ? 2 : 1);
    const std::string kind = t[1].text;
    std::size_t i = 2;
    std::vector<std::uint8_t> body;
    std::uint8_t head_flags = 0;
    std::optional<std::uint8_t> head_class;
    std::optional<std::vector<std::uint8_t>> rule_action;
    const std::size_t ln = line.number;
    // Checks that count tokens remain from i on; it has to run before t[i++] is read. The message
    // names the token just before i, and i is capped at t.size() to keep that index in range.
    const auto need = [&](std::size_t count) {
        if (t.size() < i + count)
            return fail(
                ln, fmt::format("\"{}\" needs more operands", t[std::min(i, t.size()) - 1].text));
        return true;
    };
    // Options every kind takes; answers false when the word is not one of them.
    const auto head_option = [&](bool& ok) {
        const std::string& word = t[i].text;
        if (word == "line-start") {
            head_flags |= head_flag::line_start;
            ++i;
            return true;
        }
        if (word == "after" || word == "not-after") {
            ++i;
            head_flags |= head_flag::has_class;
            if (word == "not-after")
                head_flags |= head_flag::negate_class;
            // The word counts as recognised even when its class is bad. The error travels in ok,
            // so the caller does not report the word as unexpected on top of it.
            ok = need(1) && (head_class = class_ref(ln, t[i++])).has_value();
            return true;
        }
        if (word == "->") {
            ++i;
            // action() moves i past the words it uses, so parsing goes on at the first word after
            // the action. A second "->" on the line replaces the first action.
            rule_action = action(ln, t, i);
            ok = rule_action.has_value();
            return true;
        }
        return false;
    };
    const auto unexpected = [&] {
        return fail(ln, fmt::format("unexpected \"{}\"", t[i].text));
    };
    std::uint8_t op = 0;
    bool ok = true;
    if (kind == "literals") {
        op = rule_op::literal_set;
        if (!need(1))
            return false;
        const auto s = style(ln, t[i++]);
        if (!s)
            return false;
        std::vector<std::uint8_t> literals;
        std::uint8_t flags = 0;
        std::optional<std::uint8_t> follow;
        while (ok && i < t.size()) {
            if (t[i].quoted) {
                literals.push_back(string_ref(ln, t[i++].text));
            } else if (t[i].text == "nocase") {
                flags |= 1;
                ++i;
            } else if (t[i].text == "blank-after") {
                flags |= 2;
                ++i;
            } else if (t[i].text == "follow") {
                ++i;
                flags |= 4;
                ok = need(1) && (follow = class_ref(ln, t[i++])).has_value();
            } else if (!head_option(ok)) {
                return unexpected();
            }
        }
        // string_ref() gives back an index without a sign of failure, so ok alone is not enough
        // and failed() is asked before the indexes are used.
        if (!ok || failed())
            return false;
        if (literals.empty() || literals.size() > 255)
            return fail(ln, "a literal rule lists 1 to 255 quoted literals");
        // The count has one byte, hence the limit of 255 literals. Two literals with "nocase" and
        // "follow" give flags 1 | 4 = 5 and a body of 3 + 2 + 1 = 6 bytes, the last being the
        // follow class.
        body = {*s, flags, static_cast<std::uint8_t>(literals.size())};
        body.insert(body.end(), literals.begin(), literals.end());
        if (follow)
            body.push_back(*follow);
    } else if (kind == "word") {
        op = rule_op::word;
        if (!need(1))
            return false;
        const auto word_class = class_ref(ln, t[i++]);
        if (!word_class)
            return false;
        std::uint8_t flags = 0;
        // Stays none_index when no keyword list is named, so the group byte is written with or
        // without "keywords".
        std::uint8_t group = none_index;
        std::optional<std::uint8_t> own_style;
        std::vector<std::uint8_t> specials;
        std::uint8_t special_count = 0;
        std::vector<std::uint8_t> alt;
        std::vector<std::uint8_t> checks;
        std::uint8_t check_count = 0;
        while (ok && i < t.size()) {
            const std::string& word = t[i].text;
            if (word == "keywords") {
                ++i;
                std::optional<std::uint8_t> g;
                ok = need(1) && (g = group_ref(ln, t[i++])).has_value();
                if (ok)
                    group = *g;
            } else if (word == "style") {
                ++i;
                ok = need(1) && (own_style = style(ln, t[i++])).has_value();
                flags |= 8;
            } else if (word == "call") {
                flags |= 2;
                ++i;
            } else if (word == "only") {
                flags |= 1;
                ++i;
            } else if (word == "special") {
                ++i;
                ok = need(2);
                if (ok) {
                    // A special is a string index followed by the bytes of its action. Actions
                    // differ in length, so the entries can be read only in sequence, with
                    // special_count telling where they stop.
                    specials.push_back(string_ref(ln, t[i++].text));
                    const auto a = action(ln, t, i);
                    ok = a.has_value();
                    if (ok)
                        specials.insert(specials.end(), a->begin(), a->end());
                    ++special_count;
                    flags |= 16;
                }
            } else if (word == "alt") {
                ++i;
                std::optional<std::uint8_t> s;
                // The two operands are the style and the first word of the action; action() itself
                // checks for the words after that.
                ok = need(2) && (s = style(ln, t[i++])).has_value();
                if (ok) {
                    auto a = action(ln, t, i);
                    ok = a.has_value();
                    if (ok) {
                        // The engine reads a "stay" encoded as kind 0 as no alternative action at
                        // all, so the rule's own action would run; kind 5 also stays in a rule but
                        // counts as set.
                        if (*a == std::vector<std::uint8_t>{action_kind::none})
                            *a = {action_kind::leave_pop};
                        alt.push_back(*s);
                        alt.insert(alt.end(), a->begin(), a->end());
                        flags |= 32;
                    }
                }
            } else if (word == "check") {
                ++i;
                // The count ends up in the top two bits of flags, which can hold no more than 3.
                if (check_count == 3)
                    return fail(ln, "a word rule has at most three checks");
                ok = need(3);
                if (!ok)
                    break;
                static const std::map<std::string, std::uint8_t, std::less<>> phases = {
                    {"before", 0}, {"keyword", 1}, {"other", 2}};
                const auto phase = phases.find(t[i].text);
                if (phase == phases.end())
                    return fail(ln, "a check's phase is before, keyword or other");
                ++i;
                const auto s = style(ln, t[i++]);
                // The pattern is read only after a good style. Both t[i++] rely on need(3), which
                // counted the phase, the style and the pattern.
                const auto p = s ? pattern_ref(ln, t[i++]) : std::nullopt;
                if (!s || !p)
                    return false;
                std::uint8_t check_flags = phase->second;
                std::uint8_t except = none_index;
                std::uint8_t check_class = none_index;
                // Reads options of the check itself until it meets a word it does not know. That
                // word stays at i for the outer loop, which may take it as an option of the rule
                // or as the next "check".
                while (ok && i < t.size()) {
                    const std::string& option = t[i].text;
                    if (option == "extend") {
                        check_flags |= 4;
                        ++i;
                    } else if (option == "no-skip") {
                        check_flags |= 8;
                        ++i;
                    } else if (option == "class") {
                        ++i;
                        std::optional<std::uint8_t> c;
                        ok = need(1) && (c = class_ref(ln, t[i++])).has_value();
                        if (ok)
                            check_class = *c;
                    } else if (option == "except") {
                        ++i;
                        std::optional<std::uint8_t> g;
                        ok = need(1) && (g = group_ref(ln, t[i++])).has_value();
                        if (ok)
                            except = *g;
                    } else {
                        break;
                    }
                }
                // Six bytes per check: flags with the phase in the low two bits, style, excepted
                // list, class, and the pattern index with its low byte first. A "keyword" check
                // with "no-skip" on pattern 300 has flags 1 | 8 = 9 and ends in 44, 1.
                checks.insert(checks.end(),
                              {check_flags, *s, except, check_class, static_cast<std::uint8_t>(*p),
                               static_cast<std::uint8_t>(*p >> 8)});
                ++check_count;
            } else if (!head_option(ok)) {
                return unexpected();
            }
        }
        if (!ok || failed())
            return false;
        // Two checks together with "call" give 2 | (2 << 6) = 130. Bits 8, 16 and 32 announce the
        // own style, the specials and the alternative, so a bit and the bytes it stands for have
        // to change together.
        flags |= static_cast<std::uint8_t>(check_count << 6);
        body = {flags, *word_class, group};
        if (own_style)
            body.push_back(*own_style);
        if (special_count > 0) {
            body.push_back(special_count);
            body.insert(body.end(), specials.begin(), specials.end());
        }
        body.insert(body.end(), alt.begin(), alt.end());
        body.insert(body.end(), checks.begin(), checks.end());
    } else if (kind == "number") {
        op = rule_op::number;
        std::uint8_t flags = 0;
        std::vector<std::uint8_t> suffix;
        while (ok && i < t.size()) {
            if (t[i].text == "digit-after") {
                flags |= 1;
                ++i;
            } else if (t[i].text == "suffix") {
                ++i;
                std::optional<std::uint8_t> c;
                std::optional<std::uint16_t> p;
                ok = need(2) && (c = class_ref(ln, t[i++])).has_value() &&
                     (p = pattern_ref(ln, t[i++])).has_value();
                if (ok) {
                    flags |= 2;
                    // Assigned and not appended, so a second "suffix" replaces the first and the
                    // body holds at most one.
                    suffix = {*c, static_cast<std::uint8_t>(*p),
                              static_cast<std::uint8_t>(*p >> 8)};
                }
            } else if (!head_option(ok)) {
                return unexpected();
            }
        }
        if (!ok || failed())
            return false;
        body = {flags};
        body.insert(body.end(), suffix.begin(), suffix.end());
    } else if (kind == "string") {
        op = rule_op::quoted;
        if (!need(2))
            return false;
        const auto quote = byte_value(ln, t[i++]);
        // The style is parsed only after a good quote byte, so one bad operand does not lead to a
        // second error.
        const auto s = quote ? style(ln, t[i++]) : std::nullopt;
        if (!quote || !s)
            return false;
        std::uint8_t flags = 0;
        std::optional<std::uint8_t> prefix;
        std::optional<std::uint8_t> escapes;
        while (ok && i < t.size()) {
            const std::string& word = t[i].text;
            if (word == "escape") {
                ++i;
                static const std::map<std::string, std::uint8_t, std::less<>> modes = {
                    {"none", 0}, {"skip", 1}, {"styled", 2}, {"double", 3}};
                ok = need(1);
                if (ok) {
                    const auto m = modes.find(t[i].text);
                    ok = m != modes.end() || fail(ln, "escape takes none, skip, styled or double");
                    // The low two bits are cleared first, so a repeated "escape" replaces the
                    // earlier mode and does not mix with it. "multiline escape double" gives 4 | 3
                    // = 7.
                    if (ok)
                        flags = static_cast<std::uint8_t>((flags & ~3) | m->second);
                    ++i;
                }
            } else if (word == "multiline") {
                flags |= 4;
                ++i;
            } else if (word == "triple") {
                flags |= 8;
                ++i;
            } else if (word == "prefix") {
                ++i;
                ok = need(1);
                if (ok) {
                    prefix = string_ref(ln, t[i++].text);
                    flags |= 16;
                }
            } else if (word == "prefix-nocase") {
                flags |= 32;
                ++i;
            } else if (word == "escapes") {
                ++i;
                std::uint8_t e = 0;
                static const std::map<std::string, std::uint8_t, std::less<>> forms = {
                    {"x", 1}, {"u", 2}, {"U", 4}, {"braced", 8}, {"octal", 16}};
                // Takes words for as long as they are known forms and joins their bits: "escapes x
                // u octal" gives 1 | 2 | 16 = 19. Without a form the byte is 0, and it is still
                // written because flag 64 announces it.
                while (i < t.size() && forms.contains(t[i].text))
                    e |= forms.find(t[i++].text)->second;
                escapes = e;
                flags |= 64;
            } else if (!head_option(ok)) {
                return unexpected();
            }
        }
        if (!ok || failed())
            return false;
        // The optional bytes follow as prefix, then escapes, whatever order the words had on the
        // line. Bits 16 and 64 of flags tell which of them are there.
        body = {*quote, *s, flags};
        if (prefix)
            body.push_back(*prefix);
        if (escapes)
            body.push_back(*escapes);
    } else if (kind == "comment") {
        op = rule_op::delimited;
        if (!need(1))
            return false;
        const std::string form = t[i++].text;
        if (form == "line") {
            std::vector<std::uint8_t> openers;
            // The first bare word ends the list of openers and is left for the head options below.
            while (i < t.size() && t[i].quoted)
                openers.push_back(string_ref(ln, t[i++].text));
            if (openers.empty() || openers.size() > 255)
                return fail(ln, "a line comment lists 1 to 255 quoted openers");
            body = {0, static_cast<std::uint8_t>(openers.size())};
            body.insert(body.end(), openers.begin(), openers.end());
        } else if (form == "block") {
            // need(2) has to be the first test, because the other two read t[i] and t[i + 1].
            if (!need(2) || !t[i].quoted || !t[i + 1].quoted)
                return fail(ln, "a block comment names its quoted open and close strings");
            const std::uint8_t open = string_ref(ln, t[i++].text);
            const std::uint8_t close = string_ref(ln, t[i++].text);
            std::uint8_t flags = 1;
            // "nested" is known only directly after the closing string. Further on the line the
            // loop accepts head options alone and would call it unexpected.
            if (i < t.size() && t[i].text == "nested") {
                flags |= 2;
                ++i;
            }
            // Bit 1 tells a block from a line comment, whose flags are 0. A block has exactly two
            // strings, so no count is written.
            body = {flags, open, close};
        } else {
            return fail(ln, "a comment is \"line\" or \"block\"");
        }
        while (ok && i < t.size())
            if (!head_option(ok))
                return unexpected();
    } else if (kind == "pattern") {
        op = rule_op::pattern;
        std::optional<std::uint16_t> p;
        if (!need(1) || !(p = pattern_ref(ln, t[i++])))
            return false;
        // Pattern indexes take two bytes, low byte first, where strings, classes and styles take
        // one.
        body = {static_cast<std::uint8_t>(*p), static_cast<std::uint8_t>(*p >> 8)};
        while (ok && i < t.size())
            if (!head_option(ok))
                return unexpected();
    } else {
        return fail(ln, fmt::format("unknown rule kind \"{}\"", kind));
    }
    // The comment and pattern kinds have no test after their option loops, so this one keeps a
    // failed rule out of the shared pool and out of m_rule_bytes.
    if (!ok || failed())
        return false;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> head{op, head_flags};
    if (head_class)
        head.push_back(*head_class);
    // The action is kept out of the pooled bytes, so rules that differ in nothing but their action
    // can use one copy. The reference then carries the action itself and says so by its op.
    if (shared) {
        head.insert(head.end(), body.begin(), body.end());
        std::vector<std::uint8_t>& pool = m_pool.pool.shared_rules;
        // The bytes may match at any position in the pool, not just where an earlier rule starts,
        // since a reference is a plain offset. If there is no match, the offset is the pool's old
        // size, which is where the bytes are then added. It has to be computed before insert()
        // makes found invalid.
        auto found = std::search(pool.begin(), pool.end(), head.begin(), head.end());
        const std::size_t offset = static_cast<std::size_t>(found - pool.begin());
        if (found == pool.end())
            pool.insert(pool.end(), head.begin(), head.end());
        // Only the start has to fit in the two offset bytes, so a rule that begins at 65535 is
        // still accepted.
        if (offset > 65535)
            return fail(ln, "the family's shared rules pass 64 KiB");
        out = {rule_action ? rule_op::shared_with_action : rule_op::shared,
               static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)};
        if (rule_action)
            out.insert(out.end(), rule_action->begin(), rule_action->end());
    } else {
        // The flag has to be set before head is copied to out. It tells the reader that action
        // bytes stand between the head and the body.
        if (rule_action)
            head[1] |= head_flag::has_action;
        out = head;
        if (rule_action)
            out.insert(out.end(), rule_action->begin(), rule_action->end());
        out.insert(out.end(), body.begin(), body.end());
    }
    m_rule_bytes.push_back(std::move(out));
    return true;
}

} // namespace welk::hl::assembler::detail
