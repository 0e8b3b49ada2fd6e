#include "welk-hl/tools/asm/assembler.h"

#include "welk-hl/bytecode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <set>

namespace welk::hl::assembler {

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

struct Line {
    std::size_t number = 0;
    std::vector<Token> tokens;
};

/// A defect with its place; the first one ends the assembly.
struct Error {
    std::string text;
};

std::string where(const std::string& path, std::size_t line)
{
    return fmt::format("{}:{}", path, line);
}

std::optional<std::vector<Line>> split_lines(const SourceFile& file, std::string& error)
{
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t i = 0;
    const std::string& t = file.text;
    Line pending;
    while (i <= t.size()) {
        const std::size_t eol = std::min(t.find('\n', i), t.size());
        ++number;
        Line line;
        line.number = number;
        std::size_t k = i;
        bool continued = false;
        while (k < eol) {
            const char c = t[k];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++k;
                continue;
            }
            if (c == '#')
                break;
            if (c == '\\' && (k + 1 == eol || t.find_first_not_of(" \t\r", k + 1) >= eol)) {
                continued = true;
                break;
            }
            Token token;
            if (c == '"') {
                token.quoted = true;
                ++k;
                bool closed = false;
                while (k < eol) {
                    char d = t[k++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d == '\\' && k < eol) {
                        const char e = t[k++];
                        switch (e) {
                        case 'n':
                            d = '\n';
                            break;
                        case 't':
                            d = '\t';
                            break;
                        case 'r':
                            d = '\r';
                            break;
                        case '0':
                            d = '\0';
                            break;
                        case 'x': {
                            unsigned value = 0;
                            if (k + 2 > eol ||
                                std::from_chars(t.data() + k, t.data() + k + 2, value, 16).ptr !=
                                    t.data() + k + 2) {
                                error = fmt::format("{}: bad \\x escape", where(file.path, number));
                                return std::nullopt;
                            }
                            d = static_cast<char>(value);
                            k += 2;
                            break;
                        }
                        default:
                            d = e;
                        }
                    }
                    token.text.push_back(d);
                }
                if (!closed) {
                    error = fmt::format("{}: unterminated string", where(file.path, number));
                    return std::nullopt;
                }
            } else {
                while (k < eol && t[k] != ' ' && t[k] != '\t' && t[k] != '\r')
                    token.text.push_back(t[k++]);
            }
            line.tokens.push_back(std::move(token));
        }
        if (pending.tokens.empty())
            pending.number = line.number;
        for (Token& token : line.tokens)
            pending.tokens.push_back(std::move(token));
        if (!continued) {
            if (!pending.tokens.empty())
                lines.push_back(std::move(pending));
            pending = Line{};
        }
        i = eol + 1;
    }
    if (!pending.tokens.empty())
        lines.push_back(std::move(pending));
    return lines;
}

const std::map<std::string, std::uint8_t, std::less<>> style_names = {
    {"none", 0},      {"keyword", 1},   {"type", 2},         {"constant", 3}, {"number", 4},
    {"string", 5},    {"escape", 6},    {"comment", 7},      {"call", 8},     {"variable", 9},
    {"property", 10}, {"operator", 11}, {"punctuation", 12}, {"heading", 13}, {"success", 14},
    {"deleted", 15},  {"failure", 16}};

/// The assembly of one family pool, shared by the files of that family.
struct PoolBuilder {
    AssembledPool pool;

    std::uint8_t string_index(const std::string& s, std::string& error)
    {
        auto found = std::find(pool.strings.begin(), pool.strings.end(), s);
        if (found != pool.strings.end())
            return static_cast<std::uint8_t>(found - pool.strings.begin());
        if (pool.strings.size() >= 256) {
            error = "the family has more than 256 strings";
            return 0;
        }
        pool.strings.push_back(s);
        return static_cast<std::uint8_t>(pool.strings.size() - 1);
    }
    std::uint8_t class_index(const std::string& ranges, std::string& error)
    {
        auto found = std::find(pool.class_ranges.begin(), pool.class_ranges.end(), ranges);
        if (found != pool.class_ranges.end())
            return static_cast<std::uint8_t>(found - pool.class_ranges.begin());
        if (pool.class_ranges.size() >= 255) {
            error = "the family has more than 255 classes";
            return 0;
        }
        pool.class_ranges.push_back(ranges);
        return static_cast<std::uint8_t>(pool.class_ranges.size() - 1);
    }
};

/// Assembles one grammar file.
class FileAssembler {
public:
    FileAssembler(const SourceFile& file, std::vector<Line> lines, PoolBuilder& pool)
        : m_file(file)
        , m_lines(std::move(lines))
        , m_pool(pool)
    {
    }

    std::optional<AssembledRecord> run(std::string& error);

private:
    using Tokens = std::span<const Token>;

    [[nodiscard]] bool fail(std::size_t line, std::string_view what)
    {
        if (m_error.empty())
            m_error = fmt::format("{}: {}", where(m_file.path, line), what);
        return false;
    }
    bool failed() const { return !m_error.empty(); }
    void check_pool(std::size_t line)
    {
        if (!m_pool_error.empty()) {
            (void)fail(line, m_pool_error);
            m_pool_error.clear();
        }
    }

