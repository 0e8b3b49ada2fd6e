#pragma once

#include "quorv-pty/term/terminal.h"

#include <string>
#include <string_view>

// Helpers that read a terminal the way a test states its expectations.
namespace quorv::pty::testing {

/// A terminal fed with `bytes`.
Terminal fed(std::uint32_t cols, std::uint32_t rows, std::string_view bytes,
             std::uint64_t scrollback = 100);
/// The text of a row of the shown screen, trailing blanks dropped.
std::string row_text(const Terminal& t, std::uint32_t row);
/// Every row of the shown screen joined with "\n", trailing blanks and empty rows dropped.
std::string screen_text(const Terminal& t);
/// The scrollback's texts joined with "\n".
std::string scrollback_text(const Terminal& t);
/// Takes and clears the reply bytes.
std::string take_reply(Terminal& t);

} // namespace quorv::pty::testing
