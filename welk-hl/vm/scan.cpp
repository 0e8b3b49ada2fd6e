/*
 * Turns text into styled spans by running a table-driven state machine over it, one dispatch code
 * per byte. A call enters through highlight_text, which sets up the shared buffer; highlight_line
 * then either starts fresh or picks up a pending resume state, and scan drives a Scanner over the
 * host text. Embedded regions go through nested_run, which narrows the writer to the region and
 * re-enters the same path on the same SpanBuffer, so cursor, style, depth and the stop flag are
 * shared across nesting levels. While a top-level scan runs, line starts are offered to the sink
 * as checkpoints from which a later call can continue.
 */
#include "welk-hl/language.h"
#include "welk-hl/vm/engine.h"

#include <algorithm>
#include <cstring>

namespace welk::hl::detail {

namespace {

/// Steps in a row that may leave the position where it is (state changes, leaving a state)
/// before the loop consumes a character by force; far above what any grammar needs.
constexpr int max_standing_steps = 256;

/// The work a line may cost: a start plus so much per byte, as the language-definition
/// scanner allows. Past it the rest of the line is left plain, so a long line of a
/// pathological pattern costs linear time and leaves the lines after it as they would be.
constexpr std::uint64_t line_work_base = 4096;
constexpr std::uint64_t line_work_per_byte = 64;

// One pass over one text. m_mode stays a valid index into the program's states: set_state, apply
// and leave check a mode before storing it there. Return modes pushed by apply are stored
// unchecked and tested when they are popped. set_state has to come before run.
class Scanner {
public:
    Scanner(std::string_view text, const HighlightProgram& program, std::uint8_t start_mode,
            const SpanWriter& writer)
        : m_text(text)
        , m_end(static_cast<std::uint32_t>(text.size()))
        , m_program(program)
        , m_start_mode(start_mode)
        , m_writer(writer)
        , m_buffer(*writer.buffer)
    {
    }

    // Restores a saved position in the grammar. An entry that does not fit the program becomes the
    // start mode instead of being dropped, so later pops still line up; entries past the 64th are
    // cut off.
    void set_state(std::uint8_t mode, std::span<const std::uint8_t> stack)
    {
        m_mode = valid(mode) ? mode : m_start_mode;
        m_depth = 0;
        for (std::uint8_t entry : stack.first(std::min<std::size_t>(stack.size(), 64)))
            m_stack[m_depth++] = valid(entry) ? entry : m_start_mode;
    }

    void run(std::uint32_t from, bool line_start, bool checkpoint_at_start);
    std::uint64_t work() const { return m_scratch.work; }

private:
    bool valid(std::uint8_t mode) const { return mode < m_program.states.size(); }

    // Built anew for a rule call, because mode, stack depth and line start change between steps.
    // The scratch is mutable so that this const method can hand it out for the rules to count
    // their work in.
    RuleContext context() const
    {
        return {m_text,    m_end,    m_line_start, m_mode, std::span(m_stack.data(), m_depth),
                m_program, m_writer, m_scratch};
    }

    void apply(const Action& action);
    void leave(const Action& fallback);
    bool checkpoint(std::uint32_t p);
    ResumeState resume_state() const;
    void step(std::uint32_t& p);
    bool rule_result(std::uint32_t& p, const RuleResult& r);
    void unmatched(std::uint32_t& p);
    bool try_group(std::uint32_t& p, std::size_t group);
    // Style 0 means plain text and writes no span; callers that go straight to span_emit bypass
    // this test.
    void emit(std::uint32_t from, std::uint32_t to, std::uint8_t style)
    {
        if (style != 0)
            span_emit(m_writer, from, to, style);
    }
    // Gives the position of the line feed itself, not the one after it, or the end of the text if
    // none follows. Needs p <= m_end, since the length is computed unsigned.
    std::uint32_t line_end_at(std::uint32_t p) const
    {
        const void* nl = std::memchr(m_text.data() + p, '\n', m_end - p);
        return nl == nullptr
                   ? m_end
                   : static_cast<std::uint32_t>(static_cast<const char*>(nl) - m_text.data());
    }
    // Starts a new budget by remembering the running work total; the cost of the line is later the
    // difference from it.
    void begin_line(std::uint32_t p)
    {
        m_line_from = p;
        m_line_to = line_end_at(p);
        m_line_work = m_scratch.work;
        m_line_spent = false;
    }
    bool line_over_budget(std::uint32_t p);

