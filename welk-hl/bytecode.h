#pragma once

#include <cstdint>

// The numbers of the grammar bytecode, shared by the compiler, the engine, the assembler and the
// disassembler. All multi-byte operands are little-endian.
namespace welk::hl {

/// A one-byte index meaning "none" (class, keyword group, rule, quoted rule, state table copy).
inline constexpr std::uint8_t none_index = 255;

/// Rule kinds, and the two opcodes that include a rule body from the pool's shared rules.
namespace rule_op {
inline constexpr std::uint8_t literal_set = 0;
inline constexpr std::uint8_t word = 1;
inline constexpr std::uint8_t number = 2;
inline constexpr std::uint8_t quoted = 3;
inline constexpr std::uint8_t delimited = 4;
inline constexpr std::uint8_t pattern = 5;
inline constexpr std::uint8_t shared = 6;
inline constexpr std::uint8_t shared_with_action = 7;
} // namespace rule_op

/// Bits of a rule header.
namespace head_flag {
inline constexpr std::uint8_t line_start = 1;
inline constexpr std::uint8_t has_class = 2;
inline constexpr std::uint8_t negate_class = 4;
inline constexpr std::uint8_t has_action = 8;
} // namespace head_flag

/// Action kinds as the engine applies them, and the two fall-through kinds of a state's
/// fallback slot. Encoded kind 6 is a push with an explicit return state.
namespace action_kind {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t go = 1;
inline constexpr std::uint8_t push = 2;
inline constexpr std::uint8_t pop = 3;
inline constexpr std::uint8_t reset = 4;
inline constexpr std::uint8_t leave_pop = 5;
inline constexpr std::uint8_t push_explicit = 6;
inline constexpr std::uint8_t leave_goto = 7;
} // namespace action_kind

/// Bits of a state's flags byte: which optional parts follow.
namespace state_flag {
inline constexpr std::uint8_t byte_entries = 1;
inline constexpr std::uint8_t default_style = 2;
inline constexpr std::uint8_t eol_action = 4;
inline constexpr std::uint8_t fallback_action = 8;
inline constexpr std::uint8_t word_rule = 16;
inline constexpr std::uint8_t lookahead = 32;
inline constexpr std::uint8_t string_rules = 64;
inline constexpr std::uint8_t number = 128;
} // namespace state_flag

/// Dispatch codes of a state's 256-byte table.
namespace dispatch {
inline constexpr std::uint8_t skip_blanks = 0;
inline constexpr std::uint8_t blanks = 1;
inline constexpr std::uint8_t text = 2;
inline constexpr std::uint8_t line_end = 3;
inline constexpr std::uint8_t word_fast = 4;
inline constexpr std::uint8_t word_full = 5;
inline constexpr std::uint8_t pair = 6;
inline constexpr std::uint8_t number = 7;
inline constexpr std::uint8_t leave = 8;
inline constexpr std::uint8_t string_0 = 9;
inline constexpr std::uint8_t string_1 = 10;
inline constexpr std::uint8_t byte_entry = 11;
inline constexpr std::uint8_t run_first = 12; // 12..28: a run in style code - 12
inline constexpr std::uint8_t run_last = 28;
inline constexpr std::uint8_t single_first = 29; // 29..44: one byte with a style action
inline constexpr std::uint8_t single_last = 44;
inline constexpr std::uint8_t rule_first = 45; // 45..159: one rule
inline constexpr std::uint8_t rule_last = 159;
inline constexpr std::uint8_t group_first = 160; // 160..255: a rule group
} // namespace dispatch

/// Opcodes of the pattern machine.
namespace pat_op {
inline constexpr std::uint8_t match = 0;
inline constexpr std::uint8_t literal = 1;
inline constexpr std::uint8_t literal_folded = 2;
inline constexpr std::uint8_t cls = 3;
inline constexpr std::uint8_t class_repeat = 4;
inline constexpr std::uint8_t any = 5;
inline constexpr std::uint8_t assert_at = 6;
inline constexpr std::uint8_t split = 7;
inline constexpr std::uint8_t commit = 8;
inline constexpr std::uint8_t jump = 9;
inline constexpr std::uint8_t look = 10;
inline constexpr std::uint8_t mark = 11;
inline constexpr std::uint8_t capture = 12;
inline constexpr std::uint8_t capture_keyword = 13;
inline constexpr std::uint8_t embed = 14;
inline constexpr std::uint8_t balanced = 15;
inline constexpr std::uint8_t find_literal = 16;
inline constexpr std::uint8_t fence = 17;
inline constexpr std::uint8_t closing_delimiter = 18;
inline constexpr std::uint8_t heredoc_end = 19;
inline constexpr std::uint8_t indented_block = 20;
inline constexpr std::uint8_t limit = 21;
inline constexpr std::uint8_t number = 22;
inline constexpr std::uint8_t escape = 23;
inline constexpr std::uint8_t count = 24;
} // namespace pat_op

/// Styles the engine writes by itself.
namespace style {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t number = 4;
inline constexpr std::uint8_t escape = 6;
inline constexpr std::uint8_t comment = 7;
inline constexpr std::uint8_t call = 8;
inline constexpr std::uint8_t last = 16;
} // namespace style

/// A style byte as the bytecode carries it: values outside 1..16 mean no style.
constexpr std::uint8_t clamp_style(std::uint32_t value)
{
    return value >= 1 && value <= style::last ? static_cast<std::uint8_t>(value) : 0;
}

} // namespace welk::hl
