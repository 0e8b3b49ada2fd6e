/*
 * Turns text into highlighted ranges by running a compiled definition over it line by line, with a
 * stack of modes that carries open constructs from one line to the next. At each position an
 * embedded region comes first, then the current mode's delimiter, then its rules and those of its
 * base modes; a matched rule adds a token and may change the stack. Tokens are held until the line
 * ends or an embedded region begins, because roles look at neighbouring tokens before a kind is
 * final. After each line break the stack is saved under a small number and reported to the sink,
 * so a later scan can resume there. The sink can stop the scan at those points.
 */
#include "quorv-syntax/runtime/scanner.h"

#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-syntax/ascii.h"

#include <algorithm>
#include <limits>

namespace quorv::syntax {
namespace {

// Counts the bottom frame too. A rule that would open a frame beyond this still colours its token
// but leaves the stack as it is.
constexpr std::size_t stack_limit = 16;

// Offsets are bytes from the start of the scanned text, not of the line, and `end` is one past the
// last byte.
struct ScanToken {
    std::size_t start = 0;
    std::size_t end = 0;
    RuleKind kind = RuleKind::Text;
    /// A word rule's text that the keyword map does not hold.
    bool keyword_miss = false;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_closer(char c)
{
    return c == ')' || c == ']' || c == '}';
}

bool is_ident_byte(char c)
{
    return is_ascii_alnum(c) || c == '_';
}

// Outside ASCII a character is upper case when it is cased and lowering changes it, so a cased
// character without a lower form is not.
bool is_upper(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    std::string lower;
    core::utf8_push(lower, c);
    return core::unicode_is_cased(c) && core::unicode_to_lower(lower) != lower;
}

bool is_lower(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    std::string upper;
    core::utf8_push(upper, c);
    return core::unicode_is_cased(c) && core::unicode_to_upper(upper) != upper;
}

// The token kinds after which the scanner counts itself as standing behind a value; add_token()
// uses this to set m_value.
bool value_kind(TokenKind kind)
{
    return kind == TokenKind::Builtin || kind == TokenKind::Type || kind == TokenKind::String ||
           kind == TokenKind::Number || kind == TokenKind::Property || kind == TokenKind::Variable;
}

// Serves one scan. It keeps references to the syntax and the sink and a view of the text, so all
// three must outlive it.
class Scanner {
public:
    Scanner(const CompiledSyntax& syntax, std::string_view text, ScanSink& sink)
        : m_syntax(syntax)
        , m_text(text)
        , m_sink(sink)
    {
    }

    // The order in the loop matters: end_line() settles the stack, begin_line() moves to the next
    // line, and only then does checkpoint() record the state that line starts with. Offset 0 gets
    // no checkpoint. Text that ends in a line break has one more, empty line, so a checkpoint
    // falls at the text's size.
    void run(std::optional<std::uint32_t> resume)
    {
        start_stack(resume);
        std::size_t pos = 0;
        begin_line(0);
        while (true) {
            pos = scan_line(pos);
            // Stopping happens only at a checkpoint, when the tokens before it have already been
            // sent, so nothing is lost by returning here.
            if (m_stopped)
                return;
            end_line();
            if (m_line_end >= m_text.size())
                return;
            begin_line(m_line_end + 1);
            pos = m_line_start;
            if (!checkpoint(m_line_start))
                return;
        }
    }

private:
    const CompiledMode& mode(std::uint16_t index) const { return m_syntax.modes[index]; }
    // The stack always holds at least one frame, and embed frames carry the mode they were opened
    // from, so this lookup works for them too.
    const CompiledMode& top_mode() const { return mode(m_stack.back().mode); }

    // No resume number means the start of a document, the only case that enters the first-line
    // mode. Number 0 means the plain bottom frame, and number n stands for cache.stacks[n - 1]; a
    // number the cache does not hold falls back to the bottom frame.
    void start_stack(std::optional<std::uint32_t> resume)
    {
        m_stack.assign(1, ModeFrame{});
        if (resume) {
            if (*resume == 0)
                return;
            m_syntax.scanner_cache.with_lock([&](const ScannerCache& cache) {
                if (*resume <= cache.stacks.size())
                    m_stack = cache.stacks[*resume - 1];
            });
            return;
        }
        if (m_syntax.first_line_mode)
            m_stack.push_back(ModeFrame{.mode = *m_syntax.first_line_mode});
    }

