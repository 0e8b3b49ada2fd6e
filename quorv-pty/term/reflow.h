#pragma once

#include <cstdint>

// Rebuilding the primary screen and the scrollback for a new size.
namespace quorv::pty {

struct Terminal;

enum class ReflowHistory : std::uint8_t {
    /// Lines may move between the scrollback and the screen.
    Free,
    /// No scrollback line comes back onto the screen (leaving the alternate screen).
    Keep,
};

/// Re-wraps every logical line of the primary screen and scrollback at `cols` and fits the
/// screen to `rows`, keeping the cursor and saved cursor with their text. Returns whether the
/// width changed (the editor's copy of the history is then stale).
bool term_resize_primary(Terminal& t, std::uint32_t cols, std::uint32_t rows,
                         ReflowHistory history);

} // namespace quorv::pty
