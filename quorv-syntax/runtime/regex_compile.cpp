/*
 * Turns an ordered list of regex patterns into one NFA that works on single bytes. Each pattern is
 * parsed into a tree of Node values, and the trees are then lowered back to front into one shared
 * table of states and one of byte sets, with splits joining the pattern starts in list order.
 * Grouping the bytes into classes comes last because it reads the finished set table. A syntax
 * error stops the parser with a message and byte position, while an oversized automaton raises a
 * sticky flag in Builder that must be tested before the start state is used.
 */
#include "quorv-core/text/number_text.h"
#include "quorv-syntax/ascii.h"
#include "quorv-syntax/definition_error.h"
#include "quorv-syntax/runtime/regex_internal.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quorv::syntax::detail {
namespace {

// Largest count accepted in braces: x{1000} compiles, x{1001} is refused.
constexpr int repeat_limit = 1000;
// Stands for "no upper limit" in a repetition's max. Being negative, it passes a "greater than the
// limit" test but must be excluded before comparing max with min.
constexpr int unbounded = -1;

// Syntax tree element whose kind decides which fields count: set for Bytes, look for Look, min,
// max and greedy for Repeat, children for Concat, Alternate and Repeat. A Repeat has exactly one
// child. A Concat without children matches empty text, which is how "a|" gets its empty second
// branch.
struct Node {
    enum class Kind : std::uint8_t {
        Empty,
        Bytes,
        Look,
        Concat,
        Alternate,
        Repeat
    };
    Kind kind = Kind::Empty;
    ByteSet set{};
    Look look = Look::StartText;
    int min = 0;
    // May be `unbounded`; otherwise the parser guarantees it is at least min.
    int max = 0;
    bool greedy = true;
    std::vector<Node> children;
};

// Flags in force at the parser's position. They are applied while nodes are made, so the tree
// carries their effect and the builder needs no knowledge of them.
struct Flags {
    bool case_insensitive = false;
    bool multi_line = false;
    bool dot_all = false;
    bool swap_greed = false;
};

ByteSet range_set(unsigned char lo, unsigned char hi)
{
    ByteSet set{};
    // The counter is wider than a byte so that hi = 0xFF ends the loop; an unsigned char would
    // wrap to 0 and never exceed hi.
    for (unsigned b = lo; b <= hi; ++b)
        byte_set_add(set, static_cast<unsigned char>(b));
    return set;
}

void merge(ByteSet& into, const ByteSet& from)
{
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] |= from[i];
}

// Flips the whole 256-byte range, so the result also contains the bytes from 0x80 up. \D or [^a]
// therefore matches one byte of a multi-byte UTF-8 character, not the whole character.
ByteSet complement(const ByteSet& set)
{
    ByteSet out;
    for (std::size_t i = 0; i < set.size(); ++i)
        out[i] = ~set[i];
    return out;
}

// Adds the missing case of each ASCII letter in the set; other bytes stay as they are. It must run
// before a set is negated, see parse_class.
void fold_case(ByteSet& set)
{
    for (unsigned char c = 'a'; c <= 'z'; ++c) {
        const auto upper = static_cast<unsigned char>(c - 'a' + 'A');
        if (byte_set_has(set, c) || byte_set_has(set, upper)) {
            byte_set_add(set, c);
            byte_set_add(set, upper);
        }
    }
}

// Set for the letter after a backslash, or none when the letter names no set, which lets callers
// go on to try it as a single-byte escape.
std::optional<ByteSet> named_set(char name)
{
    ByteSet set{};
    switch (name) {
    case 'd':
        return range_set('0', '9');
    case 'w':
        set = range_set('a', 'z');
        merge(set, range_set('A', 'Z'));
        merge(set, range_set('0', '9'));
        byte_set_add(set, '_');
        return set;
    case 's':
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            byte_set_add(set, c);
        return set;
    default:
        break;
    }
    // The negated forms are the complement of their lower-case letter: 'W' - 'A' + 'a' gives 'w'.
    // The inner call cannot come back empty, since d, w and s are handled above.
    if (name == 'D' || name == 'W' || name == 'S')
        return complement(*named_set(static_cast<char>(name - 'A' + 'a')));
    return std::nullopt;
}