    // Resets what belongs to one line: its step budget, the value state and any frame waiting for
    // the next line. The mode stack is left alone, since it is what spans lines.
    void begin_line(std::size_t start)
    {
        m_line_start = start;
        const std::size_t feed = m_text.find('\n', start);
        m_line_end = feed == std::string_view::npos ? m_text.size() : feed;
        m_steps = line_step_budget(m_line_end - m_line_start);
        m_value = false;
        m_waiting.reset();
        m_waited = false;
    }

    // An embedded region may move m_line_start and m_line_end to a later line, so the loop reads
    // the members afresh each time round.
    std::size_t scan_line(std::size_t pos)
    {
        while (pos < m_line_end && !m_stopped) {
            if (m_stack.back().kind == ModeFrame::Kind::Embed) {
                pos = embedded_region(pos);
                continue;
            }
            if (const std::optional<std::size_t> after = until_delimiter(pos)) {
                pos = *after;
                continue;
            }
            // With the budget spent, the rest of the line gets no tokens and the next line starts
            // with a new budget. This bounds the work that costly patterns can cause on one line.
            if (m_steps == 0)
                return m_line_end;
            pos = match_at(pos);
        }
        return pos;
    }

    /// Handles a mode that lasts until its delimiter; none when the rules should run.
    std::optional<std::size_t> until_delimiter(std::size_t pos)
    {
        // An empty delimiter switches this handling off, even for a mode that carries the flag.
        const ModeFrame& frame = m_stack.back();
        const CompiledMode& current = top_mode();
        if ((current.flags & mode_until_delim) == 0 || frame.delimiter.empty())
            return std::nullopt;
        const std::string_view delimiter = frame.delimiter;
        if ((current.flags & mode_line) != 0) {
            // A delimiter of this sort closes only at the start of a line, after blanks if the
            // mode allows indentation.
            if (pos == m_line_start) {
                std::size_t at = pos;
                if ((current.flags & mode_indent) != 0) {
                    while (at < m_line_end && is_blank(m_text[at]))
                        ++at;
                }
                const std::string_view rest = m_text.substr(at, m_line_end - at);
                if (rest.starts_with(delimiter)) {
                    const std::string_view after = rest.substr(delimiter.size());
                    // With the delimiter `END`, prefix mode closes on `END;` but not on `ENDS`.
                    // Without it, only blanks may follow on the line.
                    const bool ends = (current.flags & mode_prefix) != 0
                                          ? after.empty() || !is_ident_byte(after.front())
                                          : std::all_of(after.begin(), after.end(), is_blank);
                    if (ends) {
                        const std::size_t end = at + delimiter.size();
                        add_token({at, end, current.close_kind});
                        pop();
                        return end;
                    }
                }
            }
        } else {
            // Cutting the text at the line's end keeps the search on this line while the offsets
            // still count from the start of the text.
            const std::size_t found = m_text.substr(0, m_line_end).find(delimiter, pos);
            if (found != std::string_view::npos) {
                const std::size_t end = found + delimiter.size();
                // Everything up to and including the delimiter becomes one token in the mode's
                // kind; the mode's rules do not run on that stretch.
                add_token({pos, end, current.kind});
                pop();
                return end;
            }
        }
        // No rule could match here, so the rest of the line is taken in one piece without spending
        // steps.
        if (current.rules.empty() && !current.base) {
            add_token({pos, m_line_end, current.kind});
            return m_line_end;
        }
        return std::nullopt;
    }

    // `mode` is where the rule was found, which may be a base of the mode on the stack; `rule` is
    // an index into that mode's rules, and `end` counts from the start of the text.
    struct Found {
        std::uint16_t mode = 0;
        std::size_t rule = 0;
        std::size_t end = 0;
    };

