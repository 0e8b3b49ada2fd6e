#pragma once

#include "quorv-syntax/token_kind.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorv::syntax {

struct TokenWriter;

/// What the Makefile analyser carries from line to line.
struct MakeState {
    std::uint64_t define_depth = 0;
    /// The mode of a previous line that ended in a continuation backslash; 255 for none.
    std::uint8_t carried_mode = 255;
};

struct MakeRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    TokenKind kind = TokenKind::Text;
    friend bool operator==(const MakeRange&, const MakeRange&) = default;
};

/// Tokens of one Makefile line (without its newline), sorted by start. `first_style` is the
/// engine style of the line's first non-blank span (255 for none); it tells comment lines.
void make_analyse_line(MakeState& state, std::string_view line, std::uint8_t first_style,
                       std::vector<MakeRange>& out);

/// Feeds the engine's spans of a Makefile run to the analyser line by line; the spans
/// themselves are not written.
class MakeLineSink {
public:
    MakeLineSink(TokenWriter& writer, const MakeState& state);
    /// False stops the run.
    bool span(std::uint32_t s, std::uint32_t e, std::uint8_t style);
    /// Analyses the lines no span completed.
    bool finish();
    const MakeState& state() const { return m_state; }

private:
    bool complete_line();
    std::uint64_t last_line_start() const;

    TokenWriter& m_writer;
    MakeState m_state;
    std::uint32_t m_line_start = 0;
    std::uint8_t m_first_style = 255;
    std::vector<MakeRange> m_ranges;
};

} // namespace quorv::syntax
