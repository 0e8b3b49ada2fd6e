#pragma once

#include "quorv-app/text_field/text_field.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

/// The byte offsets of every grapheme boundary of a text, 0 and the text's length included.
std::vector<std::uint64_t> grapheme_bounds(std::string_view text);

/// Text as a field takes it: invalid UTF-8 as U+FFFD, line breaks folded to one space unless
/// `multi_line`, tabs as spaces, other control characters and characters the filter refuses
/// dropped.
std::string field_filter_text(std::string_view text, bool multi_line, FieldCharFilter filter);

} // namespace quorv::app
