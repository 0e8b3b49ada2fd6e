#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/highlight_progress.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// What the painter needs of one visible line for bracket guides, bracket colours and
// indentation guides: the line's brackets with their display columns, the brackets that stand
// in strings or comments, and the width of its indentation.
namespace quorv::editor {

enum class BracketType : std::uint8_t {
    Paren = 0,
    Square = 1,
    Brace = 2,
};

struct LineBracket {
    /// Char index in the line.
    std::uint32_t index = 0;
    std::uint32_t column = 0;
    BracketType type = BracketType::Paren;
    bool open = false;

    friend bool operator==(const LineBracket&, const LineBracket&) = default;
};

struct LineBracketInfo {
    /// The line holds a char other than space and tab.
    bool has_text = false;
    /// Display columns of the leading spaces and tabs.
    std::uint32_t indent_width = 0;
    std::vector<LineBracket> brackets;
    /// Char indexes of brackets inside string, escape or comment tokens.
    std::vector<std::uint16_t> ignored;
    bool valid = false;
};

/// The record of one line, given its tokens in line order (char ranges with kinds). Lines too
/// long to highlight (over 40,008 bytes or 10,000 chars) get no brackets. `tab_width` is at
/// least 1.
LineBracketInfo scope_line_info(const core::DocText& text, std::uint64_t line,
                                std::span<const HighlightToken> spans, std::uint64_t tab_width);

/// The same for a line's text already read (without its ending), for walks that read lines in
/// one pass.
LineBracketInfo scope_line_info_of_text(std::string_view content,
                                        std::span<const HighlightToken> spans,
                                        std::uint64_t tab_width);

} // namespace quorv::editor
