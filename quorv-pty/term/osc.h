#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Operating-system commands: titles, colour queries, the working directory, hyperlinks,
// notifications, clipboard writes and the hand-over of shell-integration strings.
namespace quorv::pty {

struct Terminal;

void term_osc_dispatch(Terminal& t, std::span<const std::string_view> params, bool bel);
/// The parameters from `first` on joined with ";", invalid UTF-8 replaced.
std::string osc_join_text(std::span<const std::string_view> params, std::size_t first);
/// The id of a hyperlink target (0: none, ends a link, or over budget).
std::uint16_t term_link_intern(Terminal& t, std::string_view uri);
void term_queue_notification(Terminal& t, std::string_view title, std::string_view body);
/// Base64 that skips CR, LF, space and "="; any other foreign byte fails.
std::optional<std::string> base64_decode_lenient(std::string_view text);
std::string format_rgb_spec(std::uint8_t r, std::uint8_t g, std::uint8_t b);
void term_title_push(Terminal& t);
void term_title_pop(Terminal& t);

} // namespace quorv::pty
