/*
 * Compiles a small regular expression syntax into the bytecode that pattern lines can also spell
 * out. The parser is recursive: alternatives() calls sequence(), which calls alternatives() again
 * for a group, and code is emitted while reading, without a syntax tree. Where something is
 * learned only after the code exists, such as a quantifier behind a group, that code is cut out
 * and appended again with its jump targets shifted. The first error makes more() false, which
 * winds down the parsing loops. FileAssembler::regex() connects the compiler to the class and
 * string tables and reports the error with its line.
 */
#include "welk-hl/bytecode.h"
#include "welk-hl/tools/asm/file_assembler.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace welk::hl::assembler::detail {

namespace {

/// Compiles the shorthand into pattern instructions: literals, sets, classes and "." become
/// literal and class instructions; repeats of a single byte class become one possessive
/// "repeat"; groups, alternatives and repeats of groups become splits and jumps.
class RegexCompiler {
public:
    // The callbacks turn a set or a text into the one-byte index that goes into the code. The
    // class callback can answer "none"; the string callback has to answer a byte.
    RegexCompiler(std::string_view source, std::vector<std::uint8_t>& code,
                  std::function<std::optional<std::uint8_t>(const std::array<bool, 256>&)> cls,
                  std::function<std::uint8_t(const std::string&)> str)
        : m_source(source)
        , m_code(code)
        , m_class(std::move(cls))
        , m_string(std::move(str))
    {
    }

    // Answers the error text, which is empty on success. No match instruction is added, so the
    // pattern can go on with further lines.
    std::string run()
    {
        alternatives();
        // sequence() stops at ")" without consuming it, so a stray one shows up here: "ab)" is
        // reported at 3, counted from 1.
        if (m_error.empty() && m_at < m_source.size())
            m_error = fmt::format("unexpected \"{}\" at {}", m_source[m_at], m_at + 1);
        return m_error;
    }

private:
    struct Quantifier {
        unsigned min = 1;
        unsigned max = 1; // 0: no maximum
    };

    bool more() const { return m_error.empty() && m_at < m_source.size(); }
    // Does not check for the end, so callers test more() or the length first.
    char peek() const { return m_source[m_at]; }
    void u8(std::uint8_t b) { m_code.push_back(b); }
    // Reserves the two target bytes and answers their index. An index stays good when the vector
    // reallocates, where a pointer would not.
    std::size_t target_slot()
    {
        m_code.push_back(0);
        m_code.push_back(0);
        return m_code.size() - 2;
    }
    void patch(std::size_t slot, std::size_t target)
    {
        m_code[slot] = static_cast<std::uint8_t>(target);
        m_code[slot + 1] = static_cast<std::uint8_t>(target >> 8);
    }
    void jump_to(std::uint8_t op, std::size_t target)
    {
        u8(op);
        patch(target_slot(), target);
    }

    // Each alternative is compiled behind a split that targets the next one, and all but the last
    // end in a jump to the common end. "a|b" at offset 100 becomes: split to 108 at 100, literal a
    // at 103, jump to 113 at 105, jump to 111 at 108, literal b at 111. The code goes on at 113.
    void alternatives()
    {
        std::vector<std::size_t> to_end;
        for (;;) {
            const std::size_t split_at = m_code.size();
            u8(pat_op::split);
            const std::size_t next = target_slot();
            sequence();
            if (!more() || peek() != '|') {
                // A single alternative needs no split: drop it again.
                if (to_end.empty()) {
                    // The jumps of the alternative were placed behind the split: move them
                    // back with it.
                    const std::vector<std::uint8_t> body(
                        m_code.begin() + static_cast<std::ptrdiff_t>(split_at + 3), m_code.end());
                    m_code.resize(split_at);
                    // The dropped split took three bytes, one opcode and two for its target, so
                    // each jump target in the body falls by 3.
                    append_moved(body, split_at + 3, split_at);
                } else {
                    // The last alternative has no successor, so its split becomes a jump to the
                    // very next instruction. The flow is unaffected, and keeping the three bytes
                    // means that no code has to move.
                    m_code[split_at] = pat_op::jump;
                    patch(next, split_at + 3);
                }
                break;
            }
            ++m_at;
            u8(pat_op::jump);
            to_end.push_back(target_slot());
            patch(next, m_code.size());
        }
        for (std::size_t slot : to_end)
            patch(slot, m_code.size());
    }

