#pragma once

#include "quorv-core/text/rope.h"

#include <cstdint>
#include <string>
#include <string_view>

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
/// Appends the char as "\u" escapes of its UTF-16 units, four hex digits each.
void push_utf16_escapes(std::string& out, char32_t c, bool lowercase);

/// Decodes one char of valid UTF-8 starting at `pos` and moves `pos` past it.
char32_t utf8_next(std::string_view text, std::size_t& pos);
void utf8_push(std::string& out, char32_t c);

} // namespace quorv::core