    std::optional<Found> search(std::size_t pos)
    {
        const std::string_view line = m_text.substr(m_line_start, m_line_end - m_line_start);
        std::optional<std::uint16_t> at = m_stack.back().mode;
        // Tries the mode itself first and then its bases, so a mode's own rules win over inherited
        // ones. The limit on links keeps the walk finite.
        for (int links = 0; at && links <= max_base_links; ++links) {
            const ModeMatcherSet& set = m_syntax.matchers[*at];
            // Only a mode marked value_dependent has a separate matcher for positions behind a
            // value; others use non_value throughout.
            const std::optional<ModeMatcher>& chosen =
                m_value && set.value_dependent ? set.value : set.non_value;
            if (chosen) {
                const std::optional<RegexMatch> match = chosen->matcher->search_anchored(
                    line, pos - m_line_start, line.size(), m_steps);
                // Empty matches are refused, since they would not move the scan forward. The
                // pattern number is a position in this matcher, and `rules` maps it back to the
                // mode's own rule index.
                if (match && match->end > pos - m_line_start)
                    return Found{*at, chosen->rules[match->pattern], m_line_start + match->end};
            }
            at = mode(*at).base;
        }
        return std::nullopt;
    }

    // Returns the position to go on from. That is the token's end, not the match's end, so text a
    // rule only looked ahead at is scanned again.
    std::size_t match_at(std::size_t pos)
    {
        const std::optional<Found> found = search(pos);
        if (!found) {
            // The mode gives up its place and the one below tries the same position. Each such
            // step shortens the stack, so this cannot go on for ever.
            if ((top_mode().flags & mode_fallthrough) != 0 && m_stack.size() > 1) {
                m_stack.pop_back();
                return pos;
            }
            std::size_t next = pos;
            core::utf8_decode(m_text.substr(0, m_line_end), next);
            const char c = m_text[pos];
            // Unmatched text advances by one character. The value state is set by hand below so
            // that blanks leave it alone: after `) ` the scanner still counts as behind a value.
            add_token({pos, next, top_mode().kind}, /*update_value=*/false);
            if (!is_blank(c))
                m_value = is_closer(c);
            return next;
        }
        const CompiledRule& rule = mode(found->mode).rules[found->rule];
        const RuleMatcherPair& pair = m_syntax.matchers[found->mode].rule_pairs[found->rule];
        const std::string_view line = m_text.substr(m_line_start, m_line_end - m_line_start);
        // With a match from 10 to 14, a lead_count of 1 and an ahead_count of 1, the token runs
        // from 11 to 13 and scanning goes on at 13. Byte 10 gets no token.
        std::size_t start = std::min(pos + rule.lead_count, found->end);
        // Lead and body searches spend the line's one budget too.
        if (pair.lead) {
            if (const std::optional<RegexMatch> lead = pair.lead->search_anchored(
                    line, pos - m_line_start, found->end - m_line_start, m_steps))
                start = m_line_start + lead->end;
        }
        if ((rule.flags & rule_lead_space) != 0) {
            while (start < found->end && is_blank(m_text[start]))
                ++start;
        }
        // The comparison guards the unsigned subtraction against wrapping round.
        std::size_t end = found->end >= rule.ahead_count ? found->end - rule.ahead_count : 0;
        if (pair.body) {
            if (const std::optional<RegexMatch> body = pair.body->search_anchored(
                    line, start - m_line_start, found->end - m_line_start, m_steps))
                end = std::min(end, m_line_start + body->end);
        }
        // At least one byte is consumed even when the lookahead took the whole match, or the scan
        // would stand still. The loop below then moves past the remaining bytes of a UTF-8
        // character, so the next position never falls inside one.
        end = std::max(end, pos + 1);
        while (end < m_line_end && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            ++end;
        start = std::min(start, end);

        ScanToken token{start, end, rule.kind};
        if (rule.kind == RuleKind::Word) {
            const std::optional<RuleKind> keyword = find_keyword(m_text.substr(start, end - start));
            // A map entry whose kind is Word itself counts as a miss, just like a word that is
            // absent.
            if (keyword && *keyword != RuleKind::Word) {
                token.kind = *keyword;
            } else {
                token.kind = rule.else_kind;
                token.keyword_miss = true;
            }
        }
        // The order matters: add_token() derives the value state from the token, then the rule's
        // flags override it, and the action comes last.
        add_token(token);
        if ((rule.flags & rule_value) != 0)
            m_value = true;
        if ((rule.flags & rule_not_value) != 0)
            m_value = false;
        // The action sees the full match, including the lead and lookahead parts cut from the
        // token, because delimiters and embedded language names are read from it.
        act(rule, m_text.substr(pos, found->end - pos));
        return end;
    }

    std::optional<RuleKind> find_keyword(std::string_view word) const
    {
        // Declared outside the branch because `word` points into it until the lookup is done.
        std::string lowered;
        if (m_syntax.ignore_case) {
            lowered = core::ascii_lower(word);
            word = lowered;
        }
        const auto found = m_syntax.keywords.find(word);
        return found == m_syntax.keywords.end() ? std::nullopt : std::optional(found->second);
    }

    void add_token(const ScanToken& token, bool update_value = true)
    {
        m_tokens.push_back(token);
        // Skip tokens stay in the list but do not touch the value state.
        if (!update_value || token.kind == RuleKind::Skip)
            return;
        const TokenKind kind = rule_kind_token_kind(token.kind);
        // A word missing from the keywords, a value kind or a closing bracket as the last
        // character all count as a value. So `)` sets the state and a plain operator clears it.
        m_value = token.keyword_miss || value_kind(kind) ||
                  (token.end > token.start && is_closer(m_text[token.end - 1]));
    }

    void pop()
    {
        // The bottom frame is never removed, so a stray closer cannot empty the stack.
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }

    void act(const CompiledRule& rule, std::string_view matched)
    {
        ModeFrame& top = m_stack.back();
        switch (rule.action) {
        case RuleAction::None:
            return;
        case RuleAction::Switch:
            // Swaps the mode in place; the frame's open count and delimiter carry over.
            top.mode = rule.target_mode;
            return;
        case RuleAction::Open:
            // Counts nested openers so that only the matching closer leaves the mode: in `{ } }`
            // the first closer lowers the count from 1 to 0 and the second pops. The count stops
            // at its maximum instead of wrapping to 0.
            if (top.open_count < std::numeric_limits<std::uint16_t>::max())
                ++top.open_count;
            return;
        case RuleAction::Close:
            if (top.open_count > 0)
                --top.open_count;
            else
                pop();
            return;
        case RuleAction::Pop:
            pop();
            return;
        case RuleAction::Push:
        case RuleAction::Embed:
        case RuleAction::EmbedInfo:
            break;
        }
        if (m_stack.size() >= stack_limit)
            return;
        // No delimiter could be formed from this match, so no frame is opened.
        const std::optional<std::string> delimiter = rule_delimiter(rule, matched);
        if (!delimiter)
            return;
        ModeFrame frame{.delim_line = (rule.flags & rule_delim_line) != 0,
                        .region_kind = rule.kind,
                        .delimiter = *delimiter,
                        .mode = rule.action == RuleAction::Push ? rule.target_mode : top.mode};
        if (rule.action != RuleAction::Push) {
            frame.kind = ModeFrame::Kind::Embed;
            frame.language =
                rule.action == RuleAction::Embed ? rule.embed_language : info_word(matched);
        }
        // The frame opens only once the line is finished, so the rest of the line is still scanned
        // in the present mode. If several rules on a line ask for this, the first one wins.
        if ((rule.flags & rule_next_line) != 0) {
            if (!m_waited)
                m_waiting = std::move(frame);
            m_waited = true;
            return;
        }
        m_stack.push_back(std::move(frame));
    }

    /// The first word after leading blanks and a run of backquotes or tildes.
    static std::string info_word(std::string_view matched)
    {
        std::size_t at = 0;
        while (at < matched.size() && is_blank(matched[at]))
            ++at;
        while (at < matched.size() && (matched[at] == '`' || matched[at] == '~'))
            ++at;
        while (at < matched.size() && is_blank(matched[at]))
            ++at;
        // A fence such as "``` rust x" gives `rust`; one with nothing behind it gives an empty
        // name.
        std::size_t end = at;
        while (end < matched.size() && !is_blank(matched[end]) && matched[end] != '\n')
            ++end;
        return std::string(matched.substr(at, end - at));
    }

    // `end` closes the content and `close_start` to `close_end` cover the delimiter. They differ
    // for an indented closing line: if "  ```" starts at 40, the content ends at 40 and the
    // delimiter runs from 42 to 45.
    struct RegionEnd {
        std::size_t end;
        std::size_t close_start;
        std::size_t close_end;
    };

    /// Where an embedded region ends and its closing delimiter lies; none when it runs on to
    /// the end of the text.
    std::optional<RegionEnd> find_region_end(std::size_t pos) const
    {
        const ModeFrame& frame = m_stack.back();
        const std::string_view delimiter = frame.delimiter;
        if (delimiter.empty())
            return std::nullopt;
        if (!frame.delim_line) {
            // This search crosses line breaks, so such a region may span many lines.
            const std::size_t found = m_text.find(delimiter, pos);
            if (found == std::string_view::npos)
                return std::nullopt;
            return RegionEnd{found, found, found + delimiter.size()};
        }
        // Candidates are whole lines; the current one only when the region starts with it.
        std::size_t line = pos == m_line_start ? pos : m_line_end + 1;
        const char fence = delimiter.front();
        while (line <= m_text.size()) {
            const std::size_t feed = m_text.find('\n', line);
            const std::size_t line_end = feed == std::string_view::npos ? m_text.size() : feed;
            std::size_t first = line;
            std::size_t last = line_end;
            while (first < last && is_blank(m_text[first]))
                ++first;
            while (last > first && is_blank(m_text[last - 1]))
                --last;
            const std::string_view trimmed = m_text.substr(first, last - first);
            // A fence may be closed by a longer run of the same character: one opened with three
            // backquotes also ends at four.
            const bool fenced =
                (fence == '`' || fence == '~') && trimmed.size() >= delimiter.size() &&
                std::all_of(trimmed.begin(), trimmed.end(), [&](char c) { return c == fence; });
            if (trimmed == delimiter || fenced)
                return RegionEnd{line, first, last};
            if (feed == std::string_view::npos)
                break;
            line = feed + 1;
        }
        return std::nullopt;
    }

    // Handles the whole region in one go, even across lines, and returns the position behind its
    // delimiter. If the delimiter lies on a later line, the line members are moved there.
    std::size_t embedded_region(std::size_t pos)
    {
        // Tokens before the region go out first to keep the ranges in text order. This also
        // empties the list, so roles later on the line cannot look back across the region.
        emit_tokens();
        const ModeFrame frame = m_stack.back();
        const std::optional<RegionEnd> region = find_region_end(pos);
        const std::size_t end = region ? region->end : m_text.size();
        const TokenKind region_kind = rule_kind_token_kind(frame.region_kind);
        // The sink may colour the region by its language. When it declines, the region becomes a
        // single range in its own kind.
        if (end > pos && !m_sink.run_embedded(frame.language, pos, end, region_kind)) {
            emit(pos, end, frame.region_kind);
            // A region left in its own kind is literal text when that kind is.
            m_stack.back().literal = region_kind == TokenKind::String ||
                                     region_kind == TokenKind::Escape ||
                                     region_kind == TokenKind::Comment;
        }
        // Sends the region's range before the states of the lines inside it, and keeps it from
        // being joined with the closing delimiter.
        flush_emitted();
        // Lines inside the region start with the region still open.
        const std::size_t stop = region ? region->close_start : m_text.size();
        // Covers each line break before the delimiter, so the closing line itself also gets a
        // state with the region still open.
        for (std::size_t feed = m_text.find('\n', pos);
             feed != std::string_view::npos && feed < stop; feed = m_text.find('\n', feed + 1)) {
            if (!checkpoint(feed + 1)) {
                m_stopped = true;
                return m_line_end;
            }
        }
        if (!region) {
            const std::size_t last_feed = m_text.rfind('\n', m_text.size());
            // Moves to the last line so that m_line_end equals the text's size, which is what ends
            // the loop in run().
            if (last_feed != std::string_view::npos && last_feed >= pos)
                begin_line(last_feed + 1);
            return m_line_end;
        }
        // A delimiter at offset 0 has no line before it, and subtracting 1 there would wrap round.
        const std::size_t close_feed = region->close_start == 0
                                           ? std::string_view::npos
                                           : m_text.rfind('\n', region->close_start - 1);
        const std::size_t close_line = close_feed == std::string_view::npos ? 0 : close_feed + 1;
        // A delimiter on the same line must not refill the step budget. On a later line the move
        // is needed, because match_at() works with offsets from m_line_start.
        if (close_line > m_line_start)
            begin_line(close_line);
        add_token({region->close_start, region->close_end, frame.region_kind});
        pop();
        return region->close_end;
    }

    bool role_holds(const CompiledRole& role, std::size_t index) const
    {
        const ScanToken& token = m_tokens[index];
        switch (role.condition) {
        // Needs an upper-case first character and a lower-case one somewhere after it: `Foo`
        // holds, `FOO` and `F` do not.
        case RoleCondition::Capitalized: {
            const std::string_view text = m_text.substr(token.start, token.end - token.start);
            if (text.empty())
                return false;
            std::size_t at = 0;
            if (!is_upper(core::utf8_decode(text, at)))
                return false;
            while (at < text.size()) {
                if (is_lower(core::utf8_decode(text, at)))
                    return true;
            }
            return false;
        }
        // The following token only has to start with one of the words, whereas After below wants
        // the whole previous token to be equal.
        case RoleCondition::Before: {
            const std::optional<std::string_view> next = neighbour(index, +1);
            return next && std::any_of(role.condition_words.begin(), role.condition_words.end(),
                                       [&](const std::string& w) { return next->starts_with(w); });
        }
        case RoleCondition::After: {
            const std::optional<std::string_view> previous = neighbour(index, -1);
            return previous && std::find(role.condition_words.begin(), role.condition_words.end(),
                                         *previous) != role.condition_words.end();
        }
        }
        return false;
    }

    /// The text of the nearest token in `direction` that is neither skip nor all blank.
    std::optional<std::string_view> neighbour(std::size_t index, int direction) const
    {
        // Looks only at tokens still in the list, so it does not reach past the line or an
        // embedded region. The index moves at the top of the body, which lets `continue` step
        // onwards.
        for (std::size_t i = index; direction > 0 ? i + 1 < m_tokens.size() : i > 0;) {
            i = direction > 0 ? i + 1 : i - 1;
            const ScanToken& token = m_tokens[i];
            const std::string_view text = m_text.substr(token.start, token.end - token.start);
            if (token.kind == RuleKind::Skip || std::all_of(text.begin(), text.end(), is_blank))
                continue;
            return text;
        }
        return std::nullopt;
    }

    // Runs only when the tokens are complete, since a role may depend on what follows. The first
    // role that holds decides the kind.
    void emit_tokens()
    {
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const ScanToken& token = m_tokens[i];
            if (token.kind == RuleKind::Skip)
                continue;
            // A word that missed the keywords is matched to roles as Word, whatever fallback kind
            // its rule gave it.
            const RuleKind subject = token.keyword_miss ? RuleKind::Word : token.kind;
            RuleKind kind = token.kind;
            for (const CompiledRole& role : m_syntax.roles) {
                if (role.subject == subject && role_holds(role, i)) {
                    kind = role.target;
                    break;
                }
            }
            emit(token.start, token.end, kind);
        }
        flush_emitted();
        m_tokens.clear();
    }

