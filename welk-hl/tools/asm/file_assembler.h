/*
 * Holds the working state for turning one grammar file, already split into token lines, into an
 * AssembledRecord. Names in the source are resolved through per-kind maps to small numbers, while
 * strings and character classes become indexes in a PoolBuilder that the caller passes in, so
 * files given the same builder share one numbering. Helpers report failure through false or an
 * empty optional, and the text of the first defect stays in m_error.
 */
#pragma once

#include "welk-hl/tools/asm/assembler.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The assembler's view of one grammar file, shared by the files that assemble its parts
// (names and states, patterns, rules).
namespace welk::hl::assembler::detail {

// The quotes are recorded as a flag rather than in the text, so that a quoted word can be told
// from a bare name with the same spelling.
struct Token {
    std::string text;
    bool quoted = false;
};

struct Line {
    std::size_t number = 0;
    std::vector<Token> tokens;
};

/// "path:line", the place of a defect.
std::string where(const std::string& path, std::size_t line);

/// Splits a source into lines of tokens (comments dropped, continued lines joined).
std::optional<std::vector<Line>> split_lines(const SourceFile& file, std::string& error);

// The codes run from 0 to 16 without gaps. The transparent comparator std::less<> lets a lookup
// take a string_view without building a std::string first.
inline const std::map<std::string, std::uint8_t, std::less<>> style_names = {
    {"none", 0},      {"keyword", 1},   {"type", 2},         {"constant", 3}, {"number", 4},
    {"string", 5},    {"escape", 6},    {"comment", 7},      {"call", 8},     {"variable", 9},
    {"property", 10}, {"operator", 11}, {"punctuation", 12}, {"heading", 13}, {"success", 14},
    {"deleted", 15},  {"failure", 16}};

// Hands out positions in the pool's vectors as one-byte indexes. Entries may only be appended:
// removing or reordering one would change the meaning of indexes already returned.
struct PoolBuilder {
    AssembledPool pool;

    // Reuses the index of an equal string, otherwise appends. With "if" and "do" stored, asking
    // for "do" gives 1 and asking for "end" stores it and gives 2. On failure it returns 0, which
    // is also a valid index, so the caller has to look at the error text.
    std::uint8_t string_index(const std::string& s, std::string& error)
    {
        auto found = std::find(pool.strings.begin(), pool.strings.end(), s);
        if (found != pool.strings.end())
            return static_cast<std::uint8_t>(found - pool.strings.begin());
        // The search comes first, so a full pool still serves strings it already has. The 256th
        // string gets index 255, the last that fits in a byte.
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
        // One entry fewer than for strings: the highest class index is 254, so 255 is never
        // returned for a class.
        if (pool.class_ranges.size() >= 255) {
            error = "the family has more than 255 classes";
            return 0;
        }
        pool.class_ranges.push_back(ranges);
        return static_cast<std::uint8_t>(pool.class_ranges.size() - 1);
    }
};

class FileAssembler {
public:
    // The file and the pool are kept as references and must outlive the assembler; the lines are
    // moved in and owned by it.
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
        // The first defect wins, so follow-on failures cannot hide the cause. The result is false
        // in either case, which lets a bool method end with "return fail(...)".
        if (m_error.empty())
            m_error = fmt::format("{}: {}", where(m_file.path, line), what);
        return false;
    }
    bool failed() const { return !m_error.empty(); }
    void check_pool(std::size_t line)
    {
        // Pool errors carry no source position, so the pending text gets its path and line here.
        // It is cleared even if an earlier defect was kept, or the next check would report it
        // again.
        if (!m_pool_error.empty()) {
            (void)fail(line, m_pool_error);
            m_pool_error.clear();
        }
    }