// Set for the name inside [:name:], limited to ASCII; none for an unknown name, which the caller
// reports as an error.
std::optional<ByteSet> posix_set(std::string_view name)
{
    const auto of = [](std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
        ByteSet set{};
        for (auto [lo, hi] : ranges)
            merge(set, range_set(lo, hi));
        return set;
    };
    if (name == "alnum")
        return of({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
    if (name == "alpha")
        return of({{'A', 'Z'}, {'a', 'z'}});
    if (name == "ascii")
        return of({{0, 0x7F}});
    if (name == "blank")
        return of({{'\t', '\t'}, {' ', ' '}});
    if (name == "cntrl")
        return of({{0, 0x1F}, {0x7F, 0x7F}});
    if (name == "digit")
        return of({{'0', '9'}});
    if (name == "graph")
        return of({{'!', '~'}});
    if (name == "lower")
        return of({{'a', 'z'}});
    if (name == "print")
        return of({{' ', '~'}});
    // The four runs are the printable ASCII characters left between and around the digits and the
    // two letter ranges.
    if (name == "punct")
        return of({{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
    if (name == "space")
        return of({{'\t', '\r'}, {' ', ' '}});
    if (name == "upper")
        return of({{'A', 'Z'}});
    if (name == "word")
        return of({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}});
    if (name == "xdigit")
        return of({{'0', '9'}, {'A', 'F'}, {'a', 'f'}});
    return std::nullopt;
}

int hex_value(char c)
{
    const std::optional<std::uint32_t> value = core::hex_digit_value(static_cast<unsigned char>(c));
    return value ? static_cast<int>(*value) : -1;
}

/// Recursive-descent parser; the first problem ends it (internal helpers return false and
/// keep the message, only `parse` builds the result).
class Parser {
public:
    explicit Parser(std::string_view pattern)
        : m_pattern(pattern)
    {
    }

    Result<Node> parse()
    {
        Node node;
        if (!parse_alternation(node, 0))
            return definition_failure(m_error);
        // parse_alternation consumes each '|' and stops otherwise just at ')' or the end, so
        // leftover input here begins with a ')' that no group opened.
        if (m_pos < m_pattern.size())
            return fail_result("unopened group");
        return node;
    }

private:
    Failure fail_result(std::string_view what)
    {
        fail(what);
        return definition_failure(m_error);
    }

    // Records the message with the current position and returns false so callers can return it
    // directly. Because m_pos goes into the text, several callers move it back to the offending
    // construct first. A non-empty m_error is also how parse_counts tells an error from "not a
    // count".
    bool fail(std::string_view what)
    {
        m_error = "regex parse error at byte " + std::to_string(m_pos) + ": " + std::string(what);
        return false;
    }

    bool at_end() const { return m_pos >= m_pattern.size(); }
    // Requires !at_end(); the position is not checked here.
    char peek() const { return m_pattern[m_pos]; }

    // Parses branches up to ')' or the end and leaves that character for the caller. `depth` is
    // the number of groups already open, 0 for the whole pattern.
    bool parse_alternation(Node& out, int depth)
    {
        // Flags set by a bare (?i) last until the enclosing group ends, so they are restored only
        // after the last branch. In "a(?i)b|c" the c is case-insensitive too.
        const Flags saved = m_flags;
        std::vector<Node> alternatives(1);
        if (!parse_concat(alternatives.back(), depth))
            return false;
        while (!at_end() && peek() == '|') {
            ++m_pos;
            alternatives.emplace_back();
            if (!parse_concat(alternatives.back(), depth))
                return false;
        }
        m_flags = saved;
        // A single branch replaces the node directly, so plain groups add no level to the tree and
        // do not count in node_depth.
        if (alternatives.size() == 1) {
            out = std::move(alternatives.front());
        } else {
            out.kind = Node::Kind::Alternate;
            out.children = std::move(alternatives);
        }
        return true;
    }

    bool parse_concat(Node& out, int depth)
    {
        out.kind = Node::Kind::Concat;
        while (!at_end() && peek() != '|' && peek() != ')') {
            Node atom;
            // Cleared by parse_group for a bare flag setting, which leaves nothing to repeat.
            bool repeatable = true;
            if (!parse_atom(atom, depth, repeatable))
                return false;
            if (!parse_repetition(atom, repeatable))
                return false;
            out.children.push_back(std::move(atom));
        }
        return true;
    }

    // Wraps `atom` in a Repeat node when an operator follows, and otherwise leaves it alone. Runs
    // right after each atom, so the operator binds to that atom only: in "ab*" just the b repeats.
    bool parse_repetition(Node& atom, bool repeatable)
    {
        if (at_end())
            return true;
        int min = 0;
        int max = 0;
        // Kept so that the error for an operator with nothing to repeat points at the operator
        // rather than past it.
        const std::size_t before = m_pos;
        switch (peek()) {
        case '*':
            max = unbounded;
            ++m_pos;
            break;
        case '+':
            min = 1;
            max = unbounded;
            ++m_pos;
            break;
        case '?':
            max = 1;
            ++m_pos;
            break;
        case '{': {
            const std::optional<std::pair<int, int>> counts = parse_counts();
            // An empty result has two meanings: with a message the count was invalid, without one
            // the brace is literal. In the second case the position is unchanged and the next
            // parse_atom reads '{' as an ordinary character.
            if (!m_error.empty())
                return false;
            if (!counts)
                return true;
            std::tie(min, max) = *counts;
            break;
        }
        default:
            return true;
        }
        if (!repeatable) {
            m_pos = before;
            return fail("repetition operator missing expression");
        }
        bool greedy = true;
        if (!at_end() && peek() == '?') {
            greedy = false;
            ++m_pos;
        }
        // Under the U flag the meaning is swapped: a* becomes lazy and a*? greedy.
        if (m_flags.swap_greed)
            greedy = !greedy;
        Node repeat;
        repeat.kind = Node::Kind::Repeat;
        repeat.min = min;
        repeat.max = max;
        repeat.greedy = greedy;
        repeat.children.push_back(std::move(atom));
        atom = std::move(repeat);
        if (!at_end()) {
            const std::size_t at = m_pos;
            // Looks ahead for a second operator, so a** and a{2}{3} are refused while a{2}{x goes
            // on with a literal brace. parse_counts moves the position on success, hence the reset
            // below. Nested repetition has to be written with a group, as in (a*)*.
            const bool again = peek() == '*' || peek() == '+' || peek() == '?' ||
                               (peek() == '{' && parse_counts());
            if (!m_error.empty())
                return false;
            m_pos = at;
            if (again)
                return fail("a repetition cannot be repeated");
        }
        return true;
    }

    /// "{n}", "{n,}" or "{n,m}" at the position; none (position unchanged) when the brace
    /// starts no such form, which then reads as a literal brace.
    std::optional<std::pair<int, int>> parse_counts()
    {
        const std::size_t start = m_pos;
        const auto number = [&]() -> std::optional<int> {
            // Stays at -1 until a digit is seen, which separates "no number" from 0.
            long value = -1;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                value = std::max(value, 0L) * 10 + (peek() - '0');
                // Capping keeps long digit runs from overflowing. The cap must stay above
                // repeat_limit, so that a capped value is still refused as too large.
                value = std::min(value, 100000L);
                ++m_pos;
            }
            return value < 0 ? std::nullopt : std::optional<int>(static_cast<int>(value));
        };
        ++m_pos;
        const std::optional<int> min = number();
        // Covers {n}, where both bounds are equal; a comma replaces it with the second number, or
        // with `unbounded` when none follows. So {3} gives 3 and 3, {3,} gives 3 and -1, {3,5}
        // gives 3 and 5.
        std::optional<int> max = min;
        if (min && !at_end() && peek() == ',') {
            ++m_pos;
            max = number();
            if (!max)
                max = unbounded;
        }
        // Forms such as "{,5}", "{x}" or "{3" are no counts: rewind and let the brace be read as
        // text.
        if (!min || at_end() || peek() != '}') {
            m_pos = start;
            return std::nullopt;
        }
        ++m_pos;
        if (*min > repeat_limit || *max > repeat_limit || (*max != unbounded && *max < *min)) {
            m_pos = start;
            fail("invalid repetition count");
            return std::nullopt;
        }
        return std::pair{*min, *max};
    }

    // Parses one unit that a repetition can apply to. The caller guarantees there is input and
    // that it is not '|' or ')'. A '{' or ']' met here falls through to a literal.
    bool parse_atom(Node& out, int depth, bool& repeatable)
    {
        const char c = peek();
        switch (c) {
        case '(':
            return parse_group(out, depth, repeatable);
        case '[':
            ++m_pos;
            out.kind = Node::Kind::Bytes;
            return parse_class(out.set);
        case '.':
            ++m_pos;
            out.kind = Node::Kind::Bytes;
            out.set = complement(ByteSet{});
            // Relies on the first word of the set holding bytes 0 to 63, so newline is bit 10 of
            // it. The dot stands for one byte: a two-byte UTF-8 character takes two dots.
            if (!m_flags.dot_all)
                out.set[0] &= ~(std::uint64_t{1} << '\n');
            return true;
        case '^':
        case '$':
            ++m_pos;
            out.kind = Node::Kind::Look;
            // Without the m flag '^' and '$' become the same assertions as \A and \z.
            out.look = c == '^' ? (m_flags.multi_line ? Look::StartLine : Look::StartText)
                                : (m_flags.multi_line ? Look::EndLine : Look::EndText);
            return true;
        case '*':
        case '+':
        case '?':
            return fail("repetition operator missing expression");
        case '\\':
            return parse_escape(out);
        default:
            return parse_literal(out);
        }
    }

    bool parse_literal(Node& out)
    {
        // A non-ASCII character matches its UTF-8 bytes in sequence.
        const auto lead = static_cast<unsigned char>(peek());
        // The lead byte gives the sequence length: 0xC3 starts 2 bytes, 0xE2 starts 3. A stray
        // continuation byte (0x80 to 0xBF) counts as a single byte, and the clamp below keeps a
        // cut-off sequence inside the pattern.
        std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, m_pattern.size() - m_pos);
        if (length == 1) {
            out.kind = Node::Kind::Bytes;
            out.set = literal_set(lead);
            ++m_pos;
            return true;
        }
        // The bytes form one Concat node, so a following repetition covers the whole character:
        // for C3 A9 followed by '*' the pair repeats, not just the last byte. No case folding is
        // applied to these bytes.
        out.kind = Node::Kind::Concat;
        for (std::size_t i = 0; i < length; ++i) {
            Node byte;
            byte.kind = Node::Kind::Bytes;
            byte_set_add(byte.set, static_cast<unsigned char>(m_pattern[m_pos++]));
            out.children.push_back(std::move(byte));
        }
        return true;
    }

    // Set for one literal byte under the current flags. Escapes come through here too, so (?i)\x41
    // matches both 'A' and 'a'.
    ByteSet literal_set(unsigned char b) const
    {
        ByteSet set{};
        byte_set_add(set, b);
        if (m_flags.case_insensitive)
            fold_case(set);
        return set;
    }

    // Handles plain, named and flagged groups as well as bare flag settings, starting at '('. The
    // group itself leaves no node behind, as nothing is captured.
    bool parse_group(Node& out, int depth, bool& repeatable)
    {
        // 64 nested groups are accepted and the 65th is refused, which bounds the recursion of the
        // parser. The check comes before moving on, so the error points at the '('.
        if (depth + 1 > RuleMatcher::nesting_limit)
            return fail("nesting deeper than 64");
        ++m_pos;
        if (!at_end() && peek() == '?') {
            ++m_pos;
            if (!at_end() && (peek() == 'P' || peek() == '<')) {
                if (peek() == 'P')
                    ++m_pos;
                const std::size_t close = m_pattern.find('>', m_pos);
                // Refuses a missing '<' after P, a missing '>' and an empty name. The name is
                // skipped, not stored.
                if (at_end() || peek() != '<' || close == std::string_view::npos ||
                    close == m_pos + 1)
                    return fail("invalid group name");
                m_pos = close + 1;
            } else {
                // Works on a copy, starting from the flags in force. A '-' switches off the
                // letters after it: (?i-s:x) sets i and clears s. With no letters, (?:x) keeps the
                // current flags.
                Flags flags = m_flags;
                bool negate = false;
                while (!at_end() && peek() != ':' && peek() != ')') {
                    switch (peek()) {
                    case '-':
                        negate = true;
                        break;
                    case 'i':
                        flags.case_insensitive = !negate;
                        break;
                    case 'm':
                        flags.multi_line = !negate;
                        break;
                    case 's':
                        flags.dot_all = !negate;
                        break;
                    case 'U':
                        flags.swap_greed = !negate;
                        break;
                    default:
                        return fail("unknown flag");
                    }
                    ++m_pos;
                }
                if (at_end())
                    return fail("unclosed group");
                if (peek() == ')') {
                    // Flags alone apply to the rest of the enclosing group.
                    ++m_pos;
                    m_flags = flags;
                    out.kind = Node::Kind::Empty;
                    repeatable = false;
                    return true;
                }
                ++m_pos;
                // parse_alternation restores the flags it was entered with, which are this group's
                // own, so the outer ones must be put back here.
                const Flags outer = m_flags;
                m_flags = flags;
                if (!parse_alternation(out, depth + 1))
                    return false;
                m_flags = outer;
                return close_group();
            }
        }
        if (!parse_alternation(out, depth + 1))
            return false;
        return close_group();
    }

    bool close_group()
    {
        if (at_end() || peek() != ')')
            return fail("unclosed group");
        ++m_pos;
        return true;
    }

    /// One escaped byte (\n, \xHH, \. ...) at the position after the backslash.
    std::optional<unsigned char> escaped_byte()
    {
        // On success the position is left on the last character of the escape, and the caller
        // steps over it. Callers must have checked that a character follows the backslash.
        const char c = peek();
        switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        case 'a':
            return '\a';
        case 'e':
            return 0x1B;
        case 'x':
            return hex_escape();
        default:
            break;
        }
        // Escaped ASCII punctuation, blanks and control characters stand for themselves. Other
        // letters and digits are refused, so \1 is an error rather than a literal '1'.
        if (static_cast<unsigned char>(c) < 0x80 && !is_ascii_alnum(c))
            return static_cast<unsigned char>(c);
        return std::nullopt;
    }

    // Reads \xHH or \x{H...} with the position on the 'x', and leaves it on the last digit or the
    // closing brace. For \x41 the digits 4 and 1 give 4 * 16 + 1 = 65.
    std::optional<unsigned char> hex_escape()
    {
        const std::size_t x = m_pos;
        if (x + 1 < m_pattern.size() && m_pattern[x + 1] == '{') {
            const std::size_t close = m_pattern.find('}', x + 2);
            if (close == std::string_view::npos || close == x + 2)
                return std::nullopt;
            int value = 0;
            for (std::size_t i = x + 2; i < close; ++i) {
                const int digit = hex_value(m_pattern[i]);
                // Testing after each digit keeps the value from overflowing however many digits
                // follow. \x{0041} passes with 65, while \x{100} fails when the value reaches 256.
                if (digit < 0 || (value = value * 16 + digit) > 0xFF)
                    return std::nullopt;
            }
            m_pos = close;
            return static_cast<unsigned char>(value);
        }
        if (x + 2 >= m_pattern.size())
            return std::nullopt;
        const int hi = hex_value(m_pattern[x + 1]);
        const int lo = hex_value(m_pattern[x + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        m_pos = x + 2;
        return static_cast<unsigned char>(hi * 16 + lo);
    }

    // Tries assertions first, then named sets, then single bytes. The letters of the first two
    // groups do not overlap.
    bool parse_escape(Node& out)
    {
        ++m_pos;
        if (at_end())
            return fail("incomplete escape");
        const char c = peek();
        const auto look = [&](Look kind) {
            ++m_pos;
            out.kind = Node::Kind::Look;
            out.look = kind;
            return true;
        };
        switch (c) {
        case 'b':
            return look(Look::WordBoundary);
        case 'B':
            return look(Look::NotWordBoundary);
        case 'A':
            return look(Look::StartText);
        case 'z':
            return look(Look::EndText);
        default:
            break;
        }
        if (const std::optional<ByteSet> set = named_set(c)) {
            ++m_pos;
            out.kind = Node::Kind::Bytes;
            out.set = *set;
            return true;
        }
        const std::optional<unsigned char> byte = escaped_byte();
        if (!byte)
            return fail("invalid escape");
        ++m_pos;
        out.kind = Node::Kind::Bytes;
        out.set = literal_set(*byte);
        return true;
    }

    /// A class item that is one byte, or a whole set (\d, [:alpha:]).
    struct ClassItem {
        std::optional<unsigned char> byte;
        ByteSet set{};
    };

    // Reads one item and advances past it. The caller guarantees that input is left. \b, \B, \A
    // and \z have no meaning here and fail as invalid escapes.
    bool parse_class_item(ClassItem& item)
    {
        const char c = peek();
        if (c == '[' && m_pos + 1 < m_pattern.size() && m_pattern[m_pos + 1] == ':') {
            const std::size_t close = m_pattern.find(":]", m_pos + 2);
            // Without a later ":]" the '[' is an ordinary member of the class.
            if (close != std::string_view::npos) {
                std::string_view name = m_pattern.substr(m_pos + 2, close - m_pos - 2);
                const bool negated = name.starts_with('^');
                if (negated)
                    name.remove_prefix(1);
                const std::optional<ByteSet> set = posix_set(name);
                if (!set)
                    return fail("unknown class name");
                item.set = negated ? complement(*set) : *set;
                m_pos = close + 2;
                return true;
            }
        }
        if (c == '\\') {
            ++m_pos;
            if (at_end())
                return fail("incomplete escape");
            if (const std::optional<ByteSet> set = named_set(peek())) {
                item.set = *set;
                ++m_pos;
                return true;
            }
            item.byte = escaped_byte();
            if (!item.byte)
                return fail("invalid escape");
            ++m_pos;
            return true;
        }
        // A class matches a single byte, so a multi-byte character cannot be a member; taking its
        // bytes one by one would match fragments of other characters.
        if (static_cast<unsigned char>(c) >= 0x80)
            return fail("non-ASCII character in a class (use \\x escapes for bytes)");
        item.byte = static_cast<unsigned char>(c);
        ++m_pos;
        return true;
    }

    // Entered just past the '['. Builds the set from single items and ranges up to the closing
    // ']'.
    bool parse_class(ByteSet& out)
    {
        const std::size_t open = m_pos - 1;
        bool negated = false;
        if (!at_end() && peek() == '^') {
            negated = true;
            ++m_pos;
        }
        ByteSet set{};
        bool first = true;
        while (true) {
            if (at_end()) {
                m_pos = open;
                return fail("unclosed character class");
            }
            // A ']' in first place, also after '^', is a member: "[]a]" matches ']' or 'a'.
            if (peek() == ']' && !first)
                break;
            first = false;
            ClassItem low;
            if (peek() == ']') {
                low.byte = ']';
                ++m_pos;
            } else if (!parse_class_item(low)) {
                return false;
            }
            // A '-' makes a range only after a single byte and when not directly before ']'. So in
            // "[a-]" and "[\d-z]" the dash is a literal member. The bound check also guarantees
            // that an item follows the dash.
            const bool range = low.byte && m_pos + 1 < m_pattern.size() && peek() == '-' &&
                               m_pattern[m_pos + 1] != ']';
            if (!range) {
                if (low.byte)
                    byte_set_add(set, *low.byte);
                else
                    merge(set, low.set);
                continue;
            }
            ++m_pos;
            ClassItem high;
            if (!parse_class_item(high))
                return false;
            if (!high.byte || *high.byte < *low.byte)
                return fail("invalid class range");
            merge(set, range_set(*low.byte, *high.byte));
        }
        ++m_pos;
        // Folding must precede negation: (?i)[^a] folds to {a, A} and then excludes both. The
        // other way round, the complement would hold 'A', and folding would bring 'a' back in.
        if (m_flags.case_insensitive)
            fold_case(set);
        out = negated ? complement(set) : set;
        return true;
    }

    std::string_view m_pattern;
    std::size_t m_pos = 0;
    Flags m_flags;
    std::string m_error;
};

// Depth of nested repetitions and alternations. It is checked besides the parser's group limit
// because one group level can add two levels here, as in (a|b)*.
int node_depth(const Node& node)
{
    int deepest = 0;
    for (const Node& child : node.children)
        deepest = std::max(deepest, node_depth(child));
    const bool counts = node.kind == Node::Kind::Repeat || node.kind == Node::Kind::Alternate;
    return deepest + (counts ? 1 : 0);
}

/// Builds the NFA backwards: each node is compiled knowing the state that follows it.
class Builder {
public:
    explicit Builder(Nfa& nfa)
        : m_nfa(nfa)
    {
    }

    // Once true, the indices returned by the other methods are placeholders and the NFA must be
    // discarded.
    bool too_big() const { return m_too_big; }

    // Appends a state and returns its index. The size test counts this state plus the sets stored
    // so far; past the limit nothing more is added and 0 is returned.
    std::uint32_t add(NfaState state)
    {
        const std::size_t size =
            (m_nfa.states.size() + 1) * sizeof(NfaState) + m_nfa.sets.size() * sizeof(ByteSet);
        if (size > RuleMatcher::automaton_limit)
            m_too_big = true;
        if (m_too_big)
            return 0;
        m_nfa.states.push_back(state);
        return static_cast<std::uint32_t>(m_nfa.states.size() - 1);
    }

    // Returns the index of an equal set if there is one, so x{1000} stores its set once and spends
    // its size budget on states.
    std::uint32_t add_set(const ByteSet& set)
    {
        const auto found = std::find(m_nfa.sets.begin(), m_nfa.sets.end(), set);
        if (found != m_nfa.sets.end())
            return static_cast<std::uint32_t>(found - m_nfa.sets.begin());
        m_nfa.sets.push_back(set);
        return static_cast<std::uint32_t>(m_nfa.sets.size() - 1);
    }

    // The order of the two targets carries priority: `next` is the preferred way, `other` the
    // fallback.
    std::uint32_t split(std::uint32_t preferred, std::uint32_t other)
    {
        return add({NfaState::Kind::Split, Look::StartText, preferred, other});
    }

    // Compiles `node` so that it continues at `next`, and returns the state to enter it by. A node
    // that matches empty text without an assertion may add no state and return `next` itself.
    std::uint32_t emit(const Node& node, std::uint32_t next)
    {
        if (m_too_big)
            return 0;
        switch (node.kind) {
        case Node::Kind::Empty:
            return next;
        case Node::Kind::Bytes:
            // The last field depends on the kind: a set index here, the second target for Split,
            // the pattern index for Match.
            return add({NfaState::Kind::Bytes, Look::StartText, next, add_set(node.set)});
        case Node::Kind::Look:
            return add({NfaState::Kind::Look, node.look, next, 0});
        case Node::Kind::Concat:
            // Goes from last to first because each part needs the entry of the part after it: for
            // "ab", b is built first and a points to it.
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                next = emit(*it, next);
            return next;
        case Node::Kind::Alternate: {
            std::vector<std::uint32_t> starts;
            for (const Node& child : node.children)
                starts.push_back(emit(child, next));
            std::uint32_t chain = starts.back();
            // Links the branches from the back so that earlier ones are preferred: a|b|c becomes
            // split(a, split(b, c)).
            for (std::size_t i = starts.size() - 1; i-- > 0;)
                chain = split(starts[i], chain);
            return chain;
        }
        case Node::Kind::Repeat:
            return emit_repeat(node, next);
        }
        return next;
    }

private:
    // Expands counts by compiling the body again for each copy. The optional or looping part is
    // built first, as it comes last in matching order, and the mandatory copies go in front. With
    // {0} nothing is emitted and `next` is returned.
    std::uint32_t emit_repeat(const Node& node, std::uint32_t next)
    {
        const Node& body = node.children.front();
        std::uint32_t tail = next;
        if (node.max == unbounded) {
            // The body must know the loop's index and the loop the body's entry, so the split is
            // added with empty targets and filled in afterwards. A body that matches empty text
            // leads back here without consuming a byte, so these cycles exist in the NFA.
            const std::uint32_t loop = split(0, 0);
            const std::uint32_t start = emit(body, loop);
            // After an overflow `loop` may be the placeholder 0, and writing through it would
            // damage an unrelated state.
            if (m_too_big)
                return 0;
            m_nfa.states[loop].next = node.greedy ? start : next;
            m_nfa.states[loop].other = node.greedy ? next : start;
            tail = loop;
        } else {
            // Optional copies nest, and each split can leave straight to `next`. For x{2,4} this
            // gives two optional copies with a split each, then the two mandatory ones below: four
            // byte states and two splits.
            for (int i = node.min; i < node.max && !m_too_big; ++i) {
                const std::uint32_t start = emit(body, tail);
                tail = node.greedy ? split(start, next) : split(next, start);
            }
        }
        for (int i = 0; i < node.min && !m_too_big; ++i)
            tail = emit(body, tail);
        return tail;
    }

    Nfa& m_nfa;
    bool m_too_big = false;
};

// Splits the 256 bytes into runs that the automaton cannot tell apart, so that a search can work
// per class instead of per byte. Must run after the last set has been added.
void compute_byte_classes(Nfa& nfa)
{
    std::array<bool, 256> boundary{};
    // Marks each byte whose membership differs from the byte before it. The set [a-c] marks 'a'
    // and 'd'.
    const auto mark = [&](auto&& member) {
        for (unsigned b = 1; b < 256; ++b) {
            if (member(static_cast<unsigned char>(b)) != member(static_cast<unsigned char>(b - 1)))
                boundary[b] = true;
        }
    };
    for (const ByteSet& set : nfa.sets)
        mark([&](unsigned char b) { return byte_set_has(set, b); });
    // Assertions look at word bytes and newlines without having a set in the table, so these
    // borders are marked separately. Otherwise a class could mix bytes that \b or a multi-line '$'
    // must distinguish.
    mark(is_word_byte);
    mark([](unsigned char b) { return b == '\n'; });
    std::size_t cls = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (b > 0 && boundary[b])
            ++cls;
        nfa.byte_class[b] = static_cast<std::uint8_t>(cls);
        // The first byte of each run serves as its representative. Numbers start at 0 and there
        // are at most 256 runs, so the highest, 255, still fits the 8-bit entry.
        if (b == 0 || boundary[b])
            nfa.class_byte[cls] = static_cast<unsigned char>(b);
    }
    nfa.class_count = cls + 1;
}

} // namespace

Result<std::unique_ptr<Nfa>> compile_nfa(std::span<const std::string> patterns,
                                         MatchSemantics semantics)
{
    auto nfa = std::make_unique<Nfa>();
    nfa->semantics = semantics;
    nfa->patterns = patterns.size();
    std::vector<Node> trees;
    // All patterns are parsed and checked before any state is built, so a syntax error in a later
    // pattern is reported ahead of the size limit.
    for (const std::string& pattern : patterns) {
        QUORV_TRY(Node tree, Parser(pattern).parse());
        if (node_depth(tree) > RuleMatcher::nesting_limit)
            return definition_failure("regex parse error: nesting deeper than 64");
        trees.push_back(std::move(tree));
    }
    Builder builder(*nfa);
    std::vector<std::uint32_t> starts;
    for (std::size_t i = 0; i < trees.size(); ++i) {
        // The match state comes first since building runs backwards. It carries the pattern's
        // index in the list, which tells a search which pattern matched.
        const std::uint32_t match =
            builder.add({NfaState::Kind::Match, Look::StartText, 0, static_cast<std::uint32_t>(i)});
        starts.push_back(builder.emit(trees[i], match));
    }
    // Without patterns the automaton is a lone Epsilon state and contains no Match state.
    std::uint32_t start = starts.empty() ? builder.add({NfaState::Kind::Epsilon}) : starts.back();
    // Same backward linking as for alternation: the first listed pattern is the preferred way of
    // the outermost split.
    for (std::size_t i = starts.empty() ? 0 : starts.size() - 1; i-- > 0;)
        start = builder.split(starts[i], start);
    // Must come before `start` is used, as an overflow leaves it a placeholder.
    if (builder.too_big())
        return definition_failure("compiled automaton exceeds the size limit of 65536 bytes");
    nfa->start = start;
    compute_byte_classes(*nfa);
    return nfa;
}

} // namespace quorv::syntax::detail