    // Text, Skip and Word produce no range. The others are narrowed to whole UTF-8 characters, and
    // dropped if nothing is left.
    void emit(std::size_t start, std::size_t end, RuleKind rule_kind)
    {
        if (rule_kind == RuleKind::Text || rule_kind == RuleKind::Skip ||
            rule_kind == RuleKind::Word)
            return;
        while (start < end && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80)
            ++start;
        while (end > start && end < m_text.size() &&
               (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            --end;
        if (start >= end)
            return;
        const TokenKind kind = rule_kind_token_kind(rule_kind);
        const bool joins = (kind == TokenKind::String || kind == TokenKind::Comment);
        // Strings and comments often arrive in small touching pieces: 10 to 11 and 11 to 12 become
        // one range from 10 to 12. Other kinds stay separate.
        if (m_pending && joins && m_pending->kind == kind && m_pending->end == start) {
            m_pending->end = end;
            return;
        }
        flush_emitted();
        m_pending = Pending{start, end, kind};
    }

    void flush_emitted()
    {
        if (m_pending)
            m_sink.range(m_pending->start, m_pending->end, m_pending->kind);
        m_pending.reset();
    }

    // Modes that end with the line are popped before the waiting frame is pushed, so the new frame
    // is not closed by the very line that opened it.
    void end_line()
    {
        emit_tokens();
        while (m_stack.size() > 1 && (top_mode().flags & mode_eol_pop) != 0)
            m_stack.pop_back();
        // The limit is checked again because the rest of the line may have pushed more frames
        // since the rule matched.
        if (m_waiting && m_stack.size() < stack_limit)
            m_stack.push_back(std::move(*m_waiting));
        m_waiting.reset();
    }

    // Returns false only when the sink wants no more; otherwise scanning goes on, whether or not a
    // state was reported.
    bool checkpoint(std::size_t offset)
    {
        if (!m_sink.wants_line_states())
            return true;
        std::optional<std::uint32_t> id;
        // Number 0 is kept for the plain bottom frame and needs no cache, which is why cached
        // stacks are numbered from 1.
        if (m_stack.size() == 1 && m_stack.front() == ModeFrame{}) {
            id = 0;
        } else {
            id = m_syntax.scanner_cache.with_lock([&](ScannerCache& cache) {
                // Equal stacks share one number, so the same state on different lines can be
                // recognised by comparing numbers.
                const auto found = cache.index.find(m_stack);
                if (found != cache.index.end())
                    return std::optional(found->second);
                // In a full cache a new stack gets no number. The line then goes unreported, and a
                // later scan has to resume from another one.
                if (cache.stacks.size() >= ScannerCache::stack_limit)
                    return std::optional<std::uint32_t>();
                cache.stacks.push_back(m_stack);
                const auto new_id = static_cast<std::uint32_t>(cache.stacks.size());
                cache.index.emplace(m_stack, new_id);
                return std::optional(new_id);
            });
        }
        if (!id)
            return true;
        const ModeFrame& top = m_stack.back();
        const RuleKind kind = top_mode().kind;
        // Tells the sink whether the line starts within literal text. For an embedded region this
        // is the flag set when the sink declined to run it.
        const bool inside = top.kind == ModeFrame::Kind::Embed
                                ? top.literal
                                : kind == RuleKind::String || kind == RuleKind::Comment;
        if (!m_sink.line_state(offset, *id, inside)) {
            m_stopped = true;
            return false;
        }
        return true;
    }

    struct Pending {
        std::size_t start;
        std::size_t end;
        TokenKind kind;
    };

    const CompiledSyntax& m_syntax;
    std::string_view m_text;
    ScanSink& m_sink;
    ModeStack m_stack;
    std::vector<ScanToken> m_tokens;
    // The last range, held back in case the next one continues it.
    std::optional<Pending> m_pending;
    std::size_t m_line_start = 0;
    std::size_t m_line_end = 0;
    // Steps left for the current line; searches draw it down, and at 0 the rest of the line is
    // skipped.
    std::uint64_t m_steps = 0;
    // Whether the scanner stands behind a value, which picks the matcher in search().
    bool m_value = false;
    std::optional<ModeFrame> m_waiting;
    bool m_waited = false;
    bool m_stopped = false;
};

} // namespace

// Offsets given to the sink count from the start of `text`. To resume, `text` must begin at the
// line for which the number was reported, and the number belongs to this `syntax` alone, since it
// indexes that object's cache.
void syntax_scan(const CompiledSyntax& syntax, std::string_view text,
                 std::optional<std::uint32_t> resume, ScanSink& sink)
{
    Scanner(syntax, text, sink).run(resume);
}

} // namespace quorv::syntax
