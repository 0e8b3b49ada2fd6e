/*
 * Turns Makefile lines into sorted token ranges and feeds whole batches through that analysis.
 * MakeLineSink uses the engine's spans just to learn where lines end and which style opens them;
 * the ranges it writes come from make_analyse_line. Within a line, LineAnalyser settles a mode
 * from the leading words, scans for comments, references and the first operator, and then colours
 * the names and patterns left between the ranges already found. Lines must be analysed in order,
 * because MakeState hands the define depth and the mode of a continued line on to the next one.
 */
#include "quorv-syntax/cache/make_lines.h"

#include "quorv-syntax/cache/token_writer.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quorv::syntax {

namespace {

// Matched whole by open_reference(), and only when a blank follows: `$(info x)` is a call, while
// `$(info)` is read as a variable name.
constexpr std::array<std::string_view, 36> make_functions{
    "subst",    "patsubst", "strip",    "findstring", "filter",    "filter-out",
    "sort",     "word",     "wordlist", "firstword",  "lastword",  "dir",
    "notdir",   "suffix",   "basename", "addsuffix",  "addprefix", "join",
    "wildcard", "realpath", "abspath",  "info",       "error",     "warning",
    "shell",    "foreach",  "if",       "or",         "and",       "call",
    "eval",     "value",    "file",     "guile",      "origin",    "flavor"};

// The numeric order matters: run() lets only values up to rule_mode continue over a trailing
// backslash, so these three must stay the lowest.
constexpr std::uint8_t recipe_mode = 0;
constexpr std::uint8_t define_body_mode = 1;
constexpr std::uint8_t rule_mode = 2;
constexpr std::uint8_t conditional_mode = 3;
constexpr std::uint8_t path_mode = 4;
constexpr std::uint8_t export_mode = 5;
constexpr std::uint8_t define_mode = 6;
// Must equal the default of MakeState::carried_mode, which means that nothing is carried.
constexpr std::uint8_t no_mode = 255;

bool is_space(char c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

std::uint32_t skip_blanks(std::string_view t, std::uint32_t p)
{
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t'))
        ++p;
    return p;
}

std::uint32_t word_end(std::string_view t, std::uint32_t p)
{
    while (p < t.size() && !is_space(t[p]))
        ++p;
    return p;
}

bool one_of(std::string_view w, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

struct Operator {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t mode = no_mode;
};

// An open bracket on the stack of reference(). `bracket` marks a plain bracket among call
// arguments, which must be matched but gets no token; `call` marks a function. With neither set,
// the contents are a variable name.
struct Reference {
    char close = ')';
    bool call = false;
    bool bracket = false;
};

// Serves a single line. Directive words and operators collect in m_keywords, everything else in
// m_out; both count as taken when gaps are filled, and run() merges them at the end.
class LineAnalyser {
public:
    LineAnalyser(MakeState& state, std::string_view t, std::vector<MakeRange>& out)
        : m_state(state)
        , m_t(t)
        , m_out(out)
    {
    }

    void run(std::uint8_t first_style);

private:
    std::uint32_t n() const { return static_cast<std::uint32_t>(m_t.size()); }
    void add(std::uint32_t s, std::uint32_t e, TokenKind k) { m_out.push_back({s, e, k}); }
    void keyword(std::uint32_t s, std::uint32_t e, TokenKind k) { m_keywords.push_back({s, e, k}); }
    std::uint32_t directives(std::uint32_t p, std::uint8_t& mode);
    std::uint32_t reference(std::uint32_t i);
    std::uint32_t open_reference(std::uint32_t i, std::vector<Reference>& stack);
    void fill_gap(std::uint32_t s, std::uint32_t e, TokenKind k);
    void fill_words(std::uint32_t s, std::uint32_t e, bool rule);
    void fill_first_word(std::uint32_t s, std::uint32_t e);
    void fill_bytes(std::uint32_t s, std::uint32_t e, std::string_view bytes, TokenKind k);

    MakeState& m_state;
    std::string_view m_t;
    std::vector<MakeRange>& m_out;
    std::vector<MakeRange> m_keywords;
};

// Marks leading directive words as keywords and sets `mode`. Returns the position after the last
// directive, or the start of the first word that is none, so that the caller can colour it as a
// name. In `export X = 1` the loop marks `export` and stops at `X` with no_mode.
std::uint32_t LineAnalyser::directives(std::uint32_t p, std::uint8_t& mode)
{
    while (true) {
        const std::uint32_t ws = skip_blanks(m_t, p);
        const std::uint32_t we = word_end(m_t, ws);
        const std::string_view w = m_t.substr(ws, we - ws);
        std::uint32_t q = we;
        while (q < n() && is_space(m_t[q]))
            ++q;
        const std::string_view look = m_t.substr(q);
        // A word followed by an operator is a name even when it spells a directive: `include = x`
        // assigns a variable. Coming before the define body test, this also keeps assignments
        // inside a body coloured.
        if (w.empty() || look.starts_with(':') || look.starts_with('=') || look.starts_with("+=") ||
            look.starts_with("?=") || look.starts_with("!=")) {
            mode = no_mode;
            return ws;
        }
        // Nested `define` and `endef` must still be seen inside a body, or the depth would go
        // wrong.
        if (m_state.define_depth > 0 &&
            !one_of(w, {"endef", "define", "export", "private", "override"})) {
            mode = define_body_mode;
            return ws;
        }
        if (w == "else") {
            keyword(ws, we, TokenKind::Keyword);
            const std::string_view next = look.substr(0, word_end(look, 0));
            if (one_of(next, {"ifeq", "ifneq", "ifdef", "ifndef"})) {
                p = we;
                continue;
            }
            mode = conditional_mode;
        } else if (one_of(w, {"ifeq", "ifneq", "ifdef", "ifndef", "endif"})) {
            keyword(ws, we, TokenKind::Keyword);
            mode = conditional_mode;
        } else if (one_of(w, {"vpath", "include", "-include", "sinclude"})) {
            keyword(ws, we, TokenKind::Keyword);
            mode = path_mode;
        } else if (one_of(w, {"unexport", "undefine"})) {
            keyword(ws, we, TokenKind::Keyword);
            mode = export_mode;
        } else if (w == "define") {
            keyword(ws, we, TokenKind::Keyword);
            ++m_state.define_depth;
            mode = define_mode;
        } else if (w == "endef") {
            keyword(ws, we, TokenKind::Keyword);
            // A stray `endef` leaves the depth at zero; the unsigned counter would otherwise wrap
            // and turn later lines into body text.
            m_state.define_depth = m_state.define_depth > 0 ? m_state.define_depth - 1 : 0;
            mode = define_body_mode;
        } else if (w == "export") {
            keyword(ws, we, TokenKind::Keyword);
            // Before an assignment or a `define`, `export` is a mere prefix and the rest is read
            // afresh. Otherwise variable names follow.
            if (!look.empty() &&
                (look.find('=') != std::string_view::npos || look.starts_with("define "))) {
                p = we;
                continue;
            }
            mode = export_mode;
        } else if (w == "private" || w == "override") {
            keyword(ws, we, TokenKind::Keyword);
            p = we;
            continue;
        } else {
            mode = no_mode;
            return ws;
        }
        return we;
    }
}

// Marks the two opening bytes, pushes the reference and returns where its contents go on. The
// caller must have checked that a bracket follows the `$`. For `$(subst a,b,c)` that is the blank
// after `subst`, for `$(SRC)` the `S`.
std::uint32_t LineAnalyser::open_reference(std::uint32_t i, std::vector<Reference>& stack)
{
    add(i, i + 2, TokenKind::Interpolation);
    Reference ref;
    ref.close = m_t[i + 1] == '(' ? ')' : '}';
    std::uint32_t j = i + 2;
    while (j < n() && ((m_t[j] >= 'a' && m_t[j] <= 'z') || m_t[j] == '-'))
        ++j;
    const std::string_view name = m_t.substr(i + 2, j - i - 2);
    if (!name.empty() && j < n() && is_space(m_t[j]) &&
        std::find(make_functions.begin(), make_functions.end(), name) != make_functions.end()) {
        add(i + 2, j, TokenKind::Function);
        ref.call = true;
        stack.push_back(ref);
        return j;
    }
    stack.push_back(ref);
    return i + 2;
}

// Consumes the reference whose `$` is at `i` and returns the index behind it. The stack keeps an
// inner closing bracket from ending the outer reference; an unclosed one runs to the end of the
// line.
std::uint32_t LineAnalyser::reference(std::uint32_t i)
{
    if (i + 1 >= n())
        return i + 1;
    // `$$` is taken as a pair as well, so its second `$` cannot open a reference.
    if (m_t[i + 1] != '(' && m_t[i + 1] != '{') {
        add(i, i + 2, TokenKind::Variable);
        return i + 2;
    }
    std::vector<Reference> stack;
    std::uint32_t j = open_reference(i, stack);
    while (!stack.empty() && j < n()) {
        const char c = m_t[j];
        const Reference top = stack.back();
        if (c == '$') {
            if (j + 1 >= n())
                j = n();
            else if (m_t[j + 1] == '(' || m_t[j + 1] == '{')
                j = open_reference(j, stack);
            else {
                add(j, j + 2, TokenKind::Variable);
                j += 2;
            }
            continue;
        }
        // Plain brackets are pushed too, so in `$(call f,(a),b)` the `)` after `a` closes just the
        // inner pair.
        if (top.call || top.bracket) {
            if (c == top.close) {
                if (!top.bracket)
                    add(j, j + 1, TokenKind::Interpolation);
                stack.pop_back();
            } else if (c == '%' || c == '*') {
                add(j, j + 1, TokenKind::Builtin);
            } else if (c == ',') {
                add(j, j + 1, TokenKind::Separator);
            } else if (c == '(' || c == '{') {
                stack.push_back({c == '(' ? ')' : '}', false, true});
            }
            ++j;
        } else if (c == top.close) {
            add(j, j + 1, TokenKind::Interpolation);
            stack.pop_back();
            ++j;
        } else {
            // A name stops at a nested reference, so `$(A$(B)C)` gives `A` and `C` as separate
            // ranges.
            std::uint32_t k = j;
            while (k < n() && m_t[k] != '$' && m_t[k] != top.close)
                ++k;
            add(j, k, TokenKind::Variable);
            j = k;
        }
    }
    return j;
}

// Adds `k` over the parts of [s, e) that no range covers yet, which keeps the ranges from
// overlapping. With `$(X)` taken at 3 to 7 in `foo$(X)bar`, filling 0 to 10 adds 0 to 3 and 7 to
// 10.
void LineAnalyser::fill_gap(std::uint32_t s, std::uint32_t e, TokenKind k)
{
    // A copy, because add() appends to m_out during the loop.
    std::vector<MakeRange> taken = m_out;
    taken.insert(taken.end(), m_keywords.begin(), m_keywords.end());
    std::sort(taken.begin(), taken.end(),
              [](const MakeRange& a, const MakeRange& b) { return a.start < b.start; });
    std::uint32_t p = s;
    for (const MakeRange& r : taken) {
        if (r.end <= p)
            continue;
        if (r.start >= e)
            break;
        if (r.start > p)
            add(p, r.start, k);
        p = std::max(p, r.end);
    }
    if (p < e)
        add(p, e, k);
}

// For a rule, words are split at `%`: `%.o` becomes a Builtin `%` and a Function `.o`. Otherwise
// whole words become variables.
void LineAnalyser::fill_words(std::uint32_t s, std::uint32_t e, bool rule)
{
    std::uint32_t p = s;
    while (p < e) {
        while (p < e && is_space(m_t[p]))
            ++p;
        std::uint32_t q = p;
        while (q < e && !is_space(m_t[q]))
            ++q;
        if (!rule) {
            fill_gap(p, q, TokenKind::Variable);
        } else {
            std::uint32_t piece = p;
            for (std::uint32_t i = p; i < q; ++i) {
                if (m_t[i] != '%')
                    continue;
                fill_gap(piece, i, TokenKind::Function);
                fill_gap(i, i + 1, TokenKind::Builtin);
                piece = i + 1;
            }
            fill_gap(piece, q, TokenKind::Function);
        }
        p = q;
    }
}

void LineAnalyser::fill_first_word(std::uint32_t s, std::uint32_t e)
{
    std::uint32_t p = s;
    while (p < e && is_space(m_t[p]))
        ++p;
    std::uint32_t q = p;
    while (q < e && !is_space(m_t[q]))
        ++q;
    fill_gap(p, q, TokenKind::Variable);
}

// Goes through fill_gap() so that bytes inside references keep the token they have.
void LineAnalyser::fill_bytes(std::uint32_t s, std::uint32_t e, std::string_view bytes, TokenKind k)
{
    for (std::uint32_t i = s; i < e; ++i) {
        if (bytes.find(m_t[i]) != std::string_view::npos)
            fill_gap(i, i + 1, k);
    }
}

void LineAnalyser::run(std::uint8_t first_style)
{
    const auto f = static_cast<std::uint32_t>(std::min(m_t.find_first_not_of(' '), m_t.size()));
    // A line continued from the one above belongs to that line's mode, so it is analysed even when
    // its style is 7.
    if (first_style == 7 && m_state.carried_mode == no_mode) {
        if (f < n())
            add(f, n(), TokenKind::Comment);
        return;
    }
    std::uint8_t mode = m_state.carried_mode;
    // Cleared at once, so the mode goes on only if this line ends in a backslash too.
    m_state.carried_mode = no_mode;
    std::uint32_t scan = 0;
    if (mode == no_mode) {
        // Outside define bodies a leading tab means a recipe. The prefix characters after it form
        // one keyword: `\t@-rm` gives the range 1 to 3.
        if (!m_t.empty() && m_state.define_depth == 0 && m_t[0] == '\t') {
            mode = recipe_mode;
            std::uint32_t count = 0;
            while (1 + count < n() &&
                   std::string_view("@-+").find(m_t[1 + count]) != std::string_view::npos)
                ++count;
            if (count > 0)
                keyword(1, 1 + count, TokenKind::Keyword);
            scan = 1 + count;
        } else {
            scan = directives(f, mode);
        }
    }

    std::uint32_t end = n();
    bool cut = false;
    std::optional<Operator> op;
    for (std::uint32_t i = scan; i < n();) {
        const char c = m_t[i];
        if (c == '#' && mode != recipe_mode) {
            add(i, n(), TokenKind::Comment);
            end = i;
            cut = true;
            break;
        }
        if (c == '\\' && mode != recipe_mode && i + 1 < n() &&
            (m_t[i + 1] == '\\' || m_t[i + 1] == '#')) {
            i += 2;
            continue;
        }
        // Jumping over the reference hides a `:`, `=` or `#` inside it from the other tests.
        if (c == '$') {
            i = reference(i);
            continue;
        }
        // Only the first operator counts, and longer spellings are tried first, or `::=` would be
        // read as a `::` rule.
        if ((c == ':' || c == '=') && (mode == define_mode || mode == no_mode) && !op) {
            const std::string_view here = m_t.substr(i);
            if (here.starts_with(":::=")) {
                op = Operator{i, 4, define_body_mode};
            } else if (here.starts_with("::=")) {
                op = Operator{i, 3, define_body_mode};
            } else if (here.starts_with(":=")) {
                op = Operator{i, 2, define_body_mode};
            } else if (c == '=') {
                // The scan meets `=` after its prefix byte, so the operator starts one back: in `A
                // += b` the `=` is at 3 and the operator covers 2 to 4.
                const bool compound =
                    i > 0 && std::string_view("!+?").find(m_t[i - 1]) != std::string_view::npos;
                op = compound ? Operator{i - 1, 2, define_body_mode}
                              : Operator{i, 1, define_body_mode};
            } else {
                const std::uint32_t length = here.starts_with("::") ? 2 : 1;
                if (mode == no_mode)
                    op = Operator{i, length, rule_mode};
                i += length;
                continue;
            }
            i = op->start + op->length;
            continue;
        }
        ++i;
    }

    std::uint32_t after = scan;
    bool skip_mode_rules = false;
    if (op) {
        if (mode == no_mode)
            mode = op->mode;
        keyword(op->start, op->start + op->length, TokenKind::Separator);
        if (mode == define_mode) {
            fill_first_word(scan, op->start);
            skip_mode_rules = true;
        } else {
            fill_words(scan, op->start, op->mode == rule_mode);
            // Assigned values stay plain, whereas prerequisites still get their pattern bytes
            // below.
            skip_mode_rules = op->mode != rule_mode;
        }
        after = op->start + op->length;
    }
    if (!skip_mode_rules && after < end) {
        switch (mode) {
        case rule_mode:
            fill_bytes(after, end, "%*", TokenKind::Builtin);
            break;
        case conditional_mode:
            fill_bytes(after, end, ",", TokenKind::Separator);
            break;
        case path_mode:
            fill_bytes(after, end, "%", TokenKind::Builtin);
            break;
        case export_mode:
            fill_words(after, end, false);
            break;
        case define_mode:
            fill_first_word(after, end);
            break;
        default:
            break;
        }
    }
    if (!m_t.empty() && !cut && mode <= rule_mode && m_t.back() == '\\') {
        const bool covered = std::any_of(m_out.begin(), m_out.end(),
                                         [&](const MakeRange& r) { return r.end >= n(); }) ||
                             std::any_of(m_keywords.begin(), m_keywords.end(),
                                         [&](const MakeRange& r) { return r.end >= n(); });
        // The last byte may already belong to a reference such as `$\`; the mode is carried either
        // way.
        if (!covered)
            keyword(n() - 1, n(), TokenKind::Escape);
        m_state.carried_mode = mode;
    }
    m_out.insert(m_out.end(), m_keywords.begin(), m_keywords.end());
    std::sort(m_out.begin(), m_out.end(),
              [](const MakeRange& a, const MakeRange& b) { return a.start < b.start; });
}

} // namespace

void make_analyse_line(MakeState& state, std::string_view line, std::uint8_t first_style,
                       std::vector<MakeRange>& out)
{
    // Must be empty before the analysis, since fill_gap() treats the ranges in `out` as taken.
    out.clear();
    LineAnalyser(state, line, out).run(first_style);
}

// Works on its own copy of the state, which the caller reads back through state(). The writer is
// held by reference and must outlive the sink.
MakeLineSink::MakeLineSink(TokenWriter& writer, const MakeState& state)
    : m_writer(writer)
    , m_state(state)
{
}

bool MakeLineSink::complete_line()
{
    const std::string_view text = m_writer.text;
    std::size_t nl = text.find('\n', m_line_start);
    if (nl == std::string_view::npos)
        nl = text.size();
    make_analyse_line(m_state, text.substr(m_line_start, nl - m_line_start), m_first_style,
                      m_ranges);
    m_first_style = 255;
    for (const MakeRange& r : m_ranges) {
        const std::uint8_t flags = r.kind == TokenKind::Interpolation ? 0 : token_literal;
        if (!m_writer.write(m_line_start + r.start, m_line_start + r.end, r.kind, flags))
            return false;
    }
    // Without a further newline this becomes text.size() + 1, which ends the loops in span() and
    // finish(). After a final newline it is text.size(), so an empty last line is still handled.
    m_line_start = static_cast<std::uint32_t>(std::min(nl + 1, text.size() + 1));
    return true;
}

std::uint64_t MakeLineSink::last_line_start() const
{
    return m_writer.lines[m_writer.line_end - 1].start - m_writer.base;
}

// A line is analysed once a span reaches beyond its newline; a span ending exactly there leaves it
// open. One span over several lines completes the earlier ones in turn.
bool MakeLineSink::span(std::uint32_t s, std::uint32_t e, std::uint8_t style)
{
    const std::string_view text = m_writer.text;
    while (m_line_start <= last_line_start()) {
        std::size_t nl = text.find('\n', m_line_start);
        const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
        const std::size_t first = std::min(text.find_first_not_of(' ', m_line_start), line_end);
        if (s == first && m_first_style == 255)
            m_first_style = style;
        if (nl == std::string_view::npos || e <= nl)
            return true;
        if (!complete_line())
            return false;
    }
    return true;
}

// Must follow the last span, or a line whose newline no span crossed would get no tokens.
bool MakeLineSink::finish()
{
    while (m_line_start <= last_line_start()) {
        if (!complete_line())
            return false;
    }
    return true;
}

} // namespace quorv::syntax
