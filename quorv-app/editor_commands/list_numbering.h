#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::editor {
struct Document;
}

// Keeping the numbers of ordered Markdown lists in sequence after an edit.
namespace quorv::app {

/// What the start of a Markdown line says about lists.
struct MdLinePrefix {
    /// The number of ">" in the quote prefix.
    std::uint32_t quote_depth = 0;
    bool item = false;
    /// Columns of the item's indentation after the quote prefix (a tab counts 4).
    std::uint64_t indent = 0;
    /// Bytes of the marker: 1 for "-", "*", "+"; the digits and delimiter of an ordinal.
    std::uint64_t marker_length = 0;
    /// Byte offset of an ordinal's digits in the line.
    std::uint64_t digits_at = 0;
    std::optional<std::uint64_t> number;
    /// "." or ")" for an ordinal.
    char delimiter = 0;
};

MdLinePrefix md_parse_line_prefix(std::string_view line);

/// Renumbers the ordered lists around the first line changed since `version_before`: from the
/// nearest item of the changed line's level that starts a numbering (looking at most 200 lines
/// up), each later item of that level gets the next number. The renumbering joins the undo
/// step of the change. Only for a rope without secondary cursors.
void md_renumber_ordered_lists(editor::Document& doc, std::uint64_t version_before);

} // namespace quorv::app
