#pragma once

#include <string>
#include <string_view>

namespace quorv::app {

/// A query as fuzzy matching compares it: white space removed, every character lower-cased
/// (one character may become several).
std::u32string fold_query_chars(std::string_view query);

/// The text up to its first line break, at most 120 characters, with "…" appended when a line
/// break followed or the first line was longer.
std::string one_line_preview(std::string_view text);

} // namespace quorv::app
