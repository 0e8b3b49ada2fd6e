/*
 * Runs single grammar rules at a text position. A rule index is resolved to a kind and an entry,
 * the conditions in the rule head are tested, and the matching routine emits spans through the
 * context's writer and returns the end position with the action to take next. An empty result
 * means no match, so the caller can try something else. Word rules also have a reduced variant,
 * and quoted rules one for callers already standing at the quote. Reads are bounded by the
 * context's end, which may lie before the end of the text.
 */
#include "welk-hl/vm/engine.h"

#include <algorithm>
#include <cstring>

namespace welk::hl::detail {

namespace {

// The class condition looks at the byte before the position. At position 0 there is none: a
// continued text is treated as if a line break came before it, while otherwise the condition
// counts as met, even a negated one.
bool head_passes(const RuleContext& c, std::uint32_t p, const RuleHead& head)
{
    if ((head.flags & head_flag::line_start) != 0 && !c.line_start)
        return false;
    if ((head.flags & head_flag::has_class) != 0) {
        std::uint8_t before = '\n';
        if (p > 0)
            before = at(c.text, p - 1);
        else if (!c.writer.continuation)
            return true;
        const bool member = c.program.in_class(head.cls, before);
        return member == ((head.flags & head_flag::negate_class) == 0);
    }
    return true;
}

// The first literal in list order that passes wins, not the longest. With "=" listed before "==",
// and no condition on what follows, the text "==" would match one byte at a time.
RuleResult literal_set(const RuleContext& c, std::uint32_t p, const LiteralSetRule& r)
{
    for (std::string_view literal : r.literals) {
        if (literal.empty() || !starts_with_at(c.text, c.end, p, literal, (r.flags & 1) != 0))
            continue;
        const auto e = p + static_cast<std::uint32_t>(literal.size());
        // The two conditions differ at the end of the range: this one accepts the end as if a
        // blank followed, whereas the follow class needs a real byte and fails there.
        if ((r.flags & 2) != 0 && e < c.end && !is_blank(at(c.text, e)))
            continue;
        if (r.follow_class != none_index &&
            (e >= c.end || !c.program.in_class(r.follow_class, at(c.text, e))))
            continue;
        // Style 0 still consumes the literal but writes no span.
        if (r.style != 0)
            span_emit(c.writer, p, e, r.style);
        return {true, e, r.head.action};
    }
    return {};
}

// Style 255 means that no check answered. Style 0 is a real answer, and callers treat the two
// differently.
struct ContextAnswer {
    std::uint8_t style = 255;
    std::uint32_t end = 0;
};

// Tries the checks of one phase in order and returns the first whose pattern matches. The phases
// are 0 before the keyword lookup, 1 for a word found to be a keyword and 2 for other words. The
// answer ends at q unless flag_a is set, in which case it ends where the pattern match did.
ContextAnswer follow_checks(const RuleContext& c, const WordRule& r, std::string_view word,
                            std::uint32_t q, std::uint8_t phase)
{
    for (std::uint8_t i = 0; i < r.follow_count; ++i) {
        const FollowCheck& check = r.follow_checks[i];
        if (check.mode != phase)
            continue;
        std::uint32_t s = q;
        // Blanks are skipped only when both flags are clear; otherwise the pattern has to match
        // directly at q.
        if (check.flag_a == 0 && check.flag_b == 0)
            while (s < c.end && (at(c.text, s) == ' ' || at(c.text, s) == '\t'))
                ++s;
        if (check.operand_b != none_index) {
            // The end of the range counts as a line break, so a class containing one also accepts
            // a word at the very end.
            const std::uint8_t b = s < c.end ? at(c.text, s) : std::uint8_t{'\n'};
            if (!c.program.in_class(check.operand_b, b))
                continue;
        }
        // Words listed in this keyword group are exempt from the check.
        if (check.operand_a < c.program.word_tables.size() &&
            word_table_lookup(c.program.word_tables[check.operand_a], word) != 0)
            continue;
        // The text is cut at the range end so that the pattern cannot look at bytes beyond it.
        const MatchResult m =
            pattern_test(c.text.substr(0, c.end), s, check.pattern, c.program, c.scratch);
        if (m.matched)
            return {check.style, check.flag_a != 0 ? m.end : q};
    }
    return {};
}

const SpecialWord* find_special(const WordRule& r, std::string_view word)
{
    // The filter only rules words out. Different words can share a bit, so a hit still needs the
    // full comparison below.
    if (r.special_words.empty() ||
        !r.special_filter.contains(special_filter_bit(word, r.case_insensitive != 0)))
        return nullptr;
    for (const SpecialWord& special : r.special_words) {
        // Equal lengths are required before the folded comparison, which reads as many bytes from
        // the special word as the word has.
        if (special.word.size() != word.size())
            continue;
        if (r.case_insensitive != 0
                ? std::equal(word.begin(), word.end(), special.word.begin(),
                             [](char a, char b) {
                                 return ascii_lower(static_cast<std::uint8_t>(a)) ==
                                        ascii_lower(static_cast<std::uint8_t>(b));
                             })
                : word == special.word)
            return &special;
    }
    return nullptr;
}

std::uint32_t word_end(const RuleContext& c, std::uint32_t p, const WordRule& r)
{
    // The first byte is taken without a class test, so a word is at least one byte long and the
    // scan always advances.
    std::uint32_t w = p + 1;
    while (w < c.end && c.program.in_class(r.operand, at(c.text, w)))
        ++w;
    return w;
}

bool call_follows(const RuleContext& c, std::uint32_t q)
{
    // Spaces and tabs may stand before the bracket, but a line break ends the search.
    while (q < c.end && (at(c.text, q) == ' ' || at(c.text, q) == '\t'))
        ++q;
    return q < c.end && at(c.text, q) == '(';
}

const WordTable* keyword_table(const RuleContext& c, const WordRule& r)
{
    return r.keyword_group < c.program.word_tables.size() ? &c.program.word_tables[r.keyword_group]
                                                          : nullptr;
}

RuleResult number(const RuleContext& c, std::uint32_t p, const NumberRule& r)
{
    // With this flag the byte after the start must be a digit, so a lone "-" is declined. For "-5"
    // the scan begins at the 5, while for ".5" it begins at the dot.
    if ((r.flags & 1) != 0 && (p + 1 >= c.end || !is_digit(at(c.text, p + 1))))
        return {};
    // A rule that starts at a sign takes the sign into the number.
    const bool sign = (r.flags & 1) != 0 && (at(c.text, p) == '-' || at(c.text, p) == '+');
    std::uint32_t e = number_end(c.text, c.end, sign ? p + 1 : p);
    // The class test on one byte spares most numbers the pattern run. If the suffix pattern fails,
    // the number stands without it.
    if (e < c.end && r.suffix_class != none_index &&
        c.program.in_class(r.suffix_class, at(c.text, e))) {
        const MatchResult m =
            pattern_test(c.text.substr(0, c.end), e, r.suffix_pattern, c.program, c.scratch);
        if (m.matched)
            e = m.end;
    }
    if (e <= p)
        return {};
    span_emit(c.writer, p, e, style::number);
    return {true, e, r.head.action};
}

// Emits from p, so prefix and opening quotes are included, and returns the end. Mode 0 searches
// for the closer without regard to backslashes, mode 2 gives escapes their own spans, and the
// other modes merely step over them. The variable a marks the start of the text not yet emitted.
std::uint32_t triple_quoted(const RuleContext& c, std::uint32_t p, std::uint32_t body,
                            const QuotedRule& r)
{
    const std::uint8_t mode = r.flags & 3;
    const char three[3] = {static_cast<char>(r.quote), static_cast<char>(r.quote),
                           static_cast<char>(r.quote)};
    const std::string_view closer(three, 3);
    std::uint32_t close_at = c.end;
    std::uint32_t a = p;
    if (mode == 0) {
        const std::size_t found = c.text.substr(0, c.end).find(closer, body);
        close_at = found == std::string_view::npos ? c.end : static_cast<std::uint32_t>(found);
    } else {
        std::uint32_t i = body;
        while (i < c.end) {
            const std::uint8_t ch = at(c.text, i);
            if (ch == '\\') {
                if (mode == 2) {
                    span_emit(c.writer, a, i, r.style);
                    a = escape_end(c.text, c.end, i, r.escape_flags);
                    span_emit(c.writer, i, a, style::escape);
                    i = a;
                } else {
                    // A backslash as the last byte would step one past the range, hence the clamp.
                    i = std::min(i + 2, c.end);
                }
                continue;
            }
            if (ch == r.quote && starts_with_at(c.text, c.end, i, closer, false)) {
                close_at = i;
                break;
            }
            ++i;
        }
    }
    std::uint32_t e = c.end;
    if (close_at < c.end) {
        e = close_at + 3;
        // Up to two more quotes belong to the string. In """a""""" the closer is found at 4 and
        // ends at 7, and the quotes at 7 and 8 move the end to 9.
        for (int extra = 0; extra < 2 && e < c.end && at(c.text, e) == r.quote; ++extra)
            ++e;
    }
    span_emit(c.writer, a, e, r.style);
    return e;
}

// Here p is where the span starts and q the opening quote. For 'a''b' the pair at 2 and 3 is an
// escape: spans 0 to 2, 2 to 4 and 4 to 6 are written and 6 is returned.
std::uint32_t doubled_quote(const RuleContext& c, std::uint32_t p, std::uint32_t q,
                            const QuotedRule& r)
{
    const bool multi_line = (r.flags & 4) != 0;
    std::uint32_t a = p;
    std::uint32_t i = q + 1;
    while (i < c.end) {
        const std::uint8_t ch = at(c.text, i);
        if (ch == r.quote) {
            if (i + 1 < c.end && at(c.text, i + 1) == r.quote) {
                span_emit(c.writer, a, i, r.style);
                span_emit(c.writer, i, i + 2, style::escape);
                a = i + 2;
                i += 2;
                continue;
            }
            span_emit(c.writer, a, i + 1, r.style);
            return i + 1;
        }
        // The line break itself is left unread, so the caller still sees the end of the line.
        if (ch == '\n' && !multi_line) {
            span_emit(c.writer, a, i, r.style);
            return i;
        }
        ++i;
    }
    span_emit(c.writer, a, c.end, r.style);
    return c.end;
}

/// The fast string scan: the categories of the bytes that can stop it.
constexpr std::array<std::uint8_t, 256> stop_categories = [] {
    // Each stop byte has its own bit, so one table serves every rule: the rule's mask selects the
    // bits that matter to it.
    std::array<std::uint8_t, 256> table{};
    table['\n'] = 1;
    table['\\'] = 2;
    table['"'] = 4;
    table['\''] = 8;
    table['`'] = 16;
    return table;
}();

std::uint32_t escaped_string(const RuleContext& c, std::uint32_t p, std::uint32_t q,
                             const QuotedRule& r)
{
    // Without a mask the fast scan could stop at nothing, so the general scan takes over from the
    // start.
    if (r.quote_mask == 0)
        return quoted_scan(c.text, c.end, p, q + 1, r, c.writer);
    for (std::uint32_t i = q + 1; i < c.end; ++i) {
        const std::uint8_t ch = at(c.text, i);
        if ((stop_categories[ch] & r.quote_mask) == 0)
            continue;
        // Nothing has been emitted yet, so the general scan gets p as the span start and continues
        // at the backslash. Strings without escapes never leave this loop and cost one span.
        if (ch == '\\')
            return quoted_scan(c.text, c.end, p, i, r, c.writer);
        if (ch == r.quote) {
            span_emit(c.writer, p, i + 1, r.style);
            return i + 1;
        }
        // Reached only if the mask includes line breaks; otherwise the string runs on across
        // lines.
        if (ch == '\n') {
            span_emit(c.writer, p, i, r.style);
            return i;
        }
    }
    span_emit(c.writer, p, c.end, r.style);
    return c.end;
}

RuleResult quoted(const RuleContext& c, std::uint32_t p, const QuotedRule& r)
{
    std::uint32_t q = p;
    if ((r.flags & 16) != 0) {
        if (!starts_with_at(c.text, c.end, p, r.prefix, (r.flags & 32) != 0))
            return {};
        q = p + static_cast<std::uint32_t>(r.prefix.size());
    }
    if (q >= c.end || at(c.text, q) != r.quote)
        return {};
    std::uint32_t e = 0;
    const std::uint8_t mode = r.flags & 3;
    if ((r.flags & 8) != 0) {
        // Fewer than three quotes is no match, which leaves the text to other rules.
        if (q + 2 >= c.end || at(c.text, q + 1) != r.quote || at(c.text, q + 2) != r.quote)
            return {};
        e = triple_quoted(c, p, q + 3, r);
    } else if (mode == 0) {
        e = quoted_simple_end(c.text, c.end, q + 1, r.quote, (r.flags & 4) != 0);
        span_emit(c.writer, p, e, r.style);
    } else if (mode == 3) {
        e = doubled_quote(c, p, q, r);
    } else {
        e = escaped_string(c, p, q, r);
    }
    return {true, e, r.head.action};
}

RuleResult delimited(const RuleContext& c, std::uint32_t p, const DelimitedRule& r)
{
    std::uint32_t e = 0;
    // With this flag clear the comment runs from one of the listed prefixes up to the line break,
    // which is not included.
    if ((r.flags & 1) == 0) {
        const auto prefix = std::find_if(r.list.begin(), r.list.end(), [&](std::string_view s) {
            return !s.empty() && starts_with_at(c.text, c.end, p, s, false);
        });
        if (prefix == r.list.end())
            return {};
        const auto from = p + static_cast<std::uint32_t>(prefix->size());
        const void* nl = std::memchr(c.text.data() + from, '\n', c.end - from);
        e = nl == nullptr
                ? c.end
                : static_cast<std::uint32_t>(static_cast<const char*>(nl) - c.text.data());
    } else {
        if (r.open.empty() || !starts_with_at(c.text, c.end, p, r.open, false))
            return {};
        const auto u = p + static_cast<std::uint32_t>(r.open.size());
        if ((r.flags & 2) != 0) {
            e = nested_comment_end(c.text, c.end, u, r.open, r.close);
        } else {
            // Searching for an empty closer would succeed at once, so it is treated as never
            // found. A comment without a closer extends to the end of the range.
            const std::size_t found =
                r.close.empty() ? std::string_view::npos : c.text.substr(0, c.end).find(r.close, u);
            e = found == std::string_view::npos
                    ? c.end
                    : static_cast<std::uint32_t>(found + r.close.size());
        }
    }
    span_emit(c.writer, p, e, style::comment);
    return {true, e, r.head.action};
}

RuleResult pattern(const RuleContext& c, std::uint32_t p, const PatternRule& r)
{
    const SpanBuffer& b = *c.writer.buffer;
    HostContext host{c.stack, c.mode, r.head.action};
    // The host state is passed only at the outermost nesting and when the buffer has a resume
    // slot; otherwise the match runs without it.
    const bool resumable = b.resume != nullptr && b.resume->nesting == 0;
    c.scratch.begin_run();
    const MatchResult m = pattern_match(c.text.substr(0, c.end), p, c.end, r.pattern, c.program,
                                        &c.writer, resumable ? &host : nullptr, c.scratch, 0);
    // The run is closed before the result is tested, so a failed match ends it too.
    c.scratch.end_run();
    if (!m.matched)
        return {};
    return {true, m.end, r.head.action};
}

} // namespace

// Follow checks may settle the word before the keyword lookup. A keyword can then be confirmed,
// restyled or rejected by the second phase, and what is left falls to the last phase, the call
// test and finally the rule's own style.
RuleResult run_word_rule(const RuleContext& c, std::uint32_t p, const WordRule& r)
{
    if (!head_passes(c, p, r.head))
        return {};
    const std::uint32_t w = word_end(c, p, r);
    const std::string_view word = c.text.substr(p, w - p);
    if (r.follow_count > 0) {
        const ContextAnswer a = follow_checks(c, r, word, w, 0);
        // An answer of style 0 consumes the word without a span.
        if (a.style != 255) {
            if (a.style != 0)
                span_emit(c.writer, p, a.end, a.style);
            return {true, std::max(a.end, p), r.head.action};
        }
    }
    std::uint32_t position = w;
    if (const WordTable* table = keyword_table(c, r)) {
        const std::uint8_t s = word_table_lookup(*table, word);
        bool keyword = s != 0;
        if (keyword && r.follow_count > 0) {
            const ContextAnswer a = follow_checks(c, r, word, w, 1);
            // Style 0 in this phase means that the word is no keyword here, and the later steps
            // continue from the end the check reported.
            if (a.style == 0) {
                keyword = false;
                position = a.end;
            } else if (a.style != 255) {
                span_emit(c.writer, p, a.end, a.style);
                return {true, a.end, r.head.action};
            }
        }
        if (keyword) {
            // The more specific action wins: a special word over the special style, and that over
            // the rule head.
            Action action = r.head.action;
            if (s == r.special_style && r.special_action.kind != action_kind::none)
                action = r.special_action;
            if (const SpecialWord* special = find_special(r, word))
                action = special->action;
            span_emit(c.writer, p, w, s);
            return {true, w, action};
        }
    }
    // With this flag a word that is no keyword is no match, even if a check of the last phase
    // would apply.
    if ((r.rule_flags & 1) != 0)
        return {};
    std::uint8_t s = 0;
    std::uint32_t e = position;
    if (r.follow_count > 0) {
        const ContextAnswer a = follow_checks(c, r, word, position, 2);
        if (a.style != 255) {
            s = a.style;
            e = a.end;
        }
    }
    // The call test applies only while no check has given a style, and it takes precedence over
    // the rule's style.
    if (s == 0 && (r.rule_flags & 2) != 0 && call_follows(c, e))
        s = style::call;
    if (s == 0)
        s = r.style;
    if (s != 0)
        span_emit(c.writer, p, e, s);
    return {true, e, r.head.action};
}

// Does without the rule head, the follow checks, the special style and the default style, so it
// equals the full version only for rules where these play no part. The special action is written
// only when a special word is found; the caller must set it beforehand.
std::uint32_t run_word_fast(const RuleContext& c, std::uint32_t p, const WordRule& r,
                            Action& special)
{
    const std::uint32_t w = word_end(c, p, r);
    const std::string_view word = c.text.substr(p, w - p);
    std::uint8_t s = 0;
    if (const WordTable* table = keyword_table(c, r))
        s = word_table_lookup(*table, word);
    if (s != 0) {
        span_emit(c.writer, p, w, s);
        if (const SpecialWord* found = find_special(r, word))
            special = found->action;
    } else if ((r.rule_flags & 2) != 0 && call_follows(c, w)) {
        span_emit(c.writer, p, w, style::call);
    }
    return w;
}

// Expects p to stand on the opening quote, because no prefix is matched and the quote is not
// tested again. Triple quotes are not handled here.
std::uint32_t continue_quoted(const RuleContext& c, std::uint32_t p, const QuotedRule& r)
{
    const std::uint8_t mode = r.flags & 3;
    if (mode == 0) {
        const std::uint32_t e =
            quoted_simple_end(c.text, c.end, p + 1, r.quote, (r.flags & 4) != 0);
        span_emit(c.writer, p, e, r.style);
        return e;
    }
    if (mode == 3)
        return doubled_quote(c, p, p, r);
    return escaped_string(c, p, p, r);
}

RuleResult run_rule(const RuleContext& c, std::uint32_t p, std::uint8_t rule_index)
{
    const HighlightProgram& prog = c.program;
    if (rule_index >= prog.rule_order.size())
        return {};
    const RuleRef ref = prog.rule_order[rule_index];
    // Checks the entry index and the rule head before the body runs, so the individual routines
    // need not repeat either.
    const auto run = [&](const auto& list, auto&& body) -> RuleResult {
        if (ref.index >= list.size() || !head_passes(c, p, list[ref.index].head))
            return {};
        return body(list[ref.index]);
    };
    switch (ref.kind) {
    case rule_op::literal_set:
        return run(prog.literal_set_rules, [&](const auto& r) { return literal_set(c, p, r); });
    case rule_op::word:
        if (ref.index >= prog.word_rules.size())
            return {};
        // Word rules do not go through the helper because this function tests the head itself.
        return run_word_rule(c, p, prog.word_rules[ref.index]);
    case rule_op::number:
        return run(prog.number_rules, [&](const auto& r) { return number(c, p, r); });
    case rule_op::quoted:
        return run(prog.quoted_rules, [&](const auto& r) { return quoted(c, p, r); });
    case rule_op::delimited:
        return run(prog.delimited_rules, [&](const auto& r) { return delimited(c, p, r); });
    case rule_op::pattern:
        return run(prog.pattern_rules, [&](const auto& r) { return pattern(c, p, r); });
    default:
        return {};
    }
}

} // namespace welk::hl::detail