    std::string_view m_text;
    std::uint32_t m_end;
    const HighlightProgram& m_program;
    std::uint8_t m_start_mode;
    const SpanWriter& m_writer;
    SpanBuffer& m_buffer;
    std::uint8_t m_mode = 0;
    std::array<std::uint8_t, 64> m_stack{};
    std::uint8_t m_depth = 0;
    bool m_line_start = true;
    bool m_checkpoints = false;
    // The line being paid for: where its budget started and the end of the text it covers
    // (a match running over line ends takes the lines it consumed into it).
    std::uint32_t m_line_from = 0;
    std::uint32_t m_line_to = 0;
    std::uint64_t m_line_work = 0;
    bool m_line_spent = false;
    // Its work counter runs on over the whole scan and is not cleared between lines, which is why
    // m_line_work holds a snapshot.
    mutable PatternScratch m_scratch;
};

// Answers true once per budget, on the step that exceeds it. Later calls for the same line answer
// false, so run can still step over the line end after skipping there.
bool Scanner::line_over_budget(std::uint32_t p)
{
    // Being past m_line_to means the line feed was consumed. For "ab\ncd" the first line ends at
    // 2: p = 3 opens a new budget, while a match ending at p = 4 stretches the current one to 5
    // and keeps its start at 0.
    if (p > m_line_to) {
        if (at(m_text, p - 1) == '\n')
            begin_line(p);
        else
            m_line_to = line_end_at(p);
    }
    if (m_line_spent)
        return false;
    // A line of 100 bytes may cost 4096 + 64 * 100 = 10496. The widening to 64 bits happens before
    // the multiplication.
    const std::uint64_t allowed =
        line_work_base + line_work_per_byte * std::uint64_t{m_line_to - m_line_from};
    if (m_scratch.work - m_line_work <= allowed)
        return false;
    m_line_spent = true;
    return true;
}

// Works out the next mode first and stores it at the end, so the one range check below covers go,
// push, pop and reset alike.
void Scanner::apply(const Action& a)
{
    std::uint8_t next = m_mode;
    switch (a.kind) {
    case action_kind::go:
        next = a.target;
        break;
    case action_kind::push:
        // On a full stack the return mode is dropped but the target is still entered, so the
        // matching pop returns to an older entry. A ret of 255 stands for the current mode.
        if (m_depth < m_stack.size())
            m_stack[m_depth++] = a.ret == 255 ? m_mode : a.ret;
        next = a.target;
        break;
    case action_kind::pop:
        // With an empty stack the pop goes to the action's own target, which keeps an unbalanced
        // closing token from reading below the stack.
        next = m_depth == 0 ? a.target : m_stack[--m_depth];
        break;
    case action_kind::reset:
        m_depth = 0;
        next = a.target;
        break;
    default:
        break;
    }
    // A target outside the program keeps the state, so a defective program cannot index past
    // its states.
    if (valid(next))
        m_mode = next;
}

// Changes state without consuming text, so the same byte is dispatched again in the new state. The
// stack wins unless the action is leave_goto; its target serves as the destination when the stack
// is empty. An invalid popped entry leaves the mode as it was, though the entry is gone.
void Scanner::leave(const Action& fallback)
{
    if (m_depth > 0 && fallback.kind != action_kind::leave_goto) {
        const std::uint8_t popped = m_stack[--m_depth];
        if (valid(popped))
            m_mode = popped;
    } else if (valid(fallback.target)) {
        m_mode = fallback.target;
    }
}

// Packs mode, stack and open regions for a checkpoint. It reads m_buffer.resume without a test, so
// call it only where that pointer is known to be set, as checkpoint does.
ResumeState Scanner::resume_state() const
{
    ResumeState state;
    const std::vector<EmbeddedRegion>& regions = m_buffer.resume->regions;
    // Nothing differs from a fresh start here, so the default state is returned and no mode is
    // recorded.
    if (regions.empty() && m_depth == 0 && m_mode == m_start_mode)
        return state;
    state.mode = m_mode;
    // A shallow stack fits inline and needs the extra part just for open regions. A deeper one is
    // stored as raw bytes in the extra string, and stack_in_extra tells highlight_line to look
    // there.
    if (m_depth <= state.inline_stack.size()) {
        std::copy_n(m_stack.begin(), m_depth, state.inline_stack.begin());
        state.stack_len = m_depth;
        if (!regions.empty())
            state.extra = ResumeExtra{{}, regions};
    } else {
        state.stack_len = ResumeState::stack_in_extra;
        state.extra = ResumeExtra{
            std::string(reinterpret_cast<const char*>(m_stack.data()), m_depth), regions};
    }
    return state;
}

// Completes and flushes the output up to p before the sink hears of the checkpoint, so the sink
// holds the spans that precede it. The stop flag is tested after the flush and is set when the
// sink declines, which also ends the enclosing scans sharing the buffer. False tells run to
// return.
bool Scanner::checkpoint(std::uint32_t p)
{
    span_advance(m_buffer, *m_writer.sink, m_writer.base + p);
    span_finish_flush(m_buffer, *m_writer.sink);
    if (m_buffer.stopped)
        return false;
    if (m_buffer.resume != nullptr && m_buffer.resume->nesting == 0) {
        if (!m_writer.sink->checkpoint(m_writer.base + p, resume_state())) {
            m_buffer.stopped = true;
            return false;
        }
    }
    return true;
}

// Commits a match: moves p, then applies the action. A zero-length match still changes state but
// leaves p and the line-start flag alone. For a match over several lines just its last byte
// decides whether a line starts.
bool Scanner::rule_result(std::uint32_t& p, const RuleResult& r)
{
    if (!r.matched)
        return false;
    if (r.end > p) {
        m_line_start = at(m_text, r.end - 1) == '\n';
        p = std::min(r.end, m_end);
    }
    apply(r.action);
    return true;
}

// The last resort for a byte that no rule took. A leaving fallback consumes nothing, a line feed
// triggers the end-of-line action, and other text advances by one character in the state's default
// style.
void Scanner::unmatched(std::uint32_t& p)
{
    const ScanState& s = m_program.states[m_mode];
    const std::uint8_t kind = s.fallback_action.kind;
    if (kind == action_kind::leave_pop || kind == action_kind::leave_goto) {
        leave(s.fallback_action);
        return;
    }
    if (at(m_text, p) == '\n') {
        emit(p, p + 1, s.default_style);
        ++p;
        m_line_start = true;
        apply(s.eol_action);
        return;
    }
    const std::uint32_t e = next_char(m_text, p, m_end);
    emit(p, e, s.default_style);
    p = e;
    m_line_start = false;
    apply(s.fallback_action);
}

// The first matching rule wins, so the order inside a group is its priority. A group index outside
// the program counts as no match.
bool Scanner::try_group(std::uint32_t& p, std::size_t group)
{
    if (group >= m_program.rule_groups.size())
        return false;
    // One context can serve the whole group, because a rule that fails changes neither mode, stack
    // nor line start.
    const RuleContext c = context();
    for (std::uint8_t rule : m_program.rule_groups[group])
        if (rule_result(p, run_rule(c, p, rule)))
            return true;
    return false;
}

// Handles the byte at p by its dispatch code. A case that succeeds returns; one whose table index
// is out of range or whose rules fail breaks out, passes the range checks below and ends in
// unmatched if none of them returns. It may return without moving p, which run counts as a
// standing step.
void Scanner::step(std::uint32_t& p)
{
    const ScanState& s = m_program.states[m_mode];
    const std::uint8_t c = at(m_text, p);
    const std::uint8_t code = s.dispatch[c];
    // Second-level lookup for codes that need a per-byte value: the state's table offset plus the
    // byte, or 255 outside the tables.
    const auto table_value = [&]() -> std::size_t {
        const std::size_t at_index = std::size_t{s.byte_table} + c;
        return at_index < m_program.byte_tables.size() ? m_program.byte_tables[at_index] : 255;
    };
    switch (code) {
    // Leaves m_line_start untouched, so a line-start rule still matches after indentation.
    case dispatch::skip_blanks:
        ++p;
        while (p < m_end &&
               (at(m_text, p) == ' ' || at(m_text, p) == '\t' || at(m_text, p) == '\r'))
            ++p;
        return;
    // Swallows blanks across line ends in a single step. With checkpoints on it has to stop right
    // after a line feed, since run tests for a checkpoint between steps and would otherwise miss
    // that line start.
    case dispatch::blanks:
        for (;;) {
            const std::uint8_t b = at(m_text, p);
            ++p;
            if (b == '\n') {
                m_line_start = true;
                if (m_checkpoints)
                    return;
            }
            if (p >= m_end || !is_blank(at(m_text, p)))
                return;
        }
    // Joins neighbouring text bytes into one span and applies the fallback action once for the
    // whole run, not per character. With checkpoints on, the run ends just after its first line
    // feed, for the same reason as for blanks.
    case dispatch::text: {
        const std::uint32_t start = p;
        if (c != '\n') {
            ++p;
            while (p < m_end && s.dispatch[at(m_text, p)] == dispatch::text) {
                if (at(m_text, p++) == '\n' && m_checkpoints)
                    break;
            }
        } else {
            ++p;
            if (!m_checkpoints)
                while (p < m_end && s.dispatch[at(m_text, p)] == dispatch::text)
                    ++p;
        }
        emit(start, p, s.default_style);
        m_line_start = at(m_text, p - 1) == '\n';
        apply(s.fallback_action);
        return;
    }
    case dispatch::line_end:
        ++p;
        m_line_start = true;
        apply(s.eol_action);
        return;
    case dispatch::word_fast: {
        if (s.word_rule >= m_program.word_rules.size())
            break;
        Action special;
        p = run_word_fast(context(), p, m_program.word_rules[s.word_rule], special);
        m_line_start = false;
        apply(special);
        return;
    }
    // The rules are tried only if the next byte can continue the token, which spares them at bytes
    // that cannot. A failed attempt goes on to the word rule.
    case dispatch::pair:
        if (p + 1 < m_end && m_program.in_class(s.lookahead_class, at(m_text, p + 1)) &&
            try_group(p, s.first_group + table_value()))
            return;
        [[fallthrough]];
    case dispatch::word_full:
        if (s.word_rule < m_program.word_rules.size() &&
            rule_result(p, run_word_rule(context(), p, m_program.word_rules[s.word_rule])))
            return;
        break;
    case dispatch::number: {
        // The suffix pattern starts where the digits end and can extend the number, but it runs
        // only when the next byte belongs to the suffix class.
        std::uint32_t e = number_end(m_text, m_end, p);
        if (e < m_end && s.number_suffix_class != none_index &&
            m_program.in_class(s.number_suffix_class, at(m_text, e))) {
            const MatchResult m =
                pattern_test(m_text, e, s.number_suffix_pattern, m_program, m_scratch);
            if (m.matched)
                e = m.end;
        }
        // Guarantees progress of at least one byte even if number_end returns p.
        e = std::max(e, p + 1);
        span_emit(m_writer, p, e, style::number);
        p = e;
        m_line_start = false;
        apply(s.number_action);
        return;
    }
    case dispatch::leave:
        leave(s.fallback_action);
        return;
    // The two codes select slot 0 or 1 of the state's string rules by their distance from
    // string_0.
    case dispatch::string_0:
    case dispatch::string_1: {
        const std::uint8_t rule = s.string_rules[code - dispatch::string_0];
        if (rule >= m_program.quoted_rules.size())
            break;
        const QuotedRule& q = m_program.quoted_rules[rule];
        p = continue_quoted(context(), p, q);
        m_line_start = false;
        apply(q.head.action);
        return;
    }
    // Tries longer tokens first when the following byte allows one; otherwise the byte is a token
    // by itself with the entry's own style and action.
    case dispatch::byte_entry: {
        const std::size_t index = s.first_byte_entry + table_value();
        if (index >= m_program.byte_entries.size())
            break;
        const ByteEntry& entry = m_program.byte_entries[index];
        if (p + 1 < m_end && m_program.in_class(entry.next_class, at(m_text, p + 1)) &&
            try_group(p, std::size_t{s.first_group} + entry.group))
            return;
        emit(p, p + 1, entry.style);
        ++p;
        m_line_start = false;
        apply(entry.action);
        return;
    }
    default:
        break;
    }
    // The style is encoded in the code itself: run_first + 4 emits style 4. Neighbouring bytes
    // with the same code become one span, and the state does not change.
    if (code >= dispatch::run_first && code <= dispatch::run_last) {
        const std::uint32_t start = p;
        while (p < m_end && s.dispatch[at(m_text, p)] == code)
            ++p;
        span_emit(m_writer, start, p, static_cast<std::uint8_t>(code - dispatch::run_first));
        m_line_start = false;
        return;
    }
    if (code >= dispatch::single_first && code <= dispatch::single_last) {
        const std::size_t index = std::size_t{s.first_style_action} + code - dispatch::single_first;
        if (index < m_program.style_actions.size()) {
            // The low byte is the style and the three bytes above it fill the Action's fields in
            // order: 0x0302010C gives style 12 and the fields 1, 2, 3.
            const std::uint32_t packed = m_program.style_actions[index];
            emit(p, p + 1, static_cast<std::uint8_t>(packed & 0xFF));
            ++p;
            m_line_start = false;
            apply({static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed >> 16),
                   static_cast<std::uint8_t>(packed >> 24)});
            return;
        }
    } else if (code >= dispatch::rule_first && code <= dispatch::rule_last) {
        if (rule_result(p, run_rule(context(), p, code - dispatch::rule_first)))
            return;
    } else if (code >= dispatch::group_first) {
        if (try_group(p, std::size_t{s.first_group} + code - dispatch::group_first))
            return;
    }
    unmatched(p);
}

// Steps until the text ends or the sink stops it. The position may start past 0, when host text
// continues behind an embedded region.
void Scanner::run(std::uint32_t from, bool line_start, bool checkpoint_at_start)
{
    if (m_program.states.empty())
        return;
    m_line_start = line_start;
    // Checkpoints are limited to nesting 0. Inside a nested run without a region record, nothing
    // could describe how to get back in.
    m_checkpoints = m_buffer.resume != nullptr && m_buffer.resume->nesting == 0;
    // An allowance for the whole pass, set once here, beside the budget that begin_line renews per
    // line. With 1000 bytes left it is 4096 + 64000 = 68096.
    m_scratch.scan_steps_left = 4096 + std::uint64_t{64} * (m_end - std::min(from, m_end));
    std::uint32_t p = from;
    begin_line(std::min(from, m_end));
    // Bars one position from getting a checkpoint: the start, unless the caller asked for it, and
    // later the last one reported. Without this, steps that stand still at a line start would
    // report it again.
    bool no_checkpoint_set = !checkpoint_at_start;
    std::uint32_t no_checkpoint = from;
    int standing = 0;
    while (p < m_end) {
        if (m_buffer.stopped)
            return;
        if (m_checkpoints && (!no_checkpoint_set || p != no_checkpoint) && p > 0 &&
            at(m_text, p - 1) == '\n' && m_line_start) {
            if (!checkpoint(p))
                return;
            no_checkpoint = p;
            no_checkpoint_set = true;
        }
        const std::uint32_t before = p;
        step(p);
        // A step costs one unit on top of what the rules count, so plain stepping is charged to
        // the line as well.
        ++m_scratch.work;
        if (p < m_end && line_over_budget(p)) {
            // Out of budget: the rest of the line stays plain; its line end is scanned as
            // usual, so the state carries on to the next line.
            p = std::max(p, m_line_to);
            m_line_start = false;
        }
        if (p != before) {
            standing = 0;
        } else if (++standing > max_standing_steps) {
            // A grammar that keeps changing state without consuming anything: take one
            // character as unmatched text so that the scan always ends.
            const std::uint32_t e = next_char(m_text, p, m_end);
            emit(p, e, m_program.states[m_mode].default_style);
            m_line_start = at(m_text, p) == '\n';
            p = e;
            standing = 0;
        }
    }
}

} // namespace

