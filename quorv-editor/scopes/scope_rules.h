#pragma once

#include "quorv-core/editing/language.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/layout/block_header.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The per-line rules every scope feature stands on, without a parser: which lines are blank or
// comments, when a line opens a scope (a deeper line follows in code, a non-empty section
// follows a Markdown heading) and which line names it. Every rule reads a bounded window of
// lines, so they can run per painted line. The continuation test (the line begins inside a
// block comment or a multi-line string) comes from the caller, normally the highlight cache.
namespace quorv::editor {

/// Bytes of a large text's line that the rules look at.
inline constexpr std::uint64_t k_scope_line_bytes = 40'008;
/// Lines looked at below a line for its body.
inline constexpr std::uint64_t k_scope_body_window = 64;
/// Lines above a Markdown line searched for fences.
inline constexpr std::uint64_t k_scope_fence_window = 10'000;

/// The first four chars of a line after its leading spaces and tabs.
struct LineHead {
    std::array<char, 16> bytes{};
    std::uint8_t length = 0;
};

LineHead line_head(std::string_view line);
/// The head as text; empty when it is not valid UTF-8.
std::string_view line_head_text(const LineHead& head);
/// Starts with one of the language's line-comment tokens, with "#" or "*" (preprocessor lines
/// and the inner lines of starred block comments), or with "/*".
bool head_is_comment(std::string_view head, std::span<const std::string> line_comments);
/// Every char is Unicode white space (an empty line too).
bool line_is_white(std::string_view line);
/// Only spaces and tabs.
bool line_is_blank(std::string_view line);
/// The level (1 to 6) of a Markdown heading line: "#" to "######" at column 0 followed by a
/// space, a tab or the end of the line.
std::optional<std::uint8_t> markdown_heading_level(std::string_view line);
/// Three backticks or three tildes after leading white space.
bool markdown_is_fence_line(std::string_view line);
/// Whether the language follows the Markdown rules.
bool scope_language_is_markdown(const core::EditLanguage& language);

/// A line's text without its ending, a large text's cut at `k_scope_line_bytes`.
std::string scope_line_text(const core::DocText& text, std::uint64_t line);

/// Reads the lines of a text for the scope rules, as `scope_line_text` does. Lines of a large
/// text are read in runs of 64 around the one asked for (above it when the reads move up), so a
/// walk over many lines does not look every line up in the index again.
class ScopeLines {
public:
    explicit ScopeLines(const core::DocText& text);

    /// The line's text; valid until the next call.
    std::string_view line(std::uint64_t line);
    std::uint64_t count() const { return m_count; }

private:
    void load_large(std::uint64_t first, std::uint64_t end);

    const core::DocText& m_text;
    std::uint64_t m_count = 0;
    std::uint64_t m_first = 0;
    std::vector<std::string> m_lines;
    /// A rope's lines come from a reader left where the last one ended: the walks ask for the
    /// lines after one another, and a jump costs one search of the tree instead of three.
    std::optional<RopeLineReader> m_reader;
    std::uint64_t m_reader_line = 0;
};

/// Whether the line lies inside a fenced block: an odd number of fence lines among the 10,000
/// lines above it.
bool markdown_inside_fence(const core::DocText& text, std::uint64_t line);

/// Whether a scope starts at the line (below the last line).
bool scope_starts_at_line(const core::DocText& text, const core::EditLanguage& language,
                          std::uint64_t line, std::uint64_t tab_width,
                          const LineFlag& continuation);

/// The header of the scope the line opens, directly or as the line above a lone "{" line that
/// opens one; none when it opens none. Headers follow `block_header_line`.
std::optional<std::uint64_t> scope_at_line(const core::DocText& text,
                                           const core::EditLanguage& language, std::uint64_t line,
                                           std::uint64_t tab_width, const LineFlag& continuation);

} // namespace quorv::editor
