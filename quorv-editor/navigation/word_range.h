#pragma once

#include "quorv-core/editing/selection.h"
#include "quorv-core/text/columns.h"
#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <optional>
#include <string>

// Small text services many commands share: the word around a position, the text that seeds
// the find field, and reading one line or the char under a display column.
namespace quorv::editor {

/// The run of one char class around a position on its line, end exclusive: a caret just after
/// a word takes that word, inside or before a word that word, and between two non-word runs
/// the run at the caret. On a rope text a white-space run at the line end takes the line
/// break with it.
core::CharSpan doc_word_range_at(const core::DocText& text, CharIndex at);

/// The text that pre-fills the find field from a document's primary selection: the selected
/// text (under 200 chars, on one line), or the identifier at a caret (letters, digits and "_"
/// only); none otherwise.
std::optional<std::string> find_seed_text_for(const core::DocText& text, core::SelRange selection);

/// A line without its ending; `byte_limit` cuts the lines of a large text only.
core::TextLine doc_get_line(const core::DocText& text, LineIndex line, std::uint64_t byte_limit);

/// The char of a line nearest to a display column: 0 before the first char, the line's length
/// at or after its end. `layout` aligns delimiter-separated columns when given.
std::uint64_t line_char_at_column(const core::CsvColumnLayout* layout, std::uint64_t tab_width,
                                  const core::RopeSlice& line, std::uint64_t column);

} // namespace quorv::editor