    void sequence()
    {
        while (more() && peek() != '|' && peek() != ')') {
            const std::size_t start = m_code.size();
            // Each round reads one item and leaves either a set or a literal. A group leaves
            // neither, because its code has already been emitted from start onwards.
            std::optional<std::array<bool, 256>> set;
            std::string literal;
            if (peek() == '(') {
                ++m_at;
                alternatives();
                if (!more() || peek() != ')') {
                    fail("a group is not closed");
                    return;
                }
                ++m_at;
            } else if (peek() == '[') {
                set = bracket();
            } else if (peek() == '.') {
                ++m_at;
                set.emplace();
                set->fill(true);
                (*set)['\n'] = false;
            } else if (peek() == '$') {
                ++m_at;
                u8(pat_op::assert_at);
                u8(1);
                continue;
            } else if (peek() == '\\') {
                ++m_at;
                set = escape();
            } else {
                literal.push_back(peek());
                ++m_at;
            }
            if (!m_error.empty())
                return;
            // An empty answer means either no quantifier or a faulty one, which is why the error
            // is tested right after.
            const std::optional<Quantifier> q = quantifier();
            if (!m_error.empty())
                return;
            // A single escaped byte such as "\." becomes a literal here and can then be joined
            // with the plain bytes after it.
            if (const auto b = set ? only_byte(*set) : std::nullopt; b && !q) {
                literal.push_back(static_cast<char>(*b));
                set.reset();
            }
            // The repeat instruction takes a class, so the byte of "a+" is turned into a set of
            // one.
            if (!literal.empty() && q) {
                set.emplace();
                (*set)[static_cast<std::uint8_t>(literal[0])] = true;
                literal.clear();
            }
            // A byte with a quantifier behind it is left for the next round, as the quantifier
            // belongs to it alone: "abc+" gives the literal "ab" and then a repeat of c.
            if (!literal.empty()) {
                // Neighbouring plain bytes become one literal.
                while (
                    more() &&
                    std::string_view("|()[].$\\*+?{").find(peek()) == std::string_view::npos &&
                    (m_at + 1 >= m_source.size() ||
                     std::string_view("*+?{").find(m_source[m_at + 1]) == std::string_view::npos)) {
                    literal.push_back(peek());
                    ++m_at;
                }
                u8(pat_op::literal);
                u8(m_string(literal));
            } else if (set) {
                const auto cls = m_class(*set);
                if (!cls) {
                    fail("too many classes");
                    return;
                }
                if (q) {
                    u8(pat_op::class_repeat);
                    u8(*cls);
                    // quantifier() has held both numbers to 255, so the casts lose nothing.
                    // "a{2,}" stores 2 and 0, where the 0 stands for no maximum.
                    u8(static_cast<std::uint8_t>(q->min));
                    u8(static_cast<std::uint8_t>(q->max));
                } else {
                    u8(pat_op::cls);
                    u8(*cls);
                }
            } else if (q) {
                repeat_group(start, *q);
            }
        }
    }

    /// Wraps the group emitted from `start` in the loop its quantifier asks for.
    void repeat_group(std::size_t start, Quantifier q)
    {
        // Copied before the buffer is cut back, because a split may have to go in front of the
        // body and "+" needs the body twice.
        std::vector<std::uint8_t> body(m_code.begin() + static_cast<std::ptrdiff_t>(start),
                                       m_code.end());
        m_code.resize(start);
        // The forms {0,1}, {0,} and {1,} arrive as the same numbers as ?, * and +, so they work on
        // groups too. "(ab)?" at offset 200 becomes a split to 205 and the literal at 203.
        if (q.min == 0 && q.max == 1) { // split past the body
            u8(pat_op::split);
            const std::size_t end = target_slot();
            append_moved(body, start, m_code.size());
            patch(end, m_code.size());
        } else if (q.min == 0 && q.max == 0) { // loop: split out, body, jump back
            // "(ab)*" at offset 200 becomes a split to 208, the literal at 203 and, at 205, a jump
            // back to 200.
            const std::size_t loop = m_code.size();
            u8(pat_op::split);
            const std::size_t end = target_slot();
            append_moved(body, start, m_code.size());
            jump_to(pat_op::jump, loop);
            patch(end, m_code.size());
        } else if (q.min == 1 && q.max == 0) { // body, then the loop of "*"
            // "(ab)+" at offset 200 becomes a first literal at 200, a split to 210 at 202, a
            // second literal at 205 and a jump back to 202 at 207. Since the body is written
            // twice, each nested "+" doubles the code inside it.
            append_moved(body, start, m_code.size());
            const std::size_t loop = m_code.size();
            u8(pat_op::split);
            const std::size_t end = target_slot();
            append_moved(body, start, m_code.size());
            jump_to(pat_op::jump, loop);
            patch(end, m_code.size());
        } else {
            fail("a group repeats only with ?, * or +");
        }
    }

