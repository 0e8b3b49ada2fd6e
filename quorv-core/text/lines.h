#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small operations on line views (a rope slice of a line, or a light slice over an owned
// line) and on line strings.
namespace quorv::core {

/// Leading spaces and tabs.
std::uint64_t slice_leading_blank_count(const RopeSlice& view);
/// True when every char of the view is a space or a tab (an empty view included).
bool slice_first_non_blank_char(const RopeSlice& view);
/// The view's first chars equal all chars of `text`.
bool slice_starts_with(const RopeSlice& view, std::string_view text);
/// Appends the view's chunks while the string stays within `cap` bytes, cutting the last one
/// at a char boundary.
void string_push_slice_capped(std::string& out, const RopeSlice& view, std::size_t cap);
/// Only spaces and tabs once all trailing CR and LF chars are dropped.
bool text_is_blank_line(std::string_view text);
/// The case of the hex digits an escape is written with.
enum class EscapeCase : bool {
    Upper = false,
    Lower = true,
};

/// Appends the char as "\u" escapes of its UTF-16 units, four hex digits each.
void push_utf16_escapes(std::string& out, char32_t c, EscapeCase hex_case);

/// One line collected by `text_lines_into_scratch`: its bytes [start, end) in the buffer (its
/// line break excluded), and whether it stands there as an empty line because it was too long
/// to hand over.
struct ScratchLine {
    std::size_t start = 0;
    std::size_t end = 0;
    bool cut = false;

    friend bool operator==(const ScratchLine&, const ScratchLine&) = default;
};

/// Text of consecutive lines for a highlighter run, each line followed by "\n". Reused between
/// calls: it is cleared and refilled, never shrunk.
struct LineScratch {
    std::string text;
    std::vector<ScratchLine> lines;
};

/// What decides how much of a long line is collected: a language with block comments or
/// long-bracket comments must see its long lines (up to 524,288 bytes) to track comments
/// through them; for any other language a line over 40,008 bytes or 10,000 chars stands as
/// an empty line.
struct ScratchLineRules {
    bool block_comments = false;
    bool long_bracket_comments = false;
};

/// Most bytes of one line handed over by default, and when the rules ask for long lines.
inline constexpr std::uint64_t scratch_line_cap = 40'008;
inline constexpr std::uint64_t scratch_wide_line_cap = 524'288;
inline constexpr std::uint64_t scratch_line_char_cap = 10'000;

/// Fills `scratch` with lines [from, to) of the text (`to` clamped to the line count). A line
/// of a large text longer than the cap is never read: its length comes from the piece table.
/// Stops before a line whose bytes and line break would take the buffer past `budget`; true
/// when every line was collected.
bool text_lines_into_scratch(LineScratch& scratch, const DocText& text, ScratchLineRules rules,
                             LineIndex from, LineIndex to, std::size_t budget);

} // namespace quorv::core
