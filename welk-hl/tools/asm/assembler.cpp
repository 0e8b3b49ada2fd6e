/*
 * Turns grammar sources into bytecode records and the pools they refer to. assemble() takes one
 * file at a time: split_lines() makes lines of tokens, the family picks or creates a pool, and a
 * FileAssembler does the rest in run(). There collect_names() goes first and numbers the states,
 * rules and keyword lists, so that rules and states may use names defined further down; patterns,
 * rules and states follow in that order. Helpers such as style(), action() and byte_set() resolve
 * tokens for those steps. The first error ends the work and is returned as text.
 */
#include "welk-hl/tools/asm/assembler.h"

#include "welk-hl/bytecode.h"
#include "welk-hl/tools/asm/file_assembler.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace welk::hl::assembler {

namespace detail {

std::string where(const std::string& path, std::size_t line)
{
    return fmt::format("{}:{}", path, line);
}

// Joins physical lines where a backslash continues them and drops comments and blank lines. A
// returned line has at least one token, and the rest of the assembler reads tokens[0] without a
// test because of that. On failure error is set and no lines are returned.
std::optional<std::vector<Line>> split_lines(const SourceFile& file, std::string& error)
{
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t i = 0;
    const std::string& t = file.text;
    Line pending;
    // The <= lets the part after the last newline go through the loop too, even when it is empty.
    // i then becomes t.size() + 1, which ends the loop.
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
            // A # starts a comment only where a token could start: a#b is a single word, and
            // between quotes # is an ordinary character.
            if (c == '#')
                break;
            // The backslash has to stand where a token could start, with nothing but blanks after
            // it; at the end of a bare word it is part of that word. The search stops at the
            // newline or gives npos, and both are >= eol.
            if (c == '\\' && (k + 1 == eol || t.find_first_not_of(" \t\r", k + 1) >= eol)) {
                continued = true;
                break;
            }
            Token token;
            if (c == '"') {
                // Later steps use this mark to tell quoted text from words of the language, so
                // "all" in quotes means three characters. An empty quoted string is kept as a
                // token too.
                token.quoted = true;
                ++k;
                bool closed = false;
                while (k < eol) {
                    char d = t[k++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    // A backslash as the last character of the line has nothing to escape. It is
                    // kept as it is, and the string then fails as unterminated.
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
                            // Both digits have to be there: from_chars() stops early at anything
                            // that is not hex, and the pointer test notices it. \x41 gives A,
                            // while \x4g is refused. The length is tested first so that the range
                            // stays inside the line.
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
                        // Covers the escaped quote and backslash; a character without a case above
                        // stands for itself.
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
                // A bare word runs to the next blank, so a quote inside it belongs to the word:
                // a"b is one token.
                while (k < eol && t[k] != ' ' && t[k] != '\t' && t[k] != '\r')
                    token.text.push_back(t[k++]);
            }
            line.tokens.push_back(std::move(token));
        }
        // A joined line is reported under the number of the physical line that holds its first
        // token.
        if (pending.tokens.empty())
            pending.number = line.number;
        for (Token& token : line.tokens)
            pending.tokens.push_back(std::move(token));
        // A blank or comment line is not continued, so after a continuation it ends the joined
        // line.
        if (!continued) {
            if (!pending.tokens.empty())
                lines.push_back(std::move(pending));
            pending = Line{};
        }
        i = eol + 1;
    }
    // Reached with tokens when the text ends in a continuation.
    if (!pending.tokens.empty())
        lines.push_back(std::move(pending));
    return lines;
}

// Reads decimal, or hex after 0x, so 0x1F is 31. max must not exceed 255, because the result is
// cut to one byte.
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
    // ptr != end refuses trailing characters, as in 12a. Empty text and values too large for
    // unsigned show up in ec.
    if (token.quoted || ec != std::errc() || ptr != end || value > max) {
        (void)fail(line, fmt::format("expected a number up to {}, found \"{}\"", max, token.text));
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Tries the names first and then a number from 0 to 16. A quoted token passes neither way, as
// number() refuses it too.
std::optional<std::uint8_t> FileAssembler::style(std::size_t line, const Token& token)
{
    if (auto found = style_names.find(token.text); found != style_names.end() && !token.quoted)
        return found->second;
    return number(line, token, 16);
}

// A one-character word means that character, digits included: 7 is the byte 55, while 07 is the
// byte 7. Longer words are tried as a name and then as a number up to 255.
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
    // These bytes cannot be written as bare one-character words: blanks separate tokens, # starts
    // a comment and a quote opens a string.
    static const std::map<std::string, std::uint8_t, std::less<>> named = {
        {"nl", '\n'}, {"tab", '\t'}, {"cr", '\r'}, {"space", ' '}, {"hash", '#'}, {"quote", '"'}};
    if (auto found = named.find(token.text); found != named.end())
        return found->second;
    return number(line, token, 255);
}

// Only adds to set, so the tokens form a union with what the caller passes in. The order of the
// tests matters: a class name is looked up before ranges and single bytes, so a class named like a
// character hides that character.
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
        // collect_names() fills m_classes as it goes, so a "class" line can use classes above it
        // but not below it. "on" lines are read later and see them all.
        if (auto found = m_classes.find(token.text); found != m_classes.end()) {
            const std::string& ranges = m_pool.pool.class_ranges[found->second];
            // The string holds pairs of first and last byte, both included. The casts are needed
            // because char may be signed, and b is wider than a byte so that a range ending at 255
            // still ends the loop.
            for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
                for (unsigned b = static_cast<std::uint8_t>(ranges[i]);
                     b <= static_cast<std::uint8_t>(ranges[i + 1]); ++b)
                    set[b] = true;
            continue;
        }
        // The search starts at index 1, so a dash can be a word of its own or the low end of a
        // range, and a dash at the end makes no range. 0-9 sets the bytes 48 to 57, because single
        // digits are characters here, and nl-cr sets 10 to 13.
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

// Writes the set as ascending pairs of first and last byte, with neighbours merged: a, b, c and z
// give aczz. Equal sets therefore give equal strings however they were written, and an empty set
// gives an empty string.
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

// The index comes back without a sign of failure, which is why rule() asks failed() before it
// keeps its bytes.
std::uint8_t FileAssembler::string_ref(std::size_t line, const std::string& text)
{
    const std::uint8_t index = m_pool.string_index(text, m_pool_error);
    check_pool(line);
    return index;
}

// Encodes an action as a kind byte and up to two state numbers. On entry i is at the action's
// first word, and on success just past its last one, so the caller can go on from there. "push A
// return B" with A = 3 and B = 1 gives push_explicit, 3, 1.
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
        // The state after "pop" is optional, so the next word is taken only if it names a state;
        // otherwise it is left for the caller and 0 is written. A state named like an option word
        // would be taken as the target here.
        if (i < t.size() && m_states.contains(t[i].text))
            s = m_states.find(t[i++].text)->second;
        return std::vector<std::uint8_t>{action_kind::pop, s};
    }
    if (kind == "push") {
        const auto s = target();
        if (!s)
            return std::nullopt;
        // Without a word after it, "return" is not consumed, and the caller meets it as a leftover
        // word.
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

// Numbers are given out in file order and end up as bytes in the bytecode, so moving a definition
// changes the output. State and pattern blocks are only noted here for later steps, while classes
// and keyword lists are finished on the spot.
bool FileAssembler::collect_names()
{
    std::uint8_t states = 0;
    for (std::size_t n = 0; n < m_lines.size(); ++n) {
        const Line& line = m_lines[n];
        const std::string& head = line.tokens[0].text;
        if (head == "state" || head == "pattern" || head == "keywords") {
            if (line.tokens.size() < 2)
                return fail(line.number, fmt::format("\"{}\" needs a name", head));
            // A block ends at the first line that starts with "end", so blocks do not nest and no
            // setting may start with that word.
            std::size_t last = n + 1;
            while (last < m_lines.size() && m_lines[last].tokens[0].text != "end")
                ++last;
            if (last == m_lines.size())
                return fail(line.number, fmt::format("\"{}\" without \"end\"", head));
            const std::string& name = line.tokens[1].text;
            if (head == "state") {
                // Holds the numbers to 0 to 254 and the count to 255, which fits the byte that
                // run() writes for it.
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
                    // A quoted empty string gives an empty token, so this has to be tested before
                    // back() is called.
                    if (first.empty() || first.back() != ':')
                        return fail(entry.number, "a keyword line starts with \"STYLE:\"");
                    // Drops the colon: a line "3: if else" is stored as style 3 with the words "if
                    // else", joined by single spaces.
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
                // The number is the position that push_back() fills next, so the two steps belong
                // together in this order.
                m_groups.emplace(name, static_cast<std::uint8_t>(m_record.keyword_groups.size()));
                m_record.keyword_groups.push_back(std::move(group));
            }
            // Goes to the "end" line, and the loop's ++n then steps over it.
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
            // The size is read before the name goes in, so the first rule is 0. The numbers match
            // the order of m_rule_lines, which rules() and run() follow.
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
            // The bytes go to the family's pool while the name stays with this file. ranges_of()
            // gives a value for every set, so it is read without a test.
            const std::uint8_t index = m_pool.class_index(*ranges_of(set), m_pool_error);
            check_pool(line.number);
            if (!m_classes.emplace(line.tokens[1].text, index).second)
                return fail(line.number,
                            fmt::format("class \"{}\" defined twice", line.tokens[1].text));
            continue;
        }
        if (head == "language" || head == "family" || head == "initial") {
            // Only the shape of "initial" is checked here; run() looks the state up later, so the
            // line may stand above the states.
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
                // emplace() keeps the first index if a language is listed twice, although the
                // record then has both entries.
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

// Good for one call per object, because the finished record is moved out at the end.
std::optional<AssembledRecord> FileAssembler::run(std::string& error)
{
    // The && chain keeps the order and stops at the first failure. The lambda has to sit between
    // rules() and states(): it starts the bytecode with the rule and state counts and the rule
    // bytes, and states() appends to that.
    const bool ok = collect_names() && assemble_patterns() && rules() && [&] {
        m_record.bytecode = {static_cast<std::uint8_t>(m_rule_bytes.size()),
                             static_cast<std::uint8_t>(m_states.size())};
        for (std::size_t r = 0; r < m_rule_bytes.size(); ++r) {
            // The offset is taken before the insert, so it points at the first byte of the rule.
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
    // If there are several "initial" lines the last one wins. Without one, initial_state keeps the
    // value the record was created with.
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

} // namespace detail

using detail::FileAssembler;
using detail::Line;
using detail::PoolBuilder;
using detail::split_lines;

// Files of one family add to the same pool, so the order of sources affects the indexes and
// offsets in the records.
quorv::Result<Assembly> assemble(std::span<const SourceFile> sources)
{
    Assembly assembly;
    std::vector<PoolBuilder> pools;
    for (const SourceFile& file : sources) {
        std::string error;
        auto lines = split_lines(file, error);
        if (!lines)
            return quorv::Failure::text(error);
        // The family is read ahead of collect_names() because the FileAssembler is built with its
        // pool. A "family" line without exactly one name is passed over here and refused there.
        std::string family = "default";
        for (const Line& line : *lines)
            if (line.tokens[0].text == "family" && line.tokens.size() == 2)
                family = line.tokens[1].text;
        auto pool = std::find_if(pools.begin(), pools.end(),
                                 [&](const PoolBuilder& p) { return p.pool.family == family; });
        if (pool == pools.end()) {
            pools.push_back({});
            pools.back().pool.family = family;
            // push_back() may move the vector's contents, so the iterator is taken again.
            pool = pools.end() - 1;
        }
        // lines is moved from here, so the search for the family has to come first.
        FileAssembler file_assembler(file, std::move(*lines), *pool);
        auto record = file_assembler.run(error);
        if (!record)
            return quorv::Failure::text(error);
        // An index stays right while pools grows, and the pools are moved to the assembly in the
        // same order at the end.
        record->pool = static_cast<std::size_t>(pool - pools.begin());
        for (const AssembledRecord& other : assembly.records)
            if (other.name == record->name)
                return quorv::Failure::text(
                    fmt::format("{}:1: language \"{}\" defined twice", file.path, record->name));
        assembly.records.push_back(std::move(*record));
    }
    // Done after the last file, so a grammar may embed one that comes later in sources.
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