    std::optional<std::uint8_t> number(std::size_t line, const Token& token, unsigned max);
    std::optional<std::uint8_t> style(std::size_t line, const Token& token);
    std::optional<std::uint8_t> byte_value(std::size_t line, const Token& token);
    bool byte_set(std::size_t line, Tokens tokens, std::array<bool, 256>& set);
    std::optional<std::string> ranges_of(const std::array<bool, 256>& set) const;
    std::optional<std::uint8_t> class_ref(std::size_t line, const Token& token);
    std::optional<std::uint8_t> state_ref(std::size_t line, const Token& token);
    std::optional<std::uint8_t> rule_ref(std::size_t line, const Token& token);
    std::optional<std::uint8_t> group_ref(std::size_t line, const Token& token);
    std::optional<std::uint16_t> pattern_ref(std::size_t line, const Token& token);
    std::uint8_t string_ref(std::size_t line, const std::string& text);
    /// Parses an action from tokens[i..]; advances i.
    std::optional<std::vector<std::uint8_t>> action(std::size_t line, Tokens tokens,
                                                    std::size_t& i);

    bool collect_names();
    bool assemble_patterns();
    bool pattern(std::size_t first, std::size_t last, const std::string& name);
    bool rules();
    bool rule(const Line& line, bool shared);
    bool states();
    bool state(std::size_t first, std::size_t last);

    const SourceFile& m_file;
    std::vector<Line> m_lines;
    PoolBuilder& m_pool;
    std::string m_error;
    std::string m_pool_error;
    AssembledRecord m_record;
    std::string m_family;

    std::map<std::string, std::uint8_t, std::less<>> m_classes;
    std::map<std::string, std::uint8_t, std::less<>> m_groups;
    std::map<std::string, std::uint8_t, std::less<>> m_states;
    std::map<std::string, std::uint8_t, std::less<>> m_rules;
    std::map<std::string, std::uint16_t, std::less<>> m_patterns;
    std::map<std::string, std::uint8_t, std::less<>> m_embeds;
    std::vector<std::pair<std::size_t, std::size_t>> m_state_blocks;
    std::vector<std::pair<std::size_t, std::string>> m_pattern_blocks;
    std::vector<std::size_t> m_rule_lines;
    std::vector<std::vector<std::uint8_t>> m_rule_bytes;
    std::vector<std::array<std::uint8_t, 256>> m_state_tables;
};

