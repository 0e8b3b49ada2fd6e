#pragma once

#include <string>

namespace quorv::pty {

struct Terminal;
struct TermRow;

/// One row as text with its styles as inline SGR sequences (ESC [ ... m at each change).
std::string row_dump(const TermRow& row);
/// The scrollback's lines in the same form, oldest first.
std::string scrollback_dump(const Terminal& t);
/// The shown screen: "cursor COL,ROW", then one line per row prefixed "+" (wraps on) or "|".
std::string screen_dump(const Terminal& t);

} // namespace quorv::pty
