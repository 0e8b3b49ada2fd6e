#pragma once

#include "quorv-core/text/width.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Soft wrap: one logical line split into display rows no wider than the wrap width, breaking
// at allowed points (with the Japanese rules for closing and opening punctuation and small
// kana) and never inside an emoji sequence.
namespace quorv::core {

/// The rows of one wrapped line. Row r covers chars [r == 0 ? 0 : row_starts[r - 1],
/// r < k ? row_starts[r] : line length); an empty list means the line fits in one row.
struct LineWrap {
    std::vector<std::uint64_t> row_starts;
    /// Column where every row after the first starts.
    std::uint64_t continuation_indent = 0;
    /// Column where the first row starts (0 for a whole line).
    std::uint64_t first_row_start = 0;

    friend bool operator==(const LineWrap&, const LineWrap&) = default;
};

/// Row starts at every 128th row of a very long line, so that a view can wrap any row from the
/// nearest checkpoint instead of from the line start.
struct WrapCheckpoints {
    /// Char offsets in the line where rows 128, 256, ... begin (rows numbered from 0).
    std::vector<std::uint64_t> checkpoints;
    std::uint64_t line = 0;
    std::uint64_t char_count = 0;
    std::uint64_t continuation_indent = 0;

    friend bool operator==(const WrapCheckpoints&, const WrapCheckpoints&) = default;
};

inline constexpr std::uint64_t k_wrap_checkpoint_rows = 128;

bool is_cjk_break_char(char32_t c);
/// Whether a row may end after `a` and the next begin with `b`.
bool can_break_between(char32_t a, char32_t b);

LineWrap wrap_line(std::span<const char32_t> chars, std::uint64_t width, std::uint64_t tab,
                   HintWidths hints);

/// Whether the first row keeps its indentation whole (never breaks inside or right after it).
enum class WrapIndentFlag : bool {
    Off = false,
    On = true,
};

/// Appends the row starts of `chars` to `out`, whose two indents are preset.
void wrap_row_breaks(std::span<const char32_t> chars, WrapIndentFlag indent_flag,
                     std::uint64_t indent_chars, std::uint64_t width, std::uint64_t tab,
                     HintWidths hints, LineWrap& out);

/// The first break of one row found in a window of the line that starts at the row start.
struct WrapWindowBreak {
    enum class Kind : std::uint8_t {
        /// No break decided inside the window: the row goes on past `position` (or the line
        /// ends there); the caller retries with a larger window unless the line ended.
        Undecided = 0,
        /// The next row starts at `position`.
        Break = 1,
        /// The next row starts after the run of blanks at `position`.
        BreakAfterBlanks = 2,
    };
    Kind kind = Kind::Undecided;
    std::uint64_t position = 0;

    friend bool operator==(const WrapWindowBreak&, const WrapWindowBreak&) = default;
};

WrapWindowBreak wrap_window_chars(std::span<const char32_t> window, std::uint64_t start_column,
                                  WrapIndentFlag indent_flag, std::uint64_t indent_chars,
                                  std::uint64_t width, std::uint64_t tab);
/// The same over bytes that are all below 0x80.
WrapWindowBreak wrap_window_ascii(std::string_view window, std::uint64_t start_column,
                                  WrapIndentFlag indent_flag, std::uint64_t indent_chars,
                                  std::uint64_t width, std::uint64_t tab);

/// (start char, end char) of row `row` of a line.
std::pair<std::uint64_t, std::uint64_t> wrap_row_range(std::span<const std::uint64_t> row_starts,
                                                       std::uint64_t row, std::uint64_t line_chars);

/// How long lines are cut in a large document's view.
struct LongLineView {
    /// Only this many chars of a line are shown (and wrapped); none for no limit.
    std::optional<std::uint64_t> char_limit;
    bool lifted_for_all = false;
    /// Sorted lines for which the limit is lifted.
    std::vector<std::uint64_t> lifted_lines;
};

/// Inputs and outputs of laying out the wrap of a large document line by line.
struct WrapLayoutContext {
    /// Lines at or beyond this index are skipped.
    std::uint64_t line_count = 0;
    LongLineView long_lines;
    /// The positioned inline hints of a line as (char index, width), sorted; none when unset.
    std::function<std::vector<std::pair<std::uint64_t, std::uint64_t>>(std::uint64_t line)>
        hints_at;
    std::uint64_t tab_width = 4;
    std::uint64_t wrap_width = 80;
    /// (line, rows beyond the first) for every line that takes more than one row.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extra_rows;
    /// One record per line of 129 rows or more, in line order.
    std::vector<WrapCheckpoints> checkpoints;
};

/// Wraps one line (its text without the ending) into the layout. Lines without hints are
/// wrapped through windows of about the wrap width, so memory stays bounded by the width and
/// not by the line.
void layout_wrap_line_step(WrapLayoutContext& context, std::uint64_t line, std::string_view text);

/// Whether the checkpoint records (sorted by line) hold one for `line`.
bool line_has_wrap_checkpoints(std::span<const WrapCheckpoints> records, std::uint64_t line);

} // namespace quorv::core
