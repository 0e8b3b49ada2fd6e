#pragma once

#include <cstddef>
#include <span>

namespace quorv::core {

/// The next extended grapheme-cluster boundary after `from` in `chars`, treating `from` as a
/// boundary (nothing before it is looked at). Returns `chars.size()` when no boundary lies
/// inside the span.
std::size_t grapheme_next_boundary(std::span<const char32_t> chars, std::size_t from);

/// The last extended grapheme-cluster boundary before `pos` in `chars`, treating the start of
/// the span as a boundary. Returns 0 for `pos` 0.
std::size_t grapheme_prev_boundary(std::span<const char32_t> chars, std::size_t pos);

/// Forward extended grapheme-cluster segmentation, one char at a time: keeps the context that
/// the rules for emoji sequences and regional-indicator pairs need.
class GraphemeScan {
public:
    /// Feeds the next char; returns true when a boundary lies before it. The first char fed
    /// always starts a cluster.
    bool push(char32_t c);

private:
    bool m_started = false;
    unsigned char m_prev = 0;
    bool m_pict_extend = false; // Extended_Pictographic Extend* seen before the previous char
    bool m_pict_zwj = false;    // ... and the previous char is the ZWJ after it
    std::size_t m_regional = 0; // regional indicators in the current run
};

} // namespace quorv::core
