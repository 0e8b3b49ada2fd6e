#pragma once

#include "quorv-core/editing/action_options.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Case, transpose, sort and trim: one-shot transforms of the document at its primary selection.
namespace quorv::core {

/// Full case mapping of a text; title case starts each word with a capital (an apostrophe
/// between letters does not start a word).
std::string map_case(std::string_view text, CaseVariant variant);

/// The selection, or at a caret the word around it, in another case.
std::optional<HistoryEntry> transform_case(const Document& doc, CaseVariant variant);
/// Swaps the two graphemes before the caret (after first stepping over the one at it).
std::optional<HistoryEntry> transpose_letters(const Document& doc);
/// Sorts the selected lines, or the whole document when the selection is on one line; the line
/// breaks stay where they were.
std::optional<HistoryEntry> sort_lines(const Document& doc, SortOrder order);
/// Removes trailing spaces and tabs from every line.
std::optional<HistoryEntry> trim_trailing_whitespace(const Document& doc);

} // namespace quorv::core
