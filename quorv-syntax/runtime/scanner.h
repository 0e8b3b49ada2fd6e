#pragma once

#include "quorv-syntax/definition/compile.h"
#include "quorv-syntax/token_kind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::syntax {

/// What a scan reports, in text order.
class ScanSink {
public:
    virtual ~ScanSink() = default;

    /// A coloured range [start, end) of the text, in bytes, on character boundaries.
    virtual void range(std::size_t start, std::size_t end, TokenKind kind) = 0;

    /// The scanner's state at the start of the line that begins at `offset` (every line but
    /// the first): a 4-byte stack id to resume from, and whether the line starts inside a
    /// string or comment. Returning false ends the scan.
    virtual bool line_state(std::size_t offset, std::uint32_t state, bool starts_inside) = 0;

    /// Whether line states are recorded at all; when not, none is interned or reported.
    virtual bool wants_line_states() const { return true; }

    /// Colours [start, end) in `language`, leaving what it does not colour in `region_kind`;
    /// false when the language is unknown here, which leaves the whole region in
    /// `region_kind`.
    virtual bool run_embedded(std::string_view language, std::size_t start, std::size_t end,
                              TokenKind region_kind)
    {
        (void)language;
        (void)start;
        (void)end;
        (void)region_kind;
        return false;
    }
};

/// Scans `text` (lines joined by "\n") with a compiled definition. `resume` is the state
/// reported for the line the text starts at, none at the start of a document.
void syntax_scan(const CompiledSyntax& syntax, std::string_view text,
                 std::optional<std::uint32_t> resume, ScanSink& sink);

/// Steps the rule matchers may spend on one line.
inline std::uint64_t line_step_budget(std::size_t line_bytes)
{
    return 64 * static_cast<std::uint64_t>(line_bytes) + 4096;
}

} // namespace quorv::syntax
