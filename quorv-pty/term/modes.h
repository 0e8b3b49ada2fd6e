#pragma once

#include "quorv-pty/term/cell.h"

#include <cstdint>
#include <span>
#include <string>

// State switched by escape sequences: the pen, modes, cursor style and keyboard flags, saved
// cursors, the alternate screen and resets.
namespace quorv::pty {

struct Terminal;
struct CsiParams;

void term_sgr(Terminal& t, const CsiParams& params);
void term_set_private_modes(Terminal& t, const CsiParams& params, bool set);
/// DECRQM answer: 0 unknown, 1 set, 2 reset, 3 permanently set.
int private_mode_state(const Terminal& t, std::uint32_t mode);
void term_alt_screen(Terminal& t, bool enter, bool with_cursor_save);
void cursor_save(Terminal& t);
void cursor_restore(Terminal& t);
void term_soft_reset(Terminal& t);
void term_full_reset(Terminal& t);
void term_report_color_scheme(Terminal& t);
void term_cursor_style(Terminal& t, std::uint32_t style);
/// CSI > u, CSI < u, CSI = u and CSI ? u.
void term_keyboard_flags(Terminal& t, char marker, const CsiParams& params);
/// SGR parameter text of a style (without the final "m").
std::string sgr_describe(const CellStyle& style);

} // namespace quorv::pty
