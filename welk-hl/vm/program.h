#pragma once

#include "welk-hl/bytecode.h"
#include "welk-hl/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace welk::hl {

/// What the engine does to its state after a match: kind, target state and return state
/// (255: the current state).
struct Action {
    std::uint8_t kind = 0;
    std::uint8_t target = 0;
    std::uint8_t ret = 255;
    friend bool operator==(const Action&, const Action&) = default;
};

/// Decodes the action at `cursor` and advances past it; nothing when the bytes run out.
std::optional<Action> read_action(std::span<const std::uint8_t> bytes, std::size_t& cursor);

/// The keyword index of one keyword group: a hashed table of words with their styles.
struct WordTable {
    struct Slot {
        std::uint32_t key = 0;
        std::uint16_t offset = 0;
        std::uint8_t style = 0;
    };
    std::string pool;
    std::vector<Slot> slots;
    std::array<std::uint32_t, 256> first_byte_lengths{};
    std::uint64_t max_length = 0;
    bool case_insensitive = false;
};

WordTable build_word_table(const KeywordGroup& group);
/// The word's style, 0 when it is no keyword.
std::uint8_t word_table_lookup(const WordTable& table, std::string_view word);
/// The hashed key of a word of 1 to 255 bytes (first, middle and last byte and the length).
std::uint32_t word_key(std::string_view word, bool fold);
std::uint32_t word_slot_index(std::uint32_t key, std::size_t slot_count);

/// Fields every rule carries.
struct RuleHead {
    std::uint8_t flags = 0;
    std::uint8_t cls = none_class;
    Action action;
    static constexpr std::uint8_t none_class = 255;
};

struct LiteralSetRule {
    std::vector<std::string_view> literals;
    std::uint8_t style = 0;
    std::uint8_t flags = 0;
    std::uint8_t follow_class = 255;
    RuleHead head;
};

struct SpecialWord {
    std::string_view word;
    Action action;
};

struct FollowCheck {
    std::uint16_t pattern = 0;
    std::uint8_t mode = 0;
    std::uint8_t operand_a = 255;
    std::uint8_t operand_b = 255;
    std::uint8_t style = 0;
    std::uint8_t flag_a = 0;
    std::uint8_t flag_b = 0;
};

struct WordRule {
    std::vector<SpecialWord> special_words;
    std::array<FollowCheck, 3> follow_checks{};
    std::uint8_t follow_count = 0;
    ClassSet special_filter;
    std::uint8_t case_insensitive = 0;
    std::uint8_t style = 0;
    std::uint8_t special_style = 0;
    Action special_action;
    std::uint8_t rule_flags = 0;
    std::uint8_t operand = 255;
    std::uint8_t keyword_group = 255;
    RuleHead head;
};

/// The bit of the special-word filter for a word (first and last byte lowered when folding).
std::uint8_t special_filter_bit(std::string_view word, bool fold);

struct NumberRule {
    std::uint16_t suffix_pattern = 0;
    std::uint8_t flags = 0;
    std::uint8_t suffix_class = 255;
    RuleHead head;
};

struct QuotedRule {
    std::string_view prefix;
    std::uint8_t quote = 0;
    std::uint8_t style = 0;
    std::uint8_t flags = 0;
    std::uint8_t escape_flags = 0;
    std::uint8_t quote_mask = 0;
    RuleHead head;
};

/// The stop categories of the fast string scan for a quote byte and its flags.
std::uint8_t quote_mask_for(std::uint8_t quote, std::uint8_t flags);

struct DelimitedRule {
    std::string_view open;
    std::string_view close;
    std::vector<std::string_view> list;
    std::uint8_t flags = 0;
    RuleHead head;
};

struct PatternRule {
    std::uint16_t pattern = 0;
    RuleHead head;
};

struct RuleRef {
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
};

struct ByteEntry {
    std::uint8_t style = 0;
    std::uint8_t next_class = 255;
    std::uint8_t group = 0;
    Action action;
};

/// One state of a program: what each input byte does, and the state's settings.
struct ScanState {
    std::array<std::uint8_t, 256> dispatch{};
    std::uint8_t default_style = 0;
    Action eol_action;
    Action fallback_action;
    Action number_action;
    std::uint8_t number_suffix_class = 255;
    std::uint16_t number_suffix_pattern = 0;
    std::uint8_t word_rule = 255;
    std::array<std::uint8_t, 2> string_rules{255, 255};
    std::uint8_t lookahead_class = 255;
    std::uint16_t byte_table = 65535;
    std::uint16_t first_style_action = 0;
    std::uint16_t first_group = 0;
    std::uint16_t first_byte_entry = 0;
};

/// The tables of a compiled grammar. Pool tables and the embedded languages are borrowed
/// from the static record.
struct HighlightProgram {
    std::vector<WordTable> word_tables;
    std::vector<RuleRef> rule_order;
    std::vector<LiteralSetRule> literal_set_rules;
    std::vector<WordRule> word_rules;
    std::vector<NumberRule> number_rules;
    std::vector<QuotedRule> quoted_rules;
    std::vector<DelimitedRule> delimited_rules;
    std::vector<PatternRule> pattern_rules;
    std::vector<std::uint32_t> style_actions;
    std::vector<ByteEntry> byte_entries;
    std::vector<std::span<const std::uint8_t>> rule_groups;
    std::vector<std::uint8_t> byte_tables;
    std::vector<ScanState> states;

    std::span<const std::string_view> strings;
    std::span<const ClassSet> class_sets;
    std::span<const std::uint8_t> pattern_program;
    std::span<const LanguageAccessor> embedded_languages;
    std::uint64_t initial_state = 0;

    /// Whether byte `byte` is in class `cls`; an absent class holds nothing.
    bool in_class(std::uint8_t cls, std::uint8_t byte) const
    {
        return cls < class_sets.size() && class_sets[cls].contains(byte);
    }
};

} // namespace welk::hl