    /// Appends a body compiled at `from`, moving the jump targets inside it to `to`.
    void append_moved(const std::vector<std::uint8_t>& body, std::size_t from, std::size_t to)
    {
        std::vector<std::uint8_t> moved = body;
        // Steps from instruction to instruction, so the lengths below must agree with what this
        // class emits. A new instruction of another length needs its own branch, or its operands
        // would be taken for opcodes.
        for (std::size_t pc = 0; pc < moved.size();) {
            const std::uint8_t op = moved[pc];
            if (op == pat_op::split || op == pat_op::jump || op == pat_op::commit) {
                const std::size_t target = moved[pc + 1] | moved[pc + 2] << 8;
                // Targets lie inside the body or just behind it, so the distance from its start is
                // what stays the same: 113 moved from 103 to 100 becomes 110.
                const std::size_t shifted = target - from + to;
                moved[pc + 1] = static_cast<std::uint8_t>(shifted);
                moved[pc + 2] = static_cast<std::uint8_t>(shifted >> 8);
                pc += 3;
            } else if (op == pat_op::class_repeat) {
                pc += 4;
            } else if (op == pat_op::match) {
                pc += 1;
            } else {
                pc += 2; // literal, class, assert: one operand
            }
        }
        m_code.insert(m_code.end(), moved.begin(), moved.end());
    }

    // Consumes nothing when no quantifier follows. A "{" met here is read as a repeat, so a plain
    // brace in this place needs a backslash.
    std::optional<Quantifier> quantifier()
    {
        if (!more())
            return std::nullopt;
        switch (peek()) {
        case '*':
            ++m_at;
            return Quantifier{0, 0};
        case '+':
            ++m_at;
            return Quantifier{1, 0};
        case '?':
            ++m_at;
            return Quantifier{0, 1};
        case '{': {
            ++m_at;
            Quantifier q{number(), 0};
            if (more() && peek() == ',') {
                ++m_at;
                q.max = more() && peek() != '}' ? number() : 0;
            } else {
                q.max = q.min;
            }
            // A maximum of 0 is exempt from the order test because "{3,}" arrives as 3 and 0;
            // "{4,2}" is refused.
            if (!more() || peek() != '}' || q.min > 255 || q.max > 255 ||
                (q.max != 0 && q.max < q.min)) {
                fail("a repeat reads {m}, {m,} or {m,n} with numbers up to 255");
                return std::nullopt;
            }
            ++m_at;
            return q;
        }
        default:
            return std::nullopt;
        }
    }

    unsigned number()
    {
        unsigned value = 0;
        bool any = false;
        while (more() && peek() >= '0' && peek() <= '9') {
            // The cap keeps long numbers from overflowing while leaving them above 255: "99999"
            // ends as 1000 and is refused by quantifier().
            value = std::min(value * 10 + static_cast<unsigned>(peek() - '0'), 1000U);
            ++m_at;
            any = true;
        }
        if (!any)
            fail("a number is missing");
        return value;
    }

    /// The byte of a set that holds exactly one.
    static std::optional<std::uint8_t> only_byte(const std::array<bool, 256>& set)
    {
        if (std::count(set.begin(), set.end(), true) != 1)
            return std::nullopt;
        return static_cast<std::uint8_t>(std::find(set.begin(), set.end(), true) - set.begin());
    }

    /// One escaped byte or a class escape; answers the set.
    std::optional<std::array<bool, 256>> escape()
    {
        if (!more()) {
            fail("a backslash ends the expression");
            return std::nullopt;
        }
        std::array<bool, 256> set{};
        const char c = peek();
        ++m_at;
        const auto range = [&](unsigned lo, unsigned hi) {
            for (unsigned b = lo; b <= hi; ++b)
                set[b] = true;
        };
        switch (c) {
        case 'd':
            range('0', '9');
            break;
        case 'w':
            range('0', '9');
            range('a', 'z');
            range('A', 'Z');
            set['_'] = true;
            break;
        case 's':
            for (char b : std::string_view(" \t\r\n\f\v"))
                set[static_cast<std::uint8_t>(b)] = true;
            break;
        case 'n':
            set['\n'] = true;
            break;
        case 't':
            set['\t'] = true;
            break;
        case 'r':
            set['\r'] = true;
            break;
        case 'x': {
            unsigned value = 0;
            // Both characters must be consumed, so "\x4g" is refused. Two hex digits give at most
            // 255, the last index of the set.
            if (m_at + 2 > m_source.size() ||
                std::from_chars(m_source.data() + m_at, m_source.data() + m_at + 2, value, 16)
                        .ptr != m_source.data() + m_at + 2) {
                fail("\\x takes two hex digits");
                return std::nullopt;
            }
            m_at += 2;
            set[value] = true;
            break;
        }
        default:
            // Any other byte stands for itself, letters without a meaning above included: "\b" is
            // the letter b.
            set[static_cast<std::uint8_t>(c)] = true;
        }
        return set;
    }

