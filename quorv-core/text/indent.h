#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::core {

/// Statistics of a text's indentation, gathered line by line from the start.
struct IndentStats {
    std::uint64_t tab_lines = 0;
    std::uint64_t space_lines = 0;
    /// Indentation (bytes) of the last counted line; none at the start and after a line
    /// indented with a tab.
    std::optional<std::uint64_t> previous_indent;
    std::uint64_t smallest_space_indent = UINT64_MAX;
    /// How often the indentation changed by exactly k bytes between counted lines (k 2 to 8).
    std::array<std::uint64_t, 9> change_counts{};
};

struct DetectedIndent {
    enum class Kind : std::uint8_t {
        Tabs = 0,
        Spaces = 1,
        Undecided = 2,
    };
    Kind kind = Kind::Undecided;
    /// For `Spaces`: 2 to 8.
    std::uint64_t width = 0;

    friend bool operator==(const DetectedIndent&, const DetectedIndent&) = default;
};

/// Lines are examined up to this index.
inline constexpr std::uint64_t k_indent_detect_lines = 2000;
/// The caller cuts each line to this many bytes (at a char boundary) before feeding it.
inline constexpr std::size_t k_indent_detect_line_bytes = 128;

/// Feeds line `index` (its text without the ending); true when the caller must stop.
bool indent_stats_add_line(IndentStats& stats, std::uint64_t index, std::string_view text);
DetectedIndent indent_stats_result(const IndentStats& stats);

/// Detects the indentation of a whole text held in memory (lines split at LF, CR and CR LF).
DetectedIndent detect_indent(std::string_view text);

/// What decides whether a document indents with tabs when a width is set for it.
struct IndentStyleInputs {
    /// The style of the document's indentation override, when one is set (true: tabs).
    std::optional<bool> override_tabs;
    /// The detected style: tabs, spaces or nothing detected.
    std::optional<bool> detected_tabs;
    /// The language's default indentation text.
    std::string_view language_indent;
    /// .editorconfig `indent_style` (true: tab), when set.
    std::optional<bool> editorconfig_style_tabs;
    /// Whether .editorconfig sets `indent_size` (a number or the word tab).
    bool editorconfig_size_set = false;
};

/// Where a requested indentation width lands.
struct IndentSizeChange {
    enum class Target : std::uint8_t {
        /// The document's tab display width (1 to 16).
        TabWidth,
        /// The indentation override, set to spaces of this width (1 to 8).
        SpaceIndent,
    };
    Target target = Target::TabWidth;
    std::uint64_t width = 1;

    friend bool operator==(const IndentSizeChange&, const IndentSizeChange&) = default;
};

/// Decides, with the precedence the document uses for its indentation unit, whether a width
/// set for the document is its tab width or its space indentation.
IndentSizeChange indent_size_change(const IndentStyleInputs& inputs, std::uint64_t requested);

/// Columns the leading spaces and tabs of a line take, a tab moving on to the next multiple of
/// `tab` (0 counts as 1). `chars` is any range of chars: bytes or code points.
template <typename Chars>
std::uint64_t leading_blanks_width(const Chars& chars, std::uint64_t tab)
{
    if (tab == 0)
        tab = 1;
    std::uint64_t column = 0;
    for (const auto c : chars) {
        if (c == ' ')
            ++column;
        else if (c == '\t')
            column += tab - column % tab;
        else
            break;
    }
    return column;
}

} // namespace quorv::core