std::optional<std::uint8_t> FileAssembler::number(std::size_t line, const Token& token,
                                                  unsigned max)
{
    unsigned value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    int base = 10;
    if (token.text.size() > 2 && token.text[0] == '0' &&
        (token.text[1] == 'x' || token.text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value, base);
    if (token.quoted || ec != std::errc() || ptr != end || value > max) {
        (void)fail(line, fmt::format("expected a number up to {}, found \"{}\"", max, token.text));
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint8_t> FileAssembler::style(std::size_t line, const Token& token)
{
    if (auto found = style_names.find(token.text); found != style_names.end() && !token.quoted)
        return found->second;
    return number(line, token, 16);
}

std::optional<std::uint8_t> FileAssembler::byte_value(std::size_t line, const Token& token)
{
    if (token.quoted) {
        if (token.text.size() != 1) {
            (void)fail(line, fmt::format("expected one byte, found \"{}\"", token.text));
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(token.text[0]);
    }
    if (token.text.size() == 1)
        return static_cast<std::uint8_t>(token.text[0]);
    static const std::map<std::string, std::uint8_t, std::less<>> named = {
        {"nl", '\n'}, {"tab", '\t'}, {"cr", '\r'}, {"space", ' '}, {"hash", '#'}, {"quote", '"'}};
    if (auto found = named.find(token.text); found != named.end())
        return found->second;
    return number(line, token, 255);
}

bool FileAssembler::byte_set(std::size_t line, Tokens tokens, std::array<bool, 256>& set)
{
    for (const Token& token : tokens) {
        if (token.quoted) {
            for (char c : token.text)
                set[static_cast<std::uint8_t>(c)] = true;
            continue;
        }
        if (token.text == "all") {
            set.fill(true);
            continue;
        }
        if (auto found = m_classes.find(token.text); found != m_classes.end()) {
            const std::string& ranges = m_pool.pool.class_ranges[found->second];
            for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
                for (unsigned b = static_cast<std::uint8_t>(ranges[i]);
                     b <= static_cast<std::uint8_t>(ranges[i + 1]); ++b)
                    set[b] = true;
            continue;
        }
        const std::size_t dash = token.text.find('-', 1);
        if (dash != std::string::npos && dash + 1 < token.text.size()) {
            const auto low = byte_value(line, Token{token.text.substr(0, dash), false});
            const auto high = byte_value(line, Token{token.text.substr(dash + 1), false});
            if (!low || !high)
                return false;
            if (*high < *low)
                return fail(line, fmt::format("empty range {}", token.text));
            for (unsigned b = *low; b <= *high; ++b)
                set[b] = true;
            continue;
        }
        const auto value = byte_value(line, token);
        if (!value)
            return false;
        set[*value] = true;
    }
    return true;
}

std::optional<std::string> FileAssembler::ranges_of(const std::array<bool, 256>& set) const
{
    std::string ranges;
    for (unsigned b = 0; b < 256;) {
        if (!set[b]) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && set[e + 1])
            ++e;
        ranges.push_back(static_cast<char>(b));
        ranges.push_back(static_cast<char>(e));
        b = e + 1;
    }
    return ranges;
}

std::optional<std::uint8_t> FileAssembler::class_ref(std::size_t line, const Token& token)
{
    if (auto found = m_classes.find(token.text); found != m_classes.end() && !token.quoted)
        return found->second;
    (void)fail(line, fmt::format("unknown class \"{}\"", token.text));
    return std::nullopt;
}

std::optional<std::uint8_t> FileAssembler::state_ref(std::size_t line, const Token& token)
{
    if (auto found = m_states.find(token.text); found != m_states.end() && !token.quoted)
        return found->second;
    (void)fail(line, fmt::format("unknown state \"{}\"", token.text));
    return std::nullopt;
}

std::optional<std::uint8_t> FileAssembler::rule_ref(std::size_t line, const Token& token)
{
    if (auto found = m_rules.find(token.text); found != m_rules.end() && !token.quoted)
        return found->second;
    (void)fail(line, fmt::format("unknown rule \"{}\"", token.text));
    return std::nullopt;
}

std::optional<std::uint8_t> FileAssembler::group_ref(std::size_t line, const Token& token)
{
    if (auto found = m_groups.find(token.text); found != m_groups.end() && !token.quoted)
        return found->second;
    (void)fail(line, fmt::format("unknown keyword list \"{}\"", token.text));
    return std::nullopt;
}

std::optional<std::uint16_t> FileAssembler::pattern_ref(std::size_t line, const Token& token)
{
    if (auto found = m_patterns.find(token.text); found != m_patterns.end() && !token.quoted)
        return found->second;
    (void)fail(line, fmt::format("unknown pattern \"{}\"", token.text));
    return std::nullopt;
}

std::uint8_t FileAssembler::string_ref(std::size_t line, const std::string& text)
{
    const std::uint8_t index = m_pool.string_index(text, m_pool_error);
    check_pool(line);
    return index;
}

std::optional<std::vector<std::uint8_t>> FileAssembler::action(std::size_t line, Tokens t,
                                                               std::size_t& i)
{
    if (i >= t.size()) {
        (void)fail(line, "an action is missing after \"->\"");
        return std::nullopt;
    }
    const std::string& kind = t[i++].text;
    const auto target = [&]() -> std::optional<std::uint8_t> {
        if (i >= t.size()) {
            (void)fail(line, fmt::format("\"{}\" needs a state", kind));
            return std::nullopt;
        }
        return state_ref(line, t[i++]);
    };
    if (kind == "none")
        return std::vector<std::uint8_t>{action_kind::none};
    if (kind == "leave-pop")
        return std::vector<std::uint8_t>{action_kind::leave_pop};
    if (kind == "goto" || kind == "reset" || kind == "leave") {
        const auto s = target();
        if (!s)
            return std::nullopt;
        const std::uint8_t k = kind == "goto"    ? action_kind::go
                               : kind == "reset" ? action_kind::reset
                                                 : action_kind::leave_goto;
        return std::vector<std::uint8_t>{k, *s};
    }
    if (kind == "pop") {
        std::uint8_t s = 0;
        if (i < t.size() && m_states.contains(t[i].text))
            s = m_states.find(t[i++].text)->second;
        return std::vector<std::uint8_t>{action_kind::pop, s};
    }
    if (kind == "push") {
        const auto s = target();
        if (!s)
            return std::nullopt;
        if (i + 1 < t.size() && t[i].text == "return") {
            ++i;
            const auto r = state_ref(line, t[i++]);
            if (!r)
                return std::nullopt;
            return std::vector<std::uint8_t>{action_kind::push_explicit, *s, *r};
        }
        return std::vector<std::uint8_t>{action_kind::push, *s};
    }
    (void)fail(line, fmt::format("unknown action \"{}\"", kind));
    return std::nullopt;
}

bool FileAssembler::collect_names()
{
    std::uint8_t states = 0;
    for (std::size_t n = 0; n < m_lines.size(); ++n) {
        const Line& line = m_lines[n];
        const std::string& head = line.tokens[0].text;
        if (head == "state" || head == "pattern" || head == "keywords") {
            if (line.tokens.size() < 2)
                return fail(line.number, fmt::format("\"{}\" needs a name", head));
            std::size_t last = n + 1;
            while (last < m_lines.size() && m_lines[last].tokens[0].text != "end")
                ++last;
            if (last == m_lines.size())
                return fail(line.number, fmt::format("\"{}\" without \"end\"", head));
            const std::string& name = line.tokens[1].text;
            if (head == "state") {
                if (states == 255)
                    return fail(line.number, "more than 255 states");
                if (!m_states.emplace(name, states++).second)
                    return fail(line.number, fmt::format("state \"{}\" defined twice", name));
                m_state_blocks.emplace_back(n, last);
            } else if (head == "pattern") {
                if (m_patterns.contains(name))
                    return fail(line.number, fmt::format("pattern \"{}\" defined twice", name));
                m_patterns.emplace(name, 0);
                m_pattern_blocks.emplace_back(n, name);
            } else {
                if (m_groups.size() >= 255)
                    return fail(line.number, "more than 255 keyword lists");
                if (m_groups.contains(name))
                    return fail(line.number,
                                fmt::format("keyword list \"{}\" defined twice", name));
                AssembledKeywordGroup group;
                for (std::size_t k = 2; k < line.tokens.size(); ++k) {
                    if (line.tokens[k].text != "nocase")
                        return fail(line.number,
                                    fmt::format("unknown option \"{}\"", line.tokens[k].text));
                    group.case_insensitive = true;
                }
                for (std::size_t k = n + 1; k < last; ++k) {
                    const Line& entry = m_lines[k];
                    std::string words;
                    const std::string& first = entry.tokens[0].text;
                    if (first.empty() || first.back() != ':')
                        return fail(entry.number, "a keyword line starts with \"STYLE:\"");
                    const auto s =
                        style(entry.number, Token{first.substr(0, first.size() - 1), false});
                    if (!s)
                        return false;
                    for (std::size_t w = 1; w < entry.tokens.size(); ++w) {
                        if (!words.empty())
                            words.push_back(' ');
                        words += entry.tokens[w].text;
                    }
                    group.entries.push_back({*s, std::move(words)});
                }
                m_groups.emplace(name, static_cast<std::uint8_t>(m_record.keyword_groups.size()));
                m_record.keyword_groups.push_back(std::move(group));
            }
            n = last;
            continue;
        }
        if (head == "rule" || head == "shared") {
            const std::size_t at = head == "shared" ? 2 : 1;
            if (head == "shared" && (line.tokens.size() < 2 || line.tokens[1].text != "rule"))
                return fail(line.number, "\"shared\" is followed by \"rule\"");
            if (line.tokens.size() < at + 2)
                return fail(line.number, "a rule needs a name and a kind");
            const std::string& name = line.tokens[at].text;
            if (m_rules.size() >= 255)
                return fail(line.number, "more than 255 rules");
            if (!m_rules.emplace(name, static_cast<std::uint8_t>(m_rules.size())).second)
                return fail(line.number, fmt::format("rule \"{}\" defined twice", name));
            m_rule_lines.push_back(n);
            continue;
        }
        if (head == "class") {
            if (line.tokens.size() < 3)
                return fail(line.number, "a class needs a name and bytes");
            std::array<bool, 256> set{};
            if (!byte_set(line.number, Tokens(line.tokens).subspan(2), set))
                return false;
            const std::uint8_t index = m_pool.class_index(*ranges_of(set), m_pool_error);
            check_pool(line.number);
            if (!m_classes.emplace(line.tokens[1].text, index).second)
                return fail(line.number,
                            fmt::format("class \"{}\" defined twice", line.tokens[1].text));
            continue;
        }
        if (head == "language" || head == "family" || head == "initial") {
            if (line.tokens.size() != 2)
                return fail(line.number, fmt::format("\"{}\" takes one name", head));
            if (head == "language")
                m_record.name = line.tokens[1].text;
            else if (head == "family")
                m_family = line.tokens[1].text;
            continue;
        }
        if (head == "aliases") {
            for (std::size_t k = 1; k < line.tokens.size(); ++k)
                m_record.aliases.push_back(line.tokens[k].text);
            continue;
        }
        if (head == "embeds") {
            for (std::size_t k = 1; k < line.tokens.size(); ++k) {
                m_embeds.emplace(line.tokens[k].text,
                                 static_cast<std::uint8_t>(m_record.embeds.size()));
                m_record.embeds.push_back(line.tokens[k].text);
            }
            continue;
        }
        return fail(line.number, fmt::format("unknown directive \"{}\"", head));
    }
    if (m_record.name.empty())
        return fail(1, "the file names no language");
    if (m_states.empty())
        return fail(1, "the grammar has no state");
    return true;
}

bool FileAssembler::assemble_patterns()
{
    // Pattern names get their offsets first, so that patterns may name each other in any order.
    std::vector<std::uint8_t>& code = m_pool.pool.patterns;
    if (code.empty())
        code.push_back(0xFF); // offset 0 is "no pattern": it never matches
    for (const auto& [first, name] : m_pattern_blocks) {
        std::size_t last = first + 1;
        while (m_lines[last].tokens[0].text != "end")
            ++last;
        if (!pattern(first, last, name))
            return false;
    }
    return true;
}

bool FileAssembler::pattern(std::size_t first, std::size_t last, const std::string& name)
{
    std::vector<std::uint8_t>& code = m_pool.pool.patterns;
    if (code.size() > 65535)
        return fail(m_lines[first].number, "the family's patterns pass 64 KiB");
    m_patterns[name] = static_cast<std::uint16_t>(code.size());
    std::map<std::string, std::uint16_t, std::less<>> labels;
    struct Fixup {
        std::size_t at;
        std::string label;
        std::size_t line;
    };
    std::vector<Fixup> fixups;
    for (std::size_t n = first + 1; n < last; ++n) {
        const Line& line = m_lines[n];
        Tokens t = line.tokens;
        std::string op = t[0].text;
        if (op.size() > 1 && op.back() == ':') {
            labels[op.substr(0, op.size() - 1)] = static_cast<std::uint16_t>(code.size());
            t = t.subspan(1);
            if (t.empty())
                continue;
            op = t[0].text;
        }
        std::size_t i = 1;
        const auto need = [&](std::size_t count) {
            if (t.size() < i + count)
                return fail(line.number, fmt::format("\"{}\" needs {} more operand(s)", op,
                                                     i + count - t.size()));
            return true;
        };
        const auto u8 = [&](std::uint8_t v) {
            code.push_back(v);
        };
        const auto num = [&](unsigned max) -> bool {
            if (!need(1))
                return false;
            const auto v = number(line.number, t[i++], max);
            if (v)
                u8(*v);
            return v.has_value();
        };
        const auto mark = [&] {
            return num(15);
        };
        const auto cls = [&]() -> bool {
            if (!need(1))
                return false;
            const auto c = class_ref(line.number, t[i++]);
            if (c)
                u8(*c);
            return c.has_value();
        };
        const auto str = [&]() -> bool {
            if (!need(1))
                return false;
            u8(string_ref(line.number, t[i++].text));
            return !failed();
        };
        const auto target = [&]() -> bool {
            if (!need(1))
                return false;
            const Token& label = t[i++];
            if (auto p = m_patterns.find(label.text); p != m_patterns.end() && p->first != name) {
                u8(static_cast<std::uint8_t>(p->second));
                u8(static_cast<std::uint8_t>(p->second >> 8));
                if (p->second == 0)
                    fixups.push_back({code.size() - 2, "@" + label.text, line.number});
                return true;
            }
            fixups.push_back({code.size(), label.text, line.number});
            u8(0);
            u8(0);
            return true;
        };
        const auto byte = [&]() -> bool {
            if (!need(1))
                return false;
            const auto b = byte_value(line.number, t[i++]);
            if (b)
                u8(*b);
            return b.has_value();
        };
        const auto flag_words =
            [&](std::initializer_list<std::pair<const char*, std::uint8_t>> known) {
                std::uint8_t flags = 0;
                while (i < t.size()) {
                    const auto found = std::find_if(known.begin(), known.end(), [&](const auto& k) {
                        return t[i].text == k.first;
                    });
                    if (found == known.end())
                        break;
                    flags |= found->second;
                    ++i;
                }
                return flags;
            };
        bool ok = true;
        if (op == "match") {
            u8(pat_op::match);
        } else if (op == "lit" || op == "lit-nocase") {
            u8(op == "lit" ? pat_op::literal : pat_op::literal_folded);
            ok = str();
        } else if (op == "class") {
            u8(pat_op::cls);
            ok = cls();
        } else if (op == "repeat") {
            u8(pat_op::class_repeat);
            ok = cls() && num(255) && num(255);
        } else if (op == "any") {
            u8(pat_op::any);
        } else if (op == "assert") {
            u8(pat_op::assert_at);
            static const std::map<std::string, std::uint8_t, std::less<>> kinds = {
                {"end", 0}, {"eol", 1}, {"start", 2}, {"blank", 3}};
            ok = need(1);
            if (ok) {
                const auto k = kinds.find(t[i].text);
                ok = k != kinds.end() || fail(line.number, "assert takes end, eol, start or blank");
                if (ok)
                    u8(k->second);
                ++i;
            }
        } else if (op == "split" || op == "commit" || op == "jump") {
            u8(op == "split" ? pat_op::split : op == "commit" ? pat_op::commit : pat_op::jump);
            ok = target();
        } else if (op == "look" || op == "not") {
            u8(pat_op::look);
            u8(op == "not" ? 1 : 0);
            ok = target();
        } else if (op == "mark") {
            u8(pat_op::mark);
            ok = mark();
        } else if (op == "capture") {
            u8(pat_op::capture);
            ok = mark() && mark() && need(1);
            if (ok) {
                const auto s = style(line.number, t[i++]);
                ok = s.has_value();
                if (ok) {
                    u8(*s);
                    u8(flag_words({{"trim", 1}}));
                }
            }
        } else if (op == "keyword") {
            u8(pat_op::capture_keyword);
            ok = mark() && mark() && mark() && mark() && need(2);
            if (ok) {
                const auto g = group_ref(line.number, t[i++]);
                const auto s = g ? style(line.number, t[i++]) : std::nullopt;
                ok = g && s;
                if (ok) {
                    u8(*g);
                    u8(*s);
                    u8(flag_words({{"trim", 1}, {"required", 2}}));
                }
            }
        } else if (op == "embed") {
            u8(pat_op::embed);
            ok = mark() && mark() && need(1);
            if (ok) {
                const std::string kind = t[i++].text;
                if (kind == "hook") {
                    ok = need(2);
                    if (ok) {
                        const auto e = m_embeds.find(t[i].text);
                        ok = e != m_embeds.end() ||
                             fail(line.number,
                                  fmt::format("\"{}\" is not in \"embeds\"", t[i].text));
                        if (ok) {
                            ++i;
                            const auto s = style(line.number, t[i++]);
                            ok = s.has_value();
                            if (ok) {
                                u8(0);
                                u8(e->second);
                                u8(*s);
                            }
                        }
                    }
                } else if (kind == "name") {
                    u8(1);
                    ok = str();
                    u8(0);
                } else if (kind == "named") {
                    u8(2);
                    ok = mark() && mark();
                } else if (kind == "mode") {
                    ok = need(2);
                    if (ok) {
                        const auto s = state_ref(line.number, t[i++]);
                        const auto st = s ? style(line.number, t[i++]) : std::nullopt;
                        ok = s && st;
                        if (ok) {
                            u8(3);
                            u8(*s);
                            u8(*st);
                        }
                    }
                } else {
                    ok = fail(line.number, "embed takes hook, name, named or mode");
                }
            }
        } else if (op == "balanced") {
            u8(pat_op::balanced);
            ok = byte() && byte();
            if (ok) {
                std::uint8_t flags = 0;
                std::optional<std::uint8_t> stop;
                std::optional<std::uint8_t> skip_class;
                std::optional<std::uint16_t> skip;
                while (ok && i < t.size() &&
                       (t[i].text == "strict" || t[i].text == "stop" || t[i].text == "skip")) {
                    const std::string word = t[i++].text;
                    if (word == "strict") {
                        flags |= 1;
                    } else if (word == "stop") {
                        flags |= 2;
                        ok = need(1) && (stop = class_ref(line.number, t[i++])).has_value();
                    } else {
                        flags |= 4;
                        ok = need(2) && (skip_class = class_ref(line.number, t[i++])).has_value() &&
                             (skip = pattern_ref(line.number, t[i++])).has_value();
                    }
                }
                if (ok) {
                    u8(flags);
                    if (stop)
                        u8(*stop);
                    if (skip) {
                        u8(*skip_class);
                        u8(static_cast<std::uint8_t>(*skip));
                        u8(static_cast<std::uint8_t>(*skip >> 8));
                    }
                    ok = mark() && mark();
                }
            }
        } else if (op == "find") {
            u8(pat_op::find_literal);
            ok = str();
            if (ok) {
                std::uint8_t flags = 0;
                std::optional<std::uint8_t> follow;
                while (ok && i < t.size() &&
                       (t[i].text == "nocase" || t[i].text == "past" || t[i].text == "follow")) {
                    const std::string word = t[i++].text;
                    if (word == "nocase")
                        flags |= 1;
                    else if (word == "past")
                        flags |= 4;
                    else {
                        flags |= 2;
                        ok = need(1) && (follow = class_ref(line.number, t[i++])).has_value();
                    }
                }
                if (ok) {
                    u8(flags);
                    if (follow)
                        u8(*follow);
                    ok = mark();
                }
            }
        } else if (op == "fence") {
            u8(pat_op::fence);
            ok = mark() && mark() && num(255) && mark() && mark();
        } else if (op == "closer") {
            u8(pat_op::closing_delimiter);
            ok = mark() && mark() && str() && byte();
            if (ok) {
                u8(flag_words({{"line", 1}}));
                ok = mark() && mark();
            }
        } else if (op == "heredoc") {
            u8(pat_op::heredoc_end);
            ok = mark() && mark();
            if (ok) {
                u8(flag_words({{"spaces", 1}, {"tabs", 2}, {"prefix", 4}}));
                ok = mark() && mark();
            }
        } else if (op == "indented") {
            u8(pat_op::indented_block);
            ok = mark() && num(255) && num(255) && byte() && mark() && mark();
        } else if (op == "limit") {
            u8(pat_op::limit);
            ok = need(1);
            if (ok) {
                unsigned v = 0;
                const std::string& s = t[i++].text;
                ok = std::from_chars(s.data(), s.data() + s.size(), v).ptr == s.data() + s.size() &&
                     v < 65536;
                ok = ok || fail(line.number, "limit takes a number below 65536");
                u8(static_cast<std::uint8_t>(v));
                u8(static_cast<std::uint8_t>(v >> 8));
            }
        } else if (op == "number") {
            u8(pat_op::number);
        } else if (op == "escape") {
            u8(pat_op::escape);
            u8(flag_words({{"x", 1}, {"u", 2}, {"U", 4}, {"braced", 8}, {"octal", 16}}));
        } else {
            ok = fail(line.number, fmt::format("unknown pattern instruction \"{}\"", op));
        }
        if (!ok || failed())
            return false;
        if (i != t.size())
            return fail(line.number, fmt::format("unexpected \"{}\"", t[i].text));
    }
    for (const Fixup& f : fixups) {
        std::uint16_t target = 0;
        if (f.label.starts_with('@')) {
            target = m_patterns[f.label.substr(1)];
        } else if (auto l = labels.find(f.label); l != labels.end()) {
            target = l->second;
        } else if (auto p = m_patterns.find(f.label); p != m_patterns.end()) {
            target = p->second;
        } else {
            return fail(f.line, fmt::format("unknown label or pattern \"{}\"", f.label));
        }
        code[f.at] = static_cast<std::uint8_t>(target);
        code[f.at + 1] = static_cast<std::uint8_t>(target >> 8);
    }
    if (code.size() > 65536)
        return fail(m_lines[first].number, "the family's patterns pass 64 KiB");
    return true;
}

bool FileAssembler::rules()
{
    for (std::size_t n : m_rule_lines) {
        const Line& line = m_lines[n];
        if (!rule(line, line.tokens[0].text == "shared"))
            return false;
    }
    return true;
}

bool FileAssembler::rule(const Line& line, bool shared)
{
    Tokens t = line.tokens;
    t = t.subspan(shared ? 2 : 1);
    const std::string kind = t[1].text;
    std::size_t i = 2;
    std::vector<std::uint8_t> body;
    std::uint8_t head_flags = 0;
    std::optional<std::uint8_t> head_class;
    std::optional<std::vector<std::uint8_t>> rule_action;
    const std::size_t ln = line.number;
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
            ok = need(1) && (head_class = class_ref(ln, t[i++])).has_value();
            return true;
        }
        if (word == "->") {
            ++i;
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
        if (!ok || failed())
            return false;
        if (literals.empty() || literals.size() > 255)
            return fail(ln, "a literal rule lists 1 to 255 quoted literals");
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
                ok = need(2) && (s = style(ln, t[i++])).has_value();
                if (ok) {
                    const auto a = action(ln, t, i);
                    ok = a.has_value();
                    if (ok) {
                        alt.push_back(*s);
                        alt.insert(alt.end(), a->begin(), a->end());
                        flags |= 32;
                    }
                }
            } else if (word == "check") {
                ++i;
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
                const auto p = s ? pattern_ref(ln, t[i++]) : std::nullopt;
                if (!s || !p)
                    return false;
                std::uint8_t check_flags = phase->second;
                std::uint8_t except = none_index;
                std::uint8_t check_class = none_index;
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
            while (i < t.size() && t[i].quoted)
                openers.push_back(string_ref(ln, t[i++].text));
            if (openers.empty() || openers.size() > 255)
                return fail(ln, "a line comment lists 1 to 255 quoted openers");
            body = {0, static_cast<std::uint8_t>(openers.size())};
            body.insert(body.end(), openers.begin(), openers.end());
        } else if (form == "block") {
            if (!need(2) || !t[i].quoted || !t[i + 1].quoted)
                return fail(ln, "a block comment names its quoted open and close strings");
            const std::uint8_t open = string_ref(ln, t[i++].text);
            const std::uint8_t close = string_ref(ln, t[i++].text);
            std::uint8_t flags = 1;
            if (i < t.size() && t[i].text == "nested") {
                flags |= 2;
                ++i;
            }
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
        body = {static_cast<std::uint8_t>(*p), static_cast<std::uint8_t>(*p >> 8)};
        while (ok && i < t.size())
            if (!head_option(ok))
                return unexpected();
    } else {
        return fail(ln, fmt::format("unknown rule kind \"{}\"", kind));
    }
    if (!ok || failed())
        return false;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> head{op, head_flags};
    if (head_class)
        head.push_back(*head_class);
    if (shared) {
        head.insert(head.end(), body.begin(), body.end());
        std::vector<std::uint8_t>& pool = m_pool.pool.shared_rules;
        auto found = std::search(pool.begin(), pool.end(), head.begin(), head.end());
        const std::size_t offset = static_cast<std::size_t>(found - pool.begin());
        if (found == pool.end())
            pool.insert(pool.end(), head.begin(), head.end());
        if (offset > 65535)
            return fail(ln, "the family's shared rules pass 64 KiB");
        out = {rule_action ? rule_op::shared_with_action : rule_op::shared,
               static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)};
        if (rule_action)
            out.insert(out.end(), rule_action->begin(), rule_action->end());
    } else {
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

bool FileAssembler::states()
{
    for (const auto& [first, last] : m_state_blocks)
        if (!state(first, last))
            return false;
    return true;
}

bool FileAssembler::state(std::size_t first, std::size_t last)
{
    std::vector<std::uint8_t>& out = m_record.bytecode;
    m_record.origins.emplace_back(out.size(), where(m_file.path, m_lines[first].number));
    std::uint8_t flags = 0;
    std::optional<std::uint8_t> default_style;
    std::optional<std::vector<std::uint8_t>> eol;
    std::optional<std::vector<std::uint8_t>> fallback;
    std::optional<std::uint8_t> word_rule;
    std::vector<std::uint8_t> strings;
    std::optional<std::vector<std::uint8_t>> number_action;
    std::vector<std::uint8_t> number_suffix;
    bool number = false;
    std::optional<std::uint8_t> pair_class;
    std::optional<std::uint8_t> base;
    std::array<std::uint8_t, 256> dispatch_table;
    dispatch_table.fill(dispatch::text);
    std::vector<std::vector<std::uint8_t>> groups;
    std::vector<std::vector<std::uint8_t>> style_actions;
    std::map<std::uint8_t, std::uint8_t> pairs;
    struct Entry {
        std::uint8_t byte;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Entry> entries;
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
                    return done();
                }
            }
        } else if (word == "pair-class") {
            if (!need(1) || !(pair_class = class_ref(ln, t[i++])) || !done())
                return false;
        } else if (word == "from") {
            if (!need(1) || !(base = state_ref(ln, t[i++])) || !done())
                return false;
            if (*base >= m_state_tables.size())
                return fail(ln, "\"from\" names a state that does not come earlier");
            // The table of the earlier state is rebuilt by the decoder; keep the assembler's
            // view in step with it.
            dispatch_table = m_state_tables[*base];
        } else if (word == "on") {
            static const std::set<std::string, std::less<>> actions = {
                "skip",  "blank",   "text",    "eol",   "word", "word-full", "pair", "number",
                "leave", "string0", "string1", "entry", "run",  "byte",      "rule", "try"};
            std::size_t k = 1;
            while (k < t.size() && (t[k].quoted || !actions.contains(t[k].text)))
                ++k;
            if (k == 1 || k == t.size())
                return fail(ln, "\"on\" names bytes and then what they do");
            std::array<bool, 256> set{};
            if (!byte_set(ln, t.subspan(1, k - 1), set))
                return false;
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
                if (g > 255 - dispatch::group_first)
                    return fail(ln, "more than 96 groups in one state");
                code = static_cast<std::uint8_t>(dispatch::group_first + g);
            } else if (what == "pair") {
                const auto rules = rule_list();
                if (!rules)
                    return false;
                const std::size_t g = group_of(*rules);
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
                    sa.resize(1);
                    sa.insert(sa.end(), a->begin(), a->end());
                }
                auto found = std::find(style_actions.begin(), style_actions.end(), sa);
                if (found == style_actions.end()) {
                    if (style_actions.size() == 16)
                        return fail(ln, "more than 16 single-byte styles in one state");
                    style_actions.push_back(sa);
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
                for (unsigned b = 0; b < 256; ++b) {
                    if (!set[b])
                        continue;
                    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(b), next, g, *s2};
                    bytes.insert(bytes.end(), a.begin(), a.end());
                    std::erase_if(entries, [&](const Entry& e) { return e.byte == b; });
                    entries.push_back({static_cast<std::uint8_t>(b), std::move(bytes)});
                }
                code = dispatch::byte_entry;
            }
            if (failed() || !done())
                return false;
            for (unsigned b = 0; b < 256; ++b)
                if (set[b])
                    dispatch_table[b] = *code;
        } else {
            return fail(ln, fmt::format("unknown state setting \"{}\"", word));
        }
    }
    const std::size_t ln = m_lines[first].number;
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
    out.push_back(flags);
    if (default_style)
        out.push_back(*default_style);
    if (eol)
        out.insert(out.end(), eol->begin(), eol->end());
    if (fallback)
        out.insert(out.end(), fallback->begin(), fallback->end());
    if (word_rule)
        out.push_back(*word_rule);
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
            changed += dispatch_table[b] != m_state_tables[*base][b];
    }
    if (base && changed <= 255) {
        out.insert(out.end(), {0, *base, static_cast<std::uint8_t>(changed)});
        for (unsigned b = 0; b < 256; ++b)
            if (dispatch_table[b] != m_state_tables[*base][b])
                out.insert(out.end(), {static_cast<std::uint8_t>(b), dispatch_table[b]});
    } else {
        for (unsigned b = 0; b < 256;) {
            unsigned e = b;
            while (e + 1 < 256 && e + 1 - b < 255 && dispatch_table[e + 1] == dispatch_table[b])
                ++e;
            out.insert(out.end(), {static_cast<std::uint8_t>(e - b + 1), dispatch_table[b]});
            b = e + 1;
        }
    }
    m_state_tables.push_back(dispatch_table);
    return true;
}

