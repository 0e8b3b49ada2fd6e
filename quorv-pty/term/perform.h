#pragma once

#include <cstdint>
#include <string_view>

// What the parser's callbacks do to a terminal: printing, controls, CSI, ESC and DCS.
namespace quorv::pty {

struct Terminal;
struct CsiParams;

void term_print(Terminal& t, char32_t c);
/// A run of printable ASCII, written straight into the cells where nothing special applies.
void term_print_ascii(Terminal& t, std::string_view run);
void term_execute(Terminal& t, std::uint8_t byte);
void term_csi_dispatch(Terminal& t, const CsiParams& params, std::string_view intermediates,
                       bool ignore, char final_byte);
void term_esc_dispatch(Terminal& t, std::string_view intermediates, char final_byte);
void term_dcs_hook(Terminal& t, const CsiParams& params, std::string_view intermediates,
                   bool ignore, char final_byte);
void term_dcs_put(Terminal& t, std::uint8_t byte);
void term_dcs_unhook(Terminal& t);

/// The version the terminal reports about itself.
inline constexpr std::string_view term_version_text = "0.0.042";

} // namespace quorv::pty