    std::optional<std::array<bool, 256>> bracket()
    {
        ++m_at; // "["
        bool negate = false;
        if (more() && peek() == '^') {
            negate = true;
            ++m_at;
        }
        std::array<bool, 256> set{};
        // A "]" directly after "[" or "[^" is a member and not the end, so "[]a]" holds "]" and
        // "a".
        bool first = true;
        while (more() && (peek() != ']' || first)) {
            first = false;
            std::optional<std::array<bool, 256>> item;
            std::uint8_t low = static_cast<std::uint8_t>(peek());
            if (peek() == '\\') {
                ++m_at;
                item = escape();
                if (!item)
                    return std::nullopt;
                const auto b = only_byte(*item);
                if (!b) {
                    // An escape for several bytes adds them all and cannot open a range, so the
                    // "-" in "[\d-z]" is read as a plain member.
                    for (unsigned k = 0; k < 256; ++k)
                        set[k] = set[k] || (*item)[k];
                    continue;
                }
                low = *b;
            } else {
                ++m_at;
            }
            std::uint8_t high = low;
            // A "-" right before the closing "]" is a member, as in "[a-]".
            if (m_at + 1 < m_source.size() && peek() == '-' && m_source[m_at + 1] != ']') {
                ++m_at;
                high = static_cast<std::uint8_t>(peek());
                ++m_at;
                if (high == '\\') {
                    // The end of a range is one byte, escaped like any other ("\xff", "\]").
                    const auto end = escape();
                    if (!end)
                        return std::nullopt;
                    const auto b = only_byte(*end);
                    if (!b) {
                        fail("a range ends at a single byte");
                        return std::nullopt;
                    }
                    high = *b;
                }
            }
            // The counter is wider than a byte, because with high at 255 a byte would wrap to 0
            // and the loop would not end.
            for (unsigned b = low; b <= high; ++b)
                set[b] = true;
        }
        if (!more()) {
            fail("a set is not closed");
            return std::nullopt;
        }
        ++m_at; // "]"
        // All 256 entries are flipped, newline included, so "[^a]" takes a line break where "."
        // does not.
        if (negate)
            for (bool& b : set)
                b = !b;
        return set;
    }

    // Keeps the first message. An error inside a group also makes more() false, and the "not
    // closed" report that follows must not replace the real cause.
    void fail(std::string_view what)
    {
        if (m_error.empty())
            m_error = std::string(what);
    }

    std::string_view m_source;
    std::size_t m_at = 0;
    // The shared buffer, which already holds earlier code; targets are therefore taken from its
    // size and do not count from the start of the expression.
    std::vector<std::uint8_t>& m_code;
    std::function<std::optional<std::uint8_t>(const std::array<bool, 256>&)> m_class;
    std::function<std::uint8_t(const std::string&)> m_string;
    std::string m_error;
};

} // namespace

bool FileAssembler::regex(std::size_t line, std::string_view source)
{
    RegexCompiler compiler(
        source, m_pool.pool.patterns,
        [&](const std::array<bool, 256>& set) -> std::optional<std::uint8_t> {
            const std::uint8_t index = m_pool.class_index(*ranges_of(set), m_pool_error);
            // Trouble in the class table shows in m_pool_error and not in the index, so it is
            // tested before the index is used.
            if (!m_pool_error.empty())
                return std::nullopt;
            return index;
        },
        [&](const std::string& text) { return string_ref(line, text); });
    const std::string error = compiler.run();
    if (!error.empty())
        return fail(line, fmt::format("in \"re\": {}", error));
    check_pool(line);
    // A failed string_ref does not stop the compiler, whose callback must answer a byte, so it is
    // caught only here.
    return !failed();
}

} // namespace welk::hl::assembler::detail
