/*
 * A backtracking machine that runs a grammar's pattern program against a text. `run` executes one
 * instruction at a time through `step`, which moves the position, narrows the region or fails; on
 * failure the latest saved choice is taken up again. Look-aheads are nested machines that share
 * the scratch's backtrack stack and step budget. Captures are only collected while matching; when
 * the program reaches its match instruction, `emit` sorts them, writes the styled ranges and
 * highlights the embedded ones. An outermost run has to stand between `begin_run` and `end_run` of
 * the scratch, as in `pattern_test`.
 */
#include "welk-hl/language.h"
#include "welk-hl/vm/engine.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace welk::hl::detail {

namespace {

/// The closing part found by a finder of the run, kept so that an embedded region opened by
/// the same match can be resumed later. Backtracking does not undo it.
struct Terminator {
    // 255 says that no finder has recorded anything yet; 0 is a literal, 1 a closing fence and 2 a
    // heredoc end.
    std::uint8_t kind = 255;
    std::uint32_t position = 0;
    std::uint32_t close_end = 0;
    // The meaning depends on the kind: string index, fold flag and follow class for a literal;
    // fence byte, count and permitted indentation for a fence; only `a`, the flags, for a heredoc.
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 255;
    // The tag's range in the text, filled for heredocs only.
    std::uint32_t tag_start = 0;
    std::uint32_t tag_end = 0;
};

bool is_space_tab_cr(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// One run over one text. The program counter, marks and terminator belong to the machine, while
// captures and backtrack entries live in the shared scratch. A backtrack entry holds no marks, so
// a mark set on an abandoned path keeps its value until it is set again.
class Machine {
public:
    Machine(std::string_view text, const HighlightProgram& program, const SpanWriter* writer,
            const HostContext* host, PatternScratch& scratch, std::size_t base)
        : m_text(text)
        , m_size(static_cast<std::uint32_t>(text.size()))
        , m_program(program)
        , m_code(program.pattern_program)
        , m_writer(writer)
        , m_host(host)
        , m_scratch(scratch)
        , m_base(std::min(base, PatternScratch::max_backtrack))
    {
    }

    MatchResult run(std::uint32_t p, std::uint32_t z, std::uint16_t start);

private:
    // Operand reads: a program that ends inside an instruction fails the path.
    bool fetch(std::size_t n) const { return m_pc + n <= m_code.size(); }
    // Unchecked, like `u16`: the caller must have asked `fetch` for the whole operand length
    // first.
    std::uint8_t u8() { return m_code[m_pc++]; }
    std::uint16_t u16()
    {
        // The low byte comes first: 0x34 0x12 reads as 0x1234.
        const std::uint16_t v = static_cast<std::uint16_t>(m_code[m_pc] | m_code[m_pc + 1] << 8);
        m_pc += 2;
        return v;
    }
    // Mark numbers come straight from the program, so they have to pass here before they index the
    // 16 slots.
    bool mark_ok(std::uint8_t m) const { return m < m_marks.size(); }
    const std::string_view* string_at(std::uint8_t index) const
    {
        return index < m_program.strings.size() ? &m_program.strings[index] : nullptr;
    }
    bool in_class(std::uint8_t cls, std::uint8_t byte) const
    {
        return m_program.in_class(cls, byte);
    }

    // Executes the instruction at `m_pc`. False means that this path has failed; what `p`, `z` and
    // `m_pc` hold then does not matter, as `run` restores them from a backtrack entry or gives up.
    bool step(std::uint32_t& p, std::uint32_t& z);
    bool sub_match(std::uint32_t p, std::uint32_t z, std::uint16_t start, std::uint32_t& end);
    bool look(std::uint32_t p, std::uint32_t z, std::uint16_t start);
    // Without a writer, or with 16 captures held, the capture is dropped and the instruction still
    // succeeds: the limit affects colouring, not matching.
    void record(const Capture& capture)
    {
        if (m_writer != nullptr && m_captures < PatternScratch::max_captures)
            m_scratch.captures[m_captures++] = capture;
    }
    std::uint32_t trim(std::uint32_t from, std::uint32_t to) const
    {
        while (to > from && is_space_tab_cr(at(m_text, to - 1)))
            --to;
        return to;
    }
    /// Where a walk from `p` towards `z` must stop on the run's budget; a walk that stops
    /// short spends what is left, so the run fails.
    std::uint32_t walk_end(std::uint32_t p, std::uint32_t z) const
    {
        return m_scratch.walk_limit(p, z);
    }
    // The counter is shared with nested runs, so a look-ahead that runs out also ends its caller
    // at the caller's next instruction, even where the look-ahead was negated and its failure
    // counts as success.
    void spend_all() { m_scratch.steps_left = 0; }
    std::uint32_t class_run_end(std::uint8_t cls, std::uint32_t p, std::uint32_t z);
    bool balanced(std::uint32_t& p, std::uint32_t z);
    bool closing_delimiter(std::uint32_t& p, std::uint32_t z);
    bool indented_block(std::uint32_t& p);
    void emit(std::uint32_t end);
    bool resumable(std::size_t index, std::uint32_t end, EmbeddedRegion& region) const;

    std::string_view m_text;
    std::uint32_t m_size;
    const HighlightProgram& m_program;
    std::span<const std::uint8_t> m_code;
    const SpanWriter* m_writer;
    const HostContext* m_host;
    PatternScratch& m_scratch;
    // Entries below this index belong to the calling run and must be neither popped nor moved.
    std::size_t m_base;
    std::size_t m_count = 0;
    std::size_t m_pc = 0;
    // Marks start at 0, so one that was never set reads as the start of the text.
    std::array<std::uint32_t, 16> m_marks{};
    std::uint8_t m_captures = 0;
    Terminator m_terminator;
};

bool Machine::sub_match(std::uint32_t p, std::uint32_t z, std::uint16_t start, std::uint32_t& end)
{
    // The current stack height becomes the nested run's base, which protects the entries below it.
    // With no writer the nested run neither records nor emits captures, and its marks are its own,
    // so the outer pattern sees nothing but the answer and the end.
    Machine nested(m_text, m_program, nullptr, nullptr, m_scratch, m_count);
    const MatchResult m = nested.run(p, z, start);
    end = m.end;
    return m.matched;
}

bool Machine::look(std::uint32_t p, std::uint32_t z, std::uint16_t start)
{
    // A literal or a class followed by "match" is decided without a nested run.
    const std::size_t s = start;
    // Both instructions are an opcode and one operand, so `match` has to stand at s + 2. That
    // bound also covers the reads at s and s + 1.
    if (s + 2 < m_code.size() && m_code[s + 2] == pat_op::match &&
        (m_code[s] == pat_op::literal || m_code[s] == pat_op::cls)) {
        if (m_code[s] == pat_op::cls)
            return p < z && in_class(m_code[s + 1], at(m_text, p));
        const std::string_view* literal = string_at(m_code[s + 1]);
        return literal != nullptr && starts_with_at(m_text, z, p, *literal, false);
    }
    std::uint32_t end = 0;
    return sub_match(p, z, start, end);
}

// Walks to the closer of a delimiter whose opener has already been consumed, hence the starting
// depth of 1. Flag 1 demands a closer, flag 2 brings a class whose bytes make the match fail, flag
// 4 a class at which a skip pattern is tried. In "a(b)c)" from position 0 the depth goes to 2 at
// 1, to 1 at 3 and to 0 at 5, so the marks become 5 and 6 and matching goes on at 6.
bool Machine::balanced(std::uint32_t& p, std::uint32_t z)
{
    if (!fetch(3))
        return false;
    const std::uint8_t open = u8();
    const std::uint8_t close = u8();
    const std::uint8_t flags = u8();
    std::uint8_t c1 = none_index;
    std::uint8_t c2 = none_index;
    std::uint16_t skip = 0;
    if ((flags & 2) != 0) {
        if (!fetch(1))
            return false;
        c1 = u8();
    }
    if ((flags & 4) != 0) {
        if (!fetch(3))
            return false;
        c2 = u8();
        skip = u16();
    }
    if (!fetch(2))
        return false;
    const std::uint8_t m1 = u8();
    const std::uint8_t m2 = u8();
    if (!mark_ok(m1) || !mark_ok(m2))
        return false;
    std::uint32_t depth = 1;
    const std::uint32_t from = p;
    const std::uint32_t stop = walk_end(p, z);
    while (p < stop && depth > 0) {
        const std::uint8_t b = at(m_text, p);
        // Skipping comes first, so that delimiters inside whatever the skip pattern covers do not
        // count. An empty match is not accepted, since the walk would stay on the same byte for
        // ever.
        if ((flags & 4) != 0 && in_class(c2, b)) {
            std::uint32_t end = 0;
            if (sub_match(p, z, skip, end) && end > p) {
                p = end;
                continue;
            }
        }
        if ((flags & 2) != 0 && in_class(c1, b))
            return false;
        if (b == open)
            ++depth;
        else if (b == close)
            --depth;
        ++p;
    }
    // The walk ended short of the region's end with the delimiter still open: the budget stopped
    // it, so whether a closer exists is unknown.
    if (depth > 0 && p < z) {
        spend_all();
        return false;
    }
    m_scratch.charge_bytes(p - from);
    if (depth == 0) {
        m_marks[m1] = p - 1;
        m_marks[m2] = p;
    } else {
        // The region ended without a closer. Unless one is demanded, both marks are set to the end
        // of the walk, which makes the closer an empty range.
        if ((flags & 1) != 0)
            return false;
        m_marks[m1] = p;
        m_marks[m2] = p;
    }
    return true;
}

// Finds the end of a region whose delimiter was chosen in the text, between marks `m1` and `m2`.
// With flag 1 clear it looks for prefix, delimiter and an optional final byte; with it set it
// looks for the bare delimiter on the current line. A missing closer is no failure: the region
// then runs to the end of the search range.
bool Machine::closing_delimiter(std::uint32_t& p, std::uint32_t z)
{
    if (!fetch(7))
        return false;
    const std::uint8_t m1 = u8();
    const std::uint8_t m2 = u8();
    const std::uint8_t s = u8();
    const std::uint8_t byte = u8();
    const std::uint8_t flags = u8();
    const std::uint8_t m3 = u8();
    const std::uint8_t m4 = u8();
    if (!mark_ok(m1) || !mark_ok(m2) || !mark_ok(m3) || !mark_ok(m4))
        return false;
    // The marks may be unset or in the wrong order; clamping makes `d0` <= `d1` <= `m_size`, which
    // `substr` needs.
    const std::uint32_t d0 = std::min(m_marks[m1], m_size);
    const std::uint32_t d1 = std::clamp(m_marks[m2], d0, m_size);
    const std::string_view delimiter = m_text.substr(d0, d1 - d0);
    if ((flags & 1) == 0) {
        const std::string_view* prefix = string_at(s);
        if (prefix == nullptr)
            return false;
        // With prefix ")", delimiter "ab" and a final quote the length is 4, so a closer at 10
        // gives marks 10 and 14.
        const std::size_t length = prefix->size() + delimiter.size() + (byte != 0 ? 1 : 0);
        m_marks[m3] = z;
        m_marks[m4] = z;
        const std::uint32_t stop = walk_end(p, z);
        std::uint32_t f = p;
        // Requiring room for the whole closer ends the search early and keeps the read of the
        // final byte inside the region.
        for (; f < stop && length <= z - f; ++f) {
            if (!starts_with_at(m_text, z, f, *prefix, false))
                continue;
            const auto after = f + static_cast<std::uint32_t>(prefix->size());
            if (!starts_with_at(m_text, z, after, delimiter, false))
                continue;
            const auto last = after + static_cast<std::uint32_t>(delimiter.size());
            if (byte != 0 && at(m_text, last) != byte)
                continue;
            m_marks[m3] = f;
            m_marks[m4] = f + static_cast<std::uint32_t>(length);
            break;
        }
        if (f == stop && stop < z) {
            // The closer lies beyond what the run can afford to search.
            spend_all();
            return false;
        }
    } else {
        std::uint32_t line_end = p;
        const std::uint32_t stop = walk_end(p, z);
        while (line_end < stop && at(m_text, line_end) != '\n')
            ++line_end;
        if (line_end == stop && stop < z) {
            spend_all();
            return false;
        }
        // An empty delimiter would match at once wherever the search starts, so it counts as not
        // found.
        const Found f = delimiter.empty()
                            ? Found{}
                            : find_literal(m_text, p, line_end, delimiter, false, nullptr);
        // Both marks go behind the delimiter, so here the closer belongs to the content before it.
        if (f.found) {
            m_marks[m3] = f.position + static_cast<std::uint32_t>(delimiter.size());
            m_marks[m4] = m_marks[m3];
        } else {
            // If the line has nothing left after `p`, the first mark falls back to where the
            // delimiter began.
            m_marks[m3] = line_end > p ? line_end : m_marks[m1];
            m_marks[m4] = line_end;
        }
    }
    m_scratch.charge_bytes(std::max(m_marks[m4], p) - p);
    p = m_marks[m4];
    return true;
}

// Takes the lines below a header that are indented deep enough to belong to it. The search is
// bounded by mark `m1`, not by the region's end. Marks `m2` and `m3` may enclose a digit that
// fixes the indentation, and `m4` and `m5` receive the content's range. No fitting line gives an
// empty range at `p`, still a success.
bool Machine::indented_block(std::uint32_t& p)
{
    if (!fetch(6))
        return false;
    const std::uint8_t m1 = u8();
    const std::uint8_t m2 = u8();
    const std::uint8_t m3 = u8();
    const std::uint8_t marker = u8();
    const std::uint8_t m4 = u8();
    const std::uint8_t m5 = u8();
    if (!mark_ok(m1) || !mark_ok(m4) || !mark_ok(m5))
        return false;
    const std::uint32_t block_end = std::min(m_marks[m1], m_size);
    const std::uint32_t limit = walk_end(p, block_end);
    // With a marker byte, each marker followed by a space counts as indentation too, and tabs do
    // not. For marker '-' the line "  - - key" has an indentation of 6.
    const auto indentation = [&](std::uint32_t s, std::uint32_t e) {
        std::uint32_t i = s;
        for (;;) {
            while (i < e && (at(m_text, i) == ' ' || (marker == 0 && at(m_text, i) == '\t')))
                ++i;
            if (marker == 0 || i >= e || at(m_text, i) != marker || i + 1 >= e ||
                at(m_text, i + 1) != ' ')
                return i - s;
            ++i;
        }
    };
    const auto line_end = [&](std::uint32_t s, std::uint32_t to) {
        while (s < to && at(m_text, s) != '\n')
            ++s;
        return s;
    };
    const auto blank = [&](std::uint32_t s, std::uint32_t e) {
        for (std::uint32_t i = s; i < e; ++i)
            if (!is_space_tab_cr(at(m_text, i)))
                return false;
        return true;
    };
    // When `p` is just behind a line feed, the header is the line before it. The loop then backs
    // up to that line's start.
    std::uint32_t header = p > 0 && at(m_text, p - 1) == '\n' ? p - 1 : p;
    while (header > 0 && at(m_text, header - 1) != '\n')
        --header;
    m_scratch.charge_bytes(p - header);
    // The header's indentation stops at its first other byte, at the latest its line end.
    const std::uint32_t k = indentation(header, m_size);
    // Content starts on a line of its own: from the middle of a line, the rest of that line is
    // passed over. The minimum covers a last line without a line feed.
    std::uint32_t start = p;
    if (start > 0 && at(m_text, start - 1) != '\n')
        start = std::min(line_end(start, m_size) + 1, m_size);
    // By default one column more than the header is enough. A single digit from 1 to 9 between the
    // marks sets the distance instead: header indentation 2 and digit 4 require 6.
    std::uint32_t required = k + 1;
    if (mark_ok(m2) && mark_ok(m3) && m_marks[m3] == m_marks[m2] + 1 && m_marks[m2] < m_size &&
        at(m_text, m_marks[m2]) >= '1' && at(m_text, m_marks[m2]) <= '9') {
        required = k + (at(m_text, m_marks[m2]) - '0');
    } else if (marker != 0) {
        // With a marker and no digit, the first line that is not blank sets the indentation for
        // the block.
        required = 0;
        for (std::uint32_t s = start; s < limit;) {
            const std::uint32_t e = line_end(s, limit);
            if (!blank(s, e)) {
                required = indentation(s, e);
                break;
            }
            s = e + 1;
        }
        // That line is no deeper than the header, or there was none, so the block is empty: no
        // line can reach this value.
        if (required <= k)
            required = std::numeric_limits<std::uint32_t>::max();
    }
    bool any = false;
    bool ended = false;
    std::uint32_t first = p;
    std::uint32_t last = p;
    for (std::uint32_t s = start; s < limit;) {
        const std::uint32_t e = line_end(s, limit);
        // Blank lines neither end the block nor move `last`. Those between content lines are thus
        // included, and those trailing it are left out.
        if (!blank(s, e)) {
            const std::uint32_t indent = indentation(s, e);
            if (indent < required) {
                ended = true;
                break;
            }
            if (!any)
                first = s + indent;
            any = true;
            // The range stops before the line ending, be it a line feed alone or with a carriage
            // return.
            last = e > s && at(m_text, e - 1) == '\r' ? e - 1 : e;
        }
        s = e + 1;
    }
    // No shallower line was seen before the budget's limit, so the block may go on beyond it and
    // its end is unknown.
    if (!ended && limit < block_end) {
        spend_all();
        return false;
    }
    m_scratch.charge_bytes(std::max(last, start) - start);
    m_marks[m4] = first;
    m_marks[m5] = last;
    p = last;
    return true;
}

// Answers the end of the class's run from `p`, at most `z`, reusing an earlier walk where it can.
// After a walk from 10 that stopped at 500, a trial at 11 gets 500 without reading a byte; walking
// again from each position would cost quadratic time.
std::uint32_t Machine::class_run_end(std::uint8_t cls, std::uint32_t p, std::uint32_t z)
{
    // Patterns tried in turn at every byte may alternate between a few classes: each keeps
    // its own memo.
    ClassRunMemo* memo = nullptr;
    for (ClassRunMemo& m : m_scratch.class_runs)
        if (m.cls == cls && m.text == m_text.data())
            memo = &m;
    std::uint32_t from = p;
    if (memo != nullptr && memo->start <= p && p <= memo->end) {
        // Every byte of [start, end) is in the class; past `end` lies a byte that is not,
        // unless the walk stopped at its limit.
        if (!memo->at_limit || z <= memo->end)
            return std::min(memo->end, z);
        // The earlier walk stopped only at its limit and more text is open now. The bytes up to
        // there are known to be in the class, so only the new ones are walked and charged.
        from = memo->end;
    } else {
        // A class without a memo takes over the slots in turn; one whose memo does not cover `p`
        // overwrites its own.
        if (memo == nullptr) {
            memo = &m_scratch.class_runs[m_scratch.next_class_run];
            m_scratch.next_class_run = static_cast<std::uint8_t>((m_scratch.next_class_run + 1) %
                                                                 m_scratch.class_runs.size());
        }
        *memo = {m_text.data(), p, p, cls, false};
    }
    const std::uint32_t stop = walk_end(from, z);
    std::uint32_t e = from;
    while (e < stop && in_class(cls, at(m_text, e)))
        ++e;
    m_scratch.charge_bytes(e - from);
    memo->end = e;
    // Reaching `z` counts as a limit as well: the byte there was not examined, so a later call
    // with a larger `z` has to walk on.
    memo->at_limit = e == stop;
    if (e == stop && stop < z)
        spend_all();
    return e;
}

bool Machine::step(std::uint32_t& p, std::uint32_t& z)
{
    if (!fetch(1))
        return false;
    const std::uint8_t op = u8();
    switch (op) {
    case pat_op::literal:
    case pat_op::literal_folded: {
        if (!fetch(1))
            return false;
        const std::string_view* literal = string_at(u8());
        if (literal == nullptr ||
            !starts_with_at(m_text, z, p, *literal, op == pat_op::literal_folded))
            return false;
        p += static_cast<std::uint32_t>(literal->size());
        return true;
    }
    case pat_op::cls:
        if (!fetch(1))
            return false;
        // The first byte alone decides membership; the continuation bytes are then consumed with
        // it.
        if (p >= z || !in_class(u8(), at(m_text, p)))
            return false;
        p = next_char(m_text, p, z);
        return true;
    // Greedy, and it saves no choice, so a repeat never gives bytes back to what follows it. A
    // maximum of 0 means unbounded.
    case pat_op::class_repeat: {
        if (!fetch(3))
            return false;
        const std::uint8_t cls = u8();
        const std::uint8_t min = u8();
        const std::uint8_t max = u8();
        // With a minimum of 0 or 1 it is enough to know whether the run is empty, so the memo can
        // answer. Other bounds need the characters counted.
        if (min < 2 && max == 0) {
            const std::uint32_t e = class_run_end(cls, p, z);
            const bool taken = e > p;
            p = e;
            return taken || min == 0;
        }
        // A bounded repeat takes at most 255 characters, so only the unbounded one is held to the
        // budget's limit.
        const std::uint32_t stop = max == 0 ? walk_end(p, z) : z;
        const std::uint32_t from = p;
        std::uint32_t n = 0;
        while ((max == 0 || n < max) && p < stop && in_class(cls, at(m_text, p))) {
            p = next_char(m_text, p, stop);
            ++n;
        }
        if (p == stop && stop < z) {
            spend_all();
            return false;
        }
        m_scratch.charge_bytes(p - from);
        return n >= min;
    }
    case pat_op::any:
        if (p >= z)
            return false;
        p = next_char(m_text, p, z);
        return true;
    case pat_op::assert_at: {
        if (!fetch(1))
            return false;
        switch (u8()) {
        case 0:
            return p >= z;
        case 1:
            return p >= z || at(m_text, p) == '\n' ||
                   (at(m_text, p) == '\r' && p + 1 < z && at(m_text, p + 1) == '\n');
        // Position 0 is not the start when the writer says that the text continues an earlier one.
        // Look-aheads have no writer and go by the position alone.
        case 2:
            return p == 0 && (m_writer == nullptr || !m_writer->continuation);
        case 3:
            return p >= z || is_blank(at(m_text, p));
        default:
            return false;
        }
    }
    // Carries on with the next instruction and saves the target as the other way.
    case pat_op::split: {
        if (!fetch(2))
            return false;
        const std::uint16_t target = u16();
        // If the next instruction is a literal that cannot match here, the target is taken
        // directly, which saves a stack slot and a failing step. The length is tested first, so
        // the first byte is read only when it lies inside the region.
        if (m_pc + 1 < m_code.size() && m_code[m_pc] == pat_op::literal) {
            const std::string_view* literal = string_at(m_code[m_pc + 1]);
            if (literal != nullptr &&
                (literal->size() > z - std::min(p, z) ||
                 (!literal->empty() &&
                  at(m_text, p) != static_cast<std::uint8_t>((*literal)[0])))) {
                m_pc = target;
                return true;
            }
        }
        // A full stack forgets this run's oldest choice: a repeated group pushes one per
        // round, and the loop's way out is the latest, so a long "(a|\\.)*" still ends.
        if (m_count == PatternScratch::max_backtrack && m_count > m_base + 1) {
            std::move(m_scratch.backtrack.begin() + static_cast<std::ptrdiff_t>(m_base) + 1,
                      m_scratch.backtrack.end(),
                      m_scratch.backtrack.begin() + static_cast<std::ptrdiff_t>(m_base));
            --m_count;
        }
        // Saving the capture count drops captures made on this path if it fails. When the caller's
        // entries leave too little room, nothing is saved and only the path ahead is tried.
        if (m_count < PatternScratch::max_backtrack)
            m_scratch.backtrack[m_count++] = {p, z, target, m_captures};
        return true;
    }
    case pat_op::commit:
    case pat_op::jump: {
        if (!fetch(2))
            return false;
        const std::uint16_t target = u16();
        // Commit discards the newest choice, so what was matched since then is not retried another
        // way. The test against the base keeps the caller's entries out of reach.
        if (op == pat_op::commit && m_count > m_base)
            --m_count;
        m_pc = target;
        return true;
    }
    case pat_op::look: {
        if (!fetch(3))
            return false;
        const std::uint8_t negate = u8();
        const std::uint16_t target = u16();
        // `p` is passed by value, so a look-ahead consumes nothing.
        return look(p, z, target) != (negate != 0);
    }
    case pat_op::mark: {
        if (!fetch(1))
            return false;
        const std::uint8_t m = u8();
        if (!mark_ok(m))
            return false;
        m_marks[m] = p;
        return true;
    }
    case pat_op::capture: {
        if (!fetch(4))
            return false;
        const std::uint8_t m1 = u8();
        const std::uint8_t m2 = u8();
        const std::uint8_t st = u8();
        const std::uint8_t flags = u8();
        if (!mark_ok(m1) || !mark_ok(m2))
            return false;
        std::uint32_t end = m_marks[m2];
        // Flag 1 cuts trailing blanks and fails the path if nothing remains. Without it an empty
        // or reversed range is recorded, and `emit` passes over it.
        if ((flags & 1) != 0) {
            end = trim(m_marks[m1], end);
            if (end <= m_marks[m1])
                return false;
        }
        Capture capture;
        capture.start = m_marks[m1];
        capture.end = end;
        capture.style = clamp_style(st);
        record(capture);
        return true;
    }
    // The first two marks bound the range to style, the other two the word that is looked up. A
    // hit's style wins over the fixed one; with flag 2 a miss fails the path.
    case pat_op::capture_keyword: {
        if (!fetch(7))
            return false;
        // Elements of a braced list are evaluated from left to right, so the operands are read in
        // program order.
        std::array<std::uint8_t, 4> m{u8(), u8(), u8(), u8()};
        const std::uint8_t table = u8();
        const std::uint8_t st = u8();
        const std::uint8_t flags = u8();
        for (std::uint8_t mark : m)
            if (!mark_ok(mark))
                return false;
        std::uint32_t end = m_marks[m[1]];
        std::uint32_t word_end = m_marks[m[3]];
        const std::uint32_t word_start = m_marks[m[2]];
        if ((flags & 1) != 0) {
            end = trim(m_marks[m[0]], end);
            word_end = trim(word_start, word_end);
            if (end <= m_marks[m[0]])
                return false;
        }
        std::uint8_t found = 0;
        if (table < m_program.word_tables.size() && word_end > word_start && word_end <= m_size)
            found = word_table_lookup(m_program.word_tables[table],
                                      m_text.substr(word_start, word_end - word_start));
        if ((flags & 2) != 0 && found == 0)
            return false;
        Capture capture;
        capture.start = m_marks[m[0]];
        capture.end = end;
        capture.style = found != 0 ? found : clamp_style(st);
        record(capture);
        return true;
    }
    case pat_op::embed: {
        if (!fetch(5))
            return false;
        const std::uint8_t m1 = u8();
        const std::uint8_t m2 = u8();
        Capture capture;
        capture.embed_kind = u8();
        capture.embed_a = u8();
        capture.embed_b = u8();
        if (!mark_ok(m1) || !mark_ok(m2))
            return false;
        capture.is_embed = true;
        capture.start = m_marks[m1];
        capture.end = m_marks[m2];
        // The operands are marks around the language's name. Their positions are copied now,
        // because the marks may be set again before the match ends.
        if (capture.embed_kind == 2) {
            if (!mark_ok(capture.embed_a) || !mark_ok(capture.embed_b))
                return false;
            capture.name_start = m_marks[capture.embed_a];
            capture.name_end = m_marks[capture.embed_b];
        }
        record(capture);
        return true;
    }
    case pat_op::balanced:
        return balanced(p, z);
    case pat_op::find_literal: {
        if (!fetch(2))
            return false;
        const std::uint8_t s = u8();
        const std::uint8_t flags = u8();
        std::uint8_t cls = none_index;
        if ((flags & 2) != 0) {
            if (!fetch(1))
                return false;
            cls = u8();
        }
        if (!fetch(1))
            return false;
        const std::uint8_t m = u8();
        const std::string_view* literal = string_at(s);
        if (literal == nullptr || !mark_ok(m))
            return false;
        // An absent or unknown class gives null, so no condition is put on the byte that follows.
        const ClassSet* follow =
            cls < m_program.class_sets.size() ? &m_program.class_sets[cls] : nullptr;
        const std::uint32_t stop = walk_end(p, z);
        const Found f = find_literal(m_text, p, stop, *literal, (flags & 1) != 0, follow);
        if (!f.found && stop < z) {
            spend_all();
            return false;
        }
        std::uint32_t position = z;
        if (f.found)
            position =
                f.position + ((flags & 4) != 0 ? static_cast<std::uint32_t>(literal->size()) : 0);
        // Only a search that stops in front of its string is kept for resuming. One that ran into
        // the region's end is recorded as well, which is the case where the closer may come on a
        // later line.
        if (m_host != nullptr && (flags & 4) == 0)
            m_terminator = {0,   position, position, s, static_cast<std::uint8_t>(flags & 1),
                            cls, 0,        0};
        m_scratch.charge_bytes(position - std::min(p, position));
        m_marks[m] = position;
        p = position;
        return true;
    }
    case pat_op::fence: {
        if (!fetch(5))
            return false;
        const std::uint8_t m1 = u8();
        const std::uint8_t m2 = u8();
        const std::uint8_t indent = u8();
        const std::uint8_t m3 = u8();
        const std::uint8_t m4 = u8();
        if (!mark_ok(m1) || !mark_ok(m2) || !mark_ok(m3) || !mark_ok(m4))
            return false;
        const std::uint32_t f0 = m_marks[m1];
        // An empty or reversed opening range gives a count of 0; no fence is then searched for and
        // the content reaches the region's end.
        const std::uint32_t count = m_marks[m2] > f0 && f0 < m_size ? m_marks[m2] - f0 : 0;
        const std::uint8_t fence = count > 0 ? at(m_text, f0) : 0;
        // A fence indented inside a list item closes at the same depth: the closing fence may
        // stand as far in as the opening one plus the grammar's allowance.
        std::uint32_t lead = 0;
        while (lead < f0 && lead < 255 &&
               (at(m_text, f0 - lead - 1) == ' ' || at(m_text, f0 - lead - 1) == '\t'))
            ++lead;
        // Something other than blanks precedes the fence on its line, so its column says nothing
        // about the depth of a list item.
        if (lead < f0 && at(m_text, f0 - lead - 1) != '\n')
            lead = 0;
        // Four blanks before the fence and an allowance of 3 let the closing fence stand up to 7
        // in. The sum is capped because it is kept in one byte.
        const auto reach = static_cast<std::uint8_t>(std::min<std::uint32_t>(indent + lead, 255));
        const std::uint32_t stop = walk_end(p, z);
        const LineRange r =
            count > 0 ? find_fence_close(m_text, p, stop, fence, count, reach) : LineRange{z, z};
        if (count > 0 && r.start >= stop && stop < z) {
            spend_all();
            return false;
        }
        m_scratch.charge_bytes(r.end - std::min(p, r.end));
        m_marks[m3] = r.start;
        m_marks[m4] = r.end;
        p = std::max(p, r.end);
        if (m_host != nullptr && count > 0)
            m_terminator = {1,
                            r.start,
                            r.end,
                            fence,
                            static_cast<std::uint8_t>(std::min<std::uint32_t>(count, 255)),
                            reach,
                            0,
                            0};
        return true;
    }
    case pat_op::closing_delimiter:
        return closing_delimiter(p, z);
    case pat_op::heredoc_end: {
        if (!fetch(5))
            return false;
        const std::uint8_t m1 = u8();
        const std::uint8_t m2 = u8();
        const std::uint8_t flags = u8();
        const std::uint8_t m3 = u8();
        const std::uint8_t m4 = u8();
        if (!mark_ok(m1) || !mark_ok(m2) || !mark_ok(m3) || !mark_ok(m4))
            return false;
        const std::uint32_t t0 = std::min(m_marks[m1], m_size);
        const std::uint32_t t1 = std::clamp(m_marks[m2], t0, m_size);
        const std::uint32_t stop = walk_end(p, z);
        const LineRange r = find_heredoc_end(m_text, p, stop, m_text.substr(t0, t1 - t0), flags);
        if (r.start >= stop && stop < z) {
            spend_all();
            return false;
        }
        m_scratch.charge_bytes(r.end - std::min(p, r.end));
        m_marks[m3] = r.start;
        m_marks[m4] = r.end;
        p = std::max(p, r.end);
        // The tag is kept as a range of the text; `resumable` copies it out if the region is kept.
        if (m_host != nullptr)
            m_terminator = {2, r.start, r.end, flags, 0, 255, t0, t1};
        return true;
    }
    case pat_op::indented_block:
        return indented_block(p);
    case pat_op::limit: {
        if (!fetch(2))
            return false;
        const std::uint16_t n = u16();
        // Narrows the region to the next n characters. A character takes at least one byte, so
        // with n bytes or fewer left there is nothing to cut. The old end returns when a choice
        // saved before this instruction is taken up.
        if (p < z && n < z - p) {
            std::uint32_t q = p;
            for (std::uint16_t i = 0; i < n && q < z; ++i)
                q = next_char(m_text, q, z);
            z = q;
        }
        return true;
    }
    case pat_op::number:
        if (p >= z || !(is_digit(at(m_text, p)) ||
                        (at(m_text, p) == '.' && p + 1 < z && is_digit(at(m_text, p + 1)))))
            return false;
        {
            // The number is read against the whole text and only then cut at the region's end.
            const std::uint32_t e = std::min(number_end(m_text, m_size, p), z);
            m_scratch.charge_bytes(e - p);
            p = e;
            return true;
        }
    case pat_op::escape: {
        if (!fetch(1))
            return false;
        const std::uint8_t flags = u8();
        if (p >= z)
            return false;
        const std::uint32_t e = std::min(escape_end(m_text, m_size, p, flags), z);
        m_scratch.charge_bytes(e - p);
        p = e;
        return true;
    }
    // Unknown opcodes fail the path, which lets unchecked programs run. `match` does not get this
    // far, as `run` handles it before calling `step`.
    default:
        return false;
    }
}

// Starts at offset `start` and ends on a match, when this run's choices are used up, or when the
// budget is spent. The result without a match has an end of 0, so callers must look at `matched`
// first.
MatchResult Machine::run(std::uint32_t p, std::uint32_t z, std::uint16_t start)
{
    z = std::min(z, m_size);
    p = std::min(p, z);
    m_pc = start;
    m_count = m_base;
    for (;;) {
        if (m_scratch.steps_left == 0)
            return {};
        // Jumps cost a step as well, so a loop that consumes no text still comes to an end.
        --m_scratch.steps_left;
        if (m_pc < m_code.size() && m_code[m_pc] == pat_op::match) {
            if (m_writer != nullptr)
                emit(p);
            return {true, p};
        }
        if (step(p, z))
            continue;
        if (m_count <= m_base)
            return {};
        // Restoring the region's end undoes a `limit`, and the capture count drops what the failed
        // path recorded.
        const Backtrack& entry = m_scratch.backtrack[--m_count];
        p = entry.position;
        z = entry.region_end;
        m_pc = entry.offset;
        m_captures = entry.capture_count;
    }
}

// Decides whether the embedded capture at `index` is the one whose end the last finder set, and
// fills `region` with what a later line needs to go on with it. It relies on the captures being
// sorted already, and writes to `region` only after the checks have passed.
bool Machine::resumable(std::size_t index, std::uint32_t end, EmbeddedRegion& region) const
{
    if (m_host == nullptr || m_terminator.kind == 255)
        return false;
    const std::span<const Capture> caps(m_scratch.captures.data(), m_captures);
    const Capture& cap = caps[index];
    const Terminator& t = m_terminator;
    if (t.kind == 0) {
        // A literal closer is not part of the match, so the embedded range has to be the last
        // capture and has to end exactly where the match does.
        if (index + 1 != caps.size() || cap.end != t.position || end != t.position)
            return false;
        region.term_kind = 0;
        region.term_a = t.a;
        region.term_b = t.b;
        region.term_c = t.c;
    } else {
        // Here the closer is inside the match: exactly one styled capture must follow the embedded
        // one and cover the closer from start to end.
        if (index + 2 != caps.size() || cap.end != t.position)
            return false;
        const Capture& last = caps.back();
        if (last.is_embed || last.start != t.position || last.end != t.close_end)
            return false;
        if (t.kind == 1) {
            // A fence pattern may also have consumed the line feed behind the closing fence.
            const bool after_line_feed =
                end == t.close_end + 1 && t.close_end < m_size && at(m_text, t.close_end) == '\n';
            if (end != t.close_end && !after_line_feed)
                return false;
            region.term_kind = 1;
            region.term_a = t.a;
            region.term_b = t.b;
            region.term_c = t.c;
            region.close_style = last.style;
        } else {
            const std::uint32_t tag_length = t.tag_end - t.tag_start;
            // Without a tag there is nothing to look for on later lines, and its length is bounded
            // because the region stores a copy.
            if (end != t.close_end || tag_length < 1 || tag_length > 64)
                return false;
            region.term_kind = 2;
            region.term_a = t.a;
            region.term_b = last.style;
            region.tag = std::string(m_text.substr(t.tag_start, tag_length));
        }
    }
    switch (cap.embed_kind) {
    case 0:
    case 3:
        region.lang_kind = cap.embed_kind == 0 ? 0 : 2;
        region.lang_index = cap.embed_a;
        region.region_style = clamp_style(cap.embed_b);
        break;
    case 1:
        region.lang_kind = 1;
        if (const std::string_view* name = string_at(cap.embed_a))
            region.lang_name = std::string(*name);
        break;
    default:
        region.lang_kind = 1;
        if (cap.name_end > cap.name_start && cap.name_end <= m_size)
            region.lang_name =
                std::string(m_text.substr(cap.name_start, cap.name_end - cap.name_start));
        break;
    }
    // The host goes on after the region in the state that the rule's action leads to, so the
    // action is applied here to a copy of its stack and mode. A push from mode 3 to mode 5 with
    // `ret` 255 stores 3 on the stack and leaves mode 5.
    std::string stack(reinterpret_cast<const char*>(m_host->stack.data()), m_host->stack.size());
    std::uint8_t mode = m_host->mode;
    const Action& a = m_host->action;
    switch (a.kind) {
    case action_kind::go:
        mode = a.target;
        break;
    case action_kind::push:
        // A full stack drops the return mode, but the change of mode still takes place.
        if (stack.size() < 64)
            stack.push_back(static_cast<char>(a.ret == 255 ? m_host->mode : a.ret));
        mode = a.target;
        break;
    case action_kind::pop:
        // With nothing to return to, a pop goes to the action's target.
        if (stack.empty()) {
            mode = a.target;
        } else {
            mode = static_cast<std::uint8_t>(stack.back());
            stack.pop_back();
        }
        break;
    case action_kind::reset:
        stack.clear();
        mode = a.target;
        break;
    default:
        break;
    }
    region.host_stack = std::move(stack);
    region.host_mode = mode;
    return true;
}

void Machine::emit(std::uint32_t end)
{
    const std::span<Capture> caps(m_scratch.captures.data(), m_captures);
    // Alternatives and late marks can record captures out of order, while output goes from left to
    // right. The sort is stable, so captures with the same start keep the order in which they were
    // recorded.
    std::stable_sort(caps.begin(), caps.end(),
                     [](const Capture& a, const Capture& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < caps.size() && !m_writer->buffer->stopped; ++i) {
        const Capture& cap = caps[i];
        // Ranges from unset or reversed marks end here, so the program's marks need no checking
        // earlier.
        if (cap.start >= cap.end || cap.end > m_size)
            continue;
        if (!cap.is_embed) {
            if (cap.style != 0)
                span_emit(*m_writer, cap.start, cap.end, cap.style);
            continue;
        }
        EmbeddedRegion region;
        // Asked before the language is looked up; the answer decides only whether the nested run
        // gets a region to record.
        const bool keep = resumable(i, end, region);
        NestedLanguage lang;
        std::uint8_t region_style = 0;
        switch (cap.embed_kind) {
        case 0:
            if (cap.embed_a < m_program.embedded_languages.size())
                lang.language = m_program.embedded_languages[cap.embed_a]();
            region_style = clamp_style(cap.embed_b);
            break;
        case 1:
            if (const std::string_view* name = string_at(cap.embed_a);
                name != nullptr && m_writer->registry != nullptr)
                lang.language = find_language_by_name(*m_writer->registry, *name);
            break;
        case 2:
            if (m_writer->registry != nullptr && cap.name_end > cap.name_start &&
                cap.name_end <= m_size)
                lang.language = find_language_by_name(
                    *m_writer->registry,
                    m_text.substr(cap.name_start, cap.name_end - cap.name_start));
            break;
        case 3:
            lang.same_program = &m_program;
            lang.mode = cap.embed_a;
            region_style = clamp_style(cap.embed_b);
            break;
        default:
            break;
        }
        // No such language is known, or there is no registry to ask, so the range goes out with
        // style 0.
        if (lang.language == nullptr && lang.same_program == nullptr) {
            span_emit(*m_writer, cap.start, cap.end, 0);
            continue;
        }
        // The captures live in the scan's scratch, which the nested run does not touch: it
        // runs its own scan with its own scratch.
        nested_run(*m_writer, m_text, cap.start, cap.end, lang, region_style,
                   keep ? &region : nullptr, false);
    }
}

} // namespace

// Spends the steps that the scratch holds and does not start a budget itself. Callers with saved
// choices pass their stack height as `backtrack_base`, outermost ones 0.
MatchResult pattern_match(std::string_view text, std::uint32_t p, std::uint32_t z,
                          std::uint16_t start, const HighlightProgram& program,
                          const SpanWriter* writer, const HostContext* host,
                          PatternScratch& scratch, std::size_t backtrack_base)
{
    Machine machine(text, program, writer, host, scratch, backtrack_base);
    return machine.run(p, z, start);
}

MatchResult pattern_test(std::string_view text, std::uint32_t p, std::uint16_t start,
                         const HighlightProgram& program, PatternScratch& scratch)
{
    // Sets the steps for this run; `end_run` then takes those used from the scan's total. Without
    // the pair, the run would go on with whatever the previous one left.
    scratch.begin_run();
    const MatchResult m = pattern_match(text, p, static_cast<std::uint32_t>(text.size()), start,
                                        program, nullptr, nullptr, scratch, 0);
    scratch.end_run();
    return m;
}

} // namespace welk::hl::detail