std::optional<AssembledRecord> FileAssembler::run(std::string& error)
{
    const bool ok = collect_names() && assemble_patterns() && rules() && [&] {
        m_record.bytecode = {static_cast<std::uint8_t>(m_rule_bytes.size()),
                             static_cast<std::uint8_t>(m_states.size())};
        for (std::size_t r = 0; r < m_rule_bytes.size(); ++r) {
            m_record.origins.emplace_back(m_record.bytecode.size(),
                                          where(m_file.path, m_lines[m_rule_lines[r]].number));
            m_record.bytecode.insert(m_record.bytecode.end(), m_rule_bytes[r].begin(),
                                     m_rule_bytes[r].end());
        }
        return true;
    }() && states();
    if (!ok) {
        error = m_error;
        return std::nullopt;
    }
    for (const Line& line : m_lines) {
        if (line.tokens[0].text == "initial") {
            const auto s = state_ref(line.number, line.tokens[1]);
            if (!s) {
                error = m_error;
                return std::nullopt;
            }
            m_record.initial_state = *s;
        }
    }
    return std::move(m_record);
}

} // namespace

quorv::Result<Assembly> assemble(std::span<const SourceFile> sources)
{
    Assembly assembly;
    std::vector<PoolBuilder> pools;
    for (const SourceFile& file : sources) {
        std::string error;
        auto lines = split_lines(file, error);
        if (!lines)
            return quorv::Failure::text(error);
        std::string family = "default";
        for (const Line& line : *lines)
            if (line.tokens[0].text == "family" && line.tokens.size() == 2)
                family = line.tokens[1].text;
        auto pool = std::find_if(pools.begin(), pools.end(),
                                 [&](const PoolBuilder& p) { return p.pool.family == family; });
        if (pool == pools.end()) {
            pools.push_back({});
            pools.back().pool.family = family;
            pool = pools.end() - 1;
        }
        FileAssembler file_assembler(file, std::move(*lines), *pool);
        auto record = file_assembler.run(error);
        if (!record)
            return quorv::Failure::text(error);
        record->pool = static_cast<std::size_t>(pool - pools.begin());
        for (const AssembledRecord& other : assembly.records)
            if (other.name == record->name)
                return quorv::Failure::text(
                    fmt::format("{}:1: language \"{}\" defined twice", file.path, record->name));
        assembly.records.push_back(std::move(*record));
    }
    for (const AssembledRecord& record : assembly.records)
        for (const std::string& embed : record.embeds)
            if (std::none_of(assembly.records.begin(), assembly.records.end(),
                             [&](const AssembledRecord& r) { return r.name == embed; }))
                return quorv::Failure::text(fmt::format(
                    "language \"{}\" embeds \"{}\", which no grammar defines", record.name, embed));
    for (PoolBuilder& pool : pools)
        assembly.pools.push_back(std::move(pool.pool));
    return assembly;
}

} // namespace welk::hl::assembler