// A running total per thread. It is returned by reference, so a caller can read it before and
// after a scan and take the difference.
std::uint64_t& thread_scan_work()
{
    thread_local std::uint64_t work = 0;
    return work;
}

// Corrects the start mode before building the Scanner, because set_state falls back on it without
// a further check. State 0 exists, since an empty program has already returned.
void scan(std::string_view text, std::uint32_t from, const HighlightProgram& program,
          std::uint8_t start_mode, std::uint8_t mode, std::span<const std::uint8_t> stack,
          bool line_start, bool checkpoint_at_start, const SpanWriter& writer)
{
    if (program.states.empty())
        return;
    if (start_mode >= program.states.size())
        start_mode = 0;
    Scanner scanner(text, program, start_mode, writer);
    scanner.set_state(mode, stack);
    scanner.run(from, line_start, checkpoint_at_start);
    thread_scan_work() += scanner.work();
}

namespace {

// Kind 0 takes a language from the program's own table, kind 1 looks it up by name, and kind 2
// re-enters the same program in another mode. An index out of range or an absent registry leaves
// the language unset, and nested_run then paints the region in its plain style.
NestedLanguage region_language(const EmbeddedRegion& g, const HighlightProgram& program,
                               const SpanWriter& writer)
{
    NestedLanguage lang;
    switch (g.lang_kind) {
    case 0:
        if (g.lang_index < program.embedded_languages.size())
            lang.language = program.embedded_languages[g.lang_index]();
        break;
    case 1:
        if (writer.registry != nullptr)
            lang.language = find_language_by_name(*writer.registry, g.lang_name);
        break;
    case 2:
        lang.same_program = &program;
        lang.mode = g.lang_index;
        break;
    default:
        break;
    }
    return lang;
}

} // namespace

