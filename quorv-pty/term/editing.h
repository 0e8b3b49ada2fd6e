#pragma once

#include <cstdint>

// Cursor movement inside the margins, erasing, inserting, deleting, scrolling, the scrollback
// feed and resizing.
namespace quorv::pty {

struct Terminal;

void cursor_up(Terminal& t, std::uint32_t n);
void cursor_down(Terminal& t, std::uint32_t n);
void cursor_goto(Terminal& t, std::uint32_t row, std::uint32_t col);
void cursor_goto_row(Terminal& t, std::uint32_t row);
/// Clamps the cursor into the screen and clears the pending wrap.
void cursor_clamp(Terminal& t);
void tab_forward(Terminal& t, std::uint32_t n);
void tab_backward(Terminal& t, std::uint32_t n);

void term_erase_display(Terminal& t, std::uint32_t mode);
void term_erase_line(Terminal& t, std::uint32_t mode);
void term_erase_cells(Terminal& t, std::uint32_t row, std::uint32_t from, std::uint32_t to);
void term_insert_lines(Terminal& t, std::uint32_t n);
void term_delete_lines(Terminal& t, std::uint32_t n);
void term_scroll_up(Terminal& t, std::uint32_t n);
void term_scroll_down(Terminal& t, std::uint32_t n);
/// Line feed inside the region: scrolls at its bottom row.
void term_line_feed(Terminal& t);
/// Moves the screen's content into the scrollback before a full clear, once per content.
void term_preserve_screen(Terminal& t);

/// New size (0 is taken as 1) and pixel size; reflows the primary screen when the size changed.
void term_resize(Terminal& t, std::uint32_t cols, std::uint32_t rows, std::uint16_t pixel_width,
                 std::uint16_t pixel_height);

} // namespace quorv::pty
