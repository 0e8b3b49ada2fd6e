#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace welk::hl {

class CompiledLanguage;

/// A set of bytes: byte b is bit (b mod 64) of word (b div 64).
struct ClassSet {
    std::array<std::uint64_t, 4> words{};

    bool contains(std::uint8_t byte) const { return (words[byte >> 6] >> (byte & 63)) & 1U; }
    void add(std::uint8_t byte) { words[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    friend bool operator==(const ClassSet&, const ClassSet&) = default;
};

/// Builds a class set from a range string: pairs (low, high), both inclusive; a pair whose high
/// byte is below its low byte adds nothing and a trailing odd byte is ignored.
ClassSet class_set_from_ranges(std::string_view ranges);

/// Returns the compiled language of a built-in record, compiling it on first use. Accessors
/// answer the same object for the life of the process.
using LanguageAccessor = const CompiledLanguage* (*)();

/// The tables a family of related grammars shares. Static data except the class sets, which
/// are built once, on the first compile of any language of the family.
struct GrammarPool {
    constexpr GrammarPool(std::span<const std::string_view> strings_,
                          std::span<const std::string_view> class_ranges_,
                          std::span<const std::uint8_t> pattern_program_,
                          std::span<const std::uint8_t> shared_rules_)
        : strings(strings_)
        , class_ranges(class_ranges_)
        , pattern_program(pattern_program_)
        , shared_rules(shared_rules_)
    {
    }

    std::span<const std::string_view> strings;
    std::span<const std::string_view> class_ranges;
    std::span<const std::uint8_t> pattern_program;
    std::span<const std::uint8_t> shared_rules;

    /// The class sets, one per range string; built on first use and then read without locks.
    std::span<const ClassSet> class_sets() const;

private:
    mutable std::once_flag m_built;
    mutable std::vector<ClassSet> m_class_sets;
};

/// Words of one style: `words` holds many words separated by ASCII whitespace. Styles outside
/// 1..16 disable the entry.
struct KeywordEntry {
    std::uint32_t style = 0;
    std::string_view words;
};

/// A keyword list that word rules name by index.
struct KeywordGroup {
    std::span<const KeywordEntry> entries;
    bool case_insensitive = false;
};

/// One built-in grammar as it ships: names, keywords and rule bytecode over its family's pool.
struct LanguageRecord {
    std::string_view name;
    std::span<const std::string_view> aliases;
    GrammarPool* pool = nullptr;
    std::span<const KeywordGroup> keyword_groups;
    std::span<const LanguageAccessor> embedded_languages;
    std::span<const std::uint8_t> bytecode;
    std::uint64_t initial_state = 0;
};

} // namespace welk::hl
