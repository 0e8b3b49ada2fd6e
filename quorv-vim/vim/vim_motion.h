#pragma once

// Where a motion takes the cursor: lines and display columns, words, finds, bracket pairs,
// paragraphs and the view's rows. Each motion answers with a target and how the desired column
// follows, or with nothing when it cannot move (which fails the command, as in Vim).

#include "quorv-vim/key/vim_key_table.h"
#include "quorv-vim/vim/vim_document.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorv::vim {

/// The last Vim line and the line of a position, clamped to the Vim line count.
std::size_t vim_last_line(const VimDocument& doc);
std::size_t vim_line_of(const VimDocument& doc, std::size_t at);
std::size_t vim_line_first_nonblank(const VimDocument& doc, std::size_t line);
/// On a character of its line (the line start when the line is empty).
std::size_t vim_clamp_normal_cursor(const VimDocument& doc, std::size_t at);
/// Cells before the position; on a tab, the tab's last cell.
std::uint64_t vim_cursor_display_column(const VimDocument& doc, std::size_t at);
/// The position of a line whose display span covers the column (the last character when the
/// line is shorter).
std::size_t vim_position_at_column(const VimDocument& doc, std::size_t line,
                                   std::uint64_t column);

enum class VimColumnRule : std::uint8_t {
    Keep,    // vertical motions aim for the remembered column
    Set,     // the column of the new cursor
    LineEnd, // "$": stick to line ends
};

struct VimMotionTarget {
    std::size_t position = 0;
    VimColumnRule rule = VimColumnRule::Set;
};

struct VimMotionInput {
    VimMotion motion = VimMotion::Left;
    std::uint32_t count = 1;
    bool has_count = false;
    char32_t character = 0;
    std::uint64_t desired_column = 0;
    bool desired_line_end = false;
    std::size_t view_top = 0;
    std::size_t view_bottom = 0;
    std::uint64_t view_columns = 80;
};

std::optional<VimMotionTarget> vim_motion_target(const VimDocument& doc, std::size_t cursor,
                                                 const VimMotionInput& input);

/// The bracket paired with the one at or after `at` on its line, scanning at most `max_lines`
/// lines away; brackets after a backslash and inside quotes on one line are not counted.
std::optional<std::size_t> vim_bracket_pair(const VimDocument& doc, std::size_t at,
                                            std::size_t max_lines);

} // namespace quorv::vim