    // The result is one byte, so a max above 255 could not be represented.
    std::optional<std::uint8_t> number(std::size_t line, const Token& token, unsigned max);
    std::optional<std::uint8_t> style(std::size_t line, const Token& token);
    std::optional<std::uint8_t> byte_value(std::size_t line, const Token& token);
    bool byte_set(std::size_t line, Tokens tokens, std::array<bool, 256>& set);
    std::optional<std::string> ranges_of(const std::array<bool, 256>& set) const;
    template <typename Value>
    std::optional<Value> lookup(const std::map<std::string, Value, std::less<>>& names,
                                std::string_view what, std::size_t line, const Token& token)
    {
        // A quoted token is refused even when its text is a known name, and gives the same
        // "unknown" message as a misspelt one.
        if (auto found = names.find(token.text); found != names.end() && !token.quoted)
            return found->second;
        (void)fail(line, fmt::format("unknown {} \"{}\"", what, token.text));
        return std::nullopt;
    }
    std::optional<std::uint8_t> class_ref(std::size_t line, const Token& token)
    {
        return lookup(m_classes, "class", line, token);
    }
    std::optional<std::uint8_t> state_ref(std::size_t line, const Token& token)
    {
        // Finds only names already entered in m_states, so a state that may be referred to before
        // its own block has to be registered earlier.
        return lookup(m_states, "state", line, token);
    }
    std::optional<std::uint8_t> rule_ref(std::size_t line, const Token& token)
    {
        return lookup(m_rules, "rule", line, token);
    }
    std::optional<std::uint8_t> group_ref(std::size_t line, const Token& token)
    {
        return lookup(m_groups, "keyword list", line, token);
    }
    std::optional<std::uint16_t> pattern_ref(std::size_t line, const Token& token)
    {
        return lookup(m_patterns, "pattern", line, token);
    }
    std::uint8_t string_ref(std::size_t line, const std::string& text);
    /// Parses an action from tokens[i..]; advances i.
    std::optional<std::vector<std::uint8_t>> action(std::size_t line, Tokens tokens,
                                                    std::size_t& i);

    bool collect_names();
    bool assemble_patterns();
    bool pattern(std::size_t first, std::size_t last, const std::string& name);
    /// Appends the instructions of a regular-expression shorthand to the pattern program.
    bool regex(std::size_t line, std::string_view source);
    bool rules();
    bool rule(const Line& line, bool shared);
    bool states();
    bool state(std::size_t first, std::size_t last);

    /// What the dispatch codes of an assembled state refer to: a state that starts "from" it
    /// starts with the same lists, so the codes it copies keep their meaning.
    struct StateSetup {
        struct Entry {
            std::uint8_t byte;
            std::vector<std::uint8_t> bytes;
        };
        std::optional<std::uint8_t> word_rule;
        std::vector<std::uint8_t> strings;
        bool number = false;
        // Separate from the flag above, so a state can have number set without having an action
        // for it.
        std::optional<std::vector<std::uint8_t>> number_action;
        std::vector<std::uint8_t> number_suffix;
        std::optional<std::uint8_t> pair_class;
        // Has no default initializer: a StateSetup declared without braces leaves these 256 bytes
        // indeterminate until they are filled.
        std::array<std::uint8_t, 256> dispatch_table;
        std::vector<std::vector<std::uint8_t>> groups;
        std::vector<std::vector<std::uint8_t>> style_actions;
        std::map<std::uint8_t, std::uint8_t> pairs;
        std::vector<Entry> entries;
    };

    const SourceFile& m_file;
    std::vector<Line> m_lines;
    PoolBuilder& m_pool;
    // Empty means that nothing has failed so far; failed() tests just this.
    std::string m_error;
    std::string m_pool_error;
    AssembledRecord m_record;
    std::string m_family;

    std::map<std::string, std::uint8_t, std::less<>> m_classes;
    std::map<std::string, std::uint8_t, std::less<>> m_groups;
    std::map<std::string, std::uint8_t, std::less<>> m_states;
    std::map<std::string, std::uint8_t, std::less<>> m_rules;
    // Pattern numbers take two bytes, unlike the other maps here, whose one-byte values can tell
    // apart at most 256 names.
    std::map<std::string, std::uint16_t, std::less<>> m_patterns;
    std::map<std::string, std::uint8_t, std::less<>> m_embeds;
    std::vector<std::pair<std::size_t, std::size_t>> m_state_blocks;
    std::vector<std::pair<std::size_t, std::string>> m_pattern_blocks;
    std::vector<std::size_t> m_rule_lines;
    std::vector<std::vector<std::uint8_t>> m_rule_bytes;
    std::vector<StateSetup> m_state_setups;
    /// Places in the pattern program that name a pattern placed after them.
    std::vector<std::pair<std::size_t, std::string>> m_later_patterns;
};

} // namespace welk::hl::assembler::detail