// Highlights one level of text. With a pending state it descends through the regions that were
// open, one level per call: region_cursor names the region this call has to finish, and once it
// reaches the number of open regions, the saved mode and stack belong to this level.
void highlight_line(std::string_view text, const HighlightProgram& program, std::uint8_t start_mode,
                    const SpanWriter& writer)
{
    ResumeSlot* slot = writer.buffer->resume;
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto fresh = [&] {
        scan(text, 0, program, start_mode, start_mode, {}, true, false, writer);
    };
    if (slot == nullptr || slot->nesting != 0 || !slot->pending) {
        fresh();
        return;
    }
    // Taken out of the slot first, so that scans started below do not find a state meant for this
    // level.
    ResumeState state = std::move(*slot->pending);
    slot->pending.reset();
    const std::size_t open = state.extra ? state.extra->regions.size() : 0;
    if (slot->region_cursor >= open) {
        if (state.mode == ResumeState::default_mode || state.mode == ResumeState::foreign_mode) {
            fresh();
            return;
        }
        // The span points into the local state, which has to stay alive until scan returns.
        std::span<const std::uint8_t> stack;
        if (state.stack_len <= state.inline_stack.size())
            stack = std::span(state.inline_stack.data(), state.stack_len);
        else if (state.extra)
            stack = std::span(reinterpret_cast<const std::uint8_t*>(state.extra->stack.data()),
                              state.extra->stack.size());
        const std::uint8_t mode = state.mode < program.states.size() ? state.mode : start_mode;
        scan(text, 0, program, start_mode, mode, stack, true, false, writer);
        return;
    }
    // A copy, because the state is moved back into the slot below and cleared by whoever consumes
    // it, while g is still needed for the closing delimiter and the host.
    const EmbeddedRegion g = state.extra->regions[slot->region_cursor];
    // e is where the region's content ends and d where its closing delimiter ends; both start at
    // n, meaning that the region fills the text.
    std::uint32_t e = n;
    std::uint32_t d = n;
    std::uint8_t close_style = 0;
    switch (g.term_kind) {
    case 0: {
        if (g.term_a >= program.strings.size()) {
            fresh();
            return;
        }
        const std::string_view literal = program.strings[g.term_a];
        // A terminator such as "\n---" may have its line feed in the text already handled. If the
        // rest of it stands at position 0, the region ends there at once.
        if (literal.size() > 1 && literal[0] == '\n' &&
            text.substr(0, literal.size() - 1) == literal.substr(1)) {
            e = 0;
        } else {
            const ClassSet* follow =
                g.term_c < program.class_sets.size() ? &program.class_sets[g.term_c] : nullptr;
            const Found f = find_literal(text, 0, n, literal, (g.term_b & 1) != 0, follow);
            e = f.found ? f.position : n;
        }
        // The literal is not consumed: the host scan resumes on it and styles it by its own rules.
        d = e;
        break;
    }
    case 1: {
        const LineRange r = find_fence_close(text, 0, n, g.term_a, g.term_b, g.term_c);
        e = r.start;
        d = r.end;
        close_style = g.close_style;
        break;
    }
    case 2: {
        const LineRange r = find_heredoc_end(text, 0, n, g.tag, g.term_a);
        e = r.start;
        d = r.end;
        close_style = g.term_b;
        break;
    }
    default:
        fresh();
        return;
    }
    // The state goes back into the slot and the cursor moves one level in, so the nested
    // highlight_line resumes instead of starting fresh. Passing g as the record puts the region on
    // the open list again for new checkpoints.
    if (e > 0) {
        slot->pending = std::move(state);
        ++slot->region_cursor;
        nested_run(writer, text, 0, std::min(e, n), region_language(g, program, writer),
                   g.region_style, &g, true);
        // A nested run that did not consume the pending state leaves nothing behind for the
        // next line.
        slot->pending.reset();
    }
    if (close_style != 0 && d > e)
        span_emit(writer, e, d, close_style);
    // Behind the delimiter the host continues with the mode and stack recorded in the region. A
    // checkpoint at d itself is allowed when d > 0, because that line start has not been reported
    // by this scan.
    if (d < n) {
        const std::uint8_t host = g.host_mode < program.states.size() ? g.host_mode : start_mode;
        const auto* stack = reinterpret_cast<const std::uint8_t*>(g.host_stack.data());
        scan(text, d, program, start_mode, host, std::span(stack, g.host_stack.size()),
             d == 0 || text[d - 1] == '\n', d > 0, writer);
    }
}

// Runs a language over [s, e) of text, clipped to what is not yet written and to the writer's
// limit. With base 100, s 5, e 20, cursor 108 and limit 115 it covers 108 to 115 and hands over
// the text from offset 8. Style, depth and the slot's bookkeeping are restored on the way out.
void nested_run(const SpanWriter& w, std::string_view text, std::uint32_t s, std::uint32_t e,
                NestedLanguage language, std::uint8_t style, const EmbeddedRegion* record,
                bool continuation)
{
    SpanBuffer& b = *w.buffer;
    // Positions are added in 64 bits, so base + e cannot wrap before it is compared with the
    // limit.
    const std::uint64_t a = std::uint64_t{w.base} + s;
    const auto end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(w.limit, w.base + std::uint64_t{e}));
    const auto x = static_cast<std::uint32_t>(std::max<std::uint64_t>(b.cursor, a));
    if (b.stopped || x >= end)
        return;
    span_advance(b, *w.sink, x);
    const std::uint8_t saved = b.style;
    // Without a language, or at the depth limit, the whole region gets its plain style and no
    // recursion takes place.
    if ((language.language == nullptr && language.same_program == nullptr) ||
        b.depth >= SpanBuffer::max_depth) {
        b.style = style;
        span_advance(b, *w.sink, end);
        b.style = saved;
        return;
    }
    b.style = style;
    ++b.depth;
    ResumeSlot* slot = b.resume;
    // A recorded region can be written into a resume state, so checkpoints stay possible inside
    // it. One without a record raises nesting instead, which switches them off.
    if (slot != nullptr) {
        if (record != nullptr)
            slot->regions.push_back(*record);
        else
            ++slot->nesting;
    }
    SpanWriter nested = w;
    nested.base = x;
    nested.limit = end;
    nested.continuation = continuation;
    // The handed text starts where the nested writer's base is, so positions agree even when
    // the region began before output already written.
    const std::uint32_t from = s + static_cast<std::uint32_t>(x - a);
    const std::string_view part = text.substr(from, e - std::min(e, from));
    if (language.language != nullptr)
        run_language(*language.language, part, nested);
    else
        highlight_line(part, *language.same_program, language.mode, nested);
    if (slot != nullptr) {
        if (record != nullptr)
            slot->regions.pop_back();
        else
            --slot->nesting;
    }
    --b.depth;
    // Fills what the nested run left unwritten while the region's style is still set; restoring
    // the style first would paint the rest as host text.
    span_advance(b, *w.sink, end);
    b.style = saved;
}

} // namespace welk::hl::detail

namespace welk::hl {

void run_language(const CompiledLanguage& language, std::string_view text, const SpanWriter& writer)
{
    const HighlightProgram& program = language.program();
    detail::highlight_line(text, program, static_cast<std::uint8_t>(program.initial_state), writer);
}

// Entry point for a whole text. base shifts the reported positions, and a null resume means no
// checkpoints and no continuation.
void highlight_text(const CompiledLanguage& language, std::string_view text, SpanSink& sink,
                    ResumeSlot* resume, const Registry* registry, std::uint32_t base)
{
    SpanBuffer buffer;
    buffer.resume = resume;
    // A pending state is unwound from the outermost region, so the cursor starts at 0 for it.
    if (resume != nullptr && resume->pending)
        resume->region_cursor = 0;
    buffer.cursor = base;
    buffer.limit = base + static_cast<std::uint32_t>(text.size());
    SpanWriter writer{&buffer, &sink,        registry,
                      base,    buffer.limit, resume != nullptr && resume->pending.has_value()};
    run_language(language, text, writer);
    span_fill_and_flush(buffer, sink);
}

// Passes no region record, so no checkpoints are reported while the embedded language runs. An end
// beyond the text is cut back to its size.
void highlight_embedded_range(const SpanWriter& writer, std::string_view text, std::uint32_t start,
                              std::uint32_t end, const CompiledLanguage* language,
                              std::uint8_t style)
{
    const auto e = std::min(static_cast<std::uint32_t>(text.size()), end);
    if (start >= e || writer.buffer->stopped)
        return;
    detail::nested_run(writer, text, start, e, {language, nullptr, 0}, style, nullptr, false);
}

} // namespace welk::hl
