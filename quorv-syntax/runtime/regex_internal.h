#pragma once

#include "quorv-core/result.h"
#include "quorv-syntax/runtime/regex.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorv::syntax::detail {

using ByteSet = std::array<std::uint64_t, 4>;

inline bool byte_set_has(const ByteSet& set, unsigned char b)
{
    return (set[b >> 6] >> (b & 63)) & 1;
}

inline void byte_set_add(ByteSet& set, unsigned char b)
{
    set[b >> 6] |= std::uint64_t{1} << (b & 63);
}

/// Zero-width assertions, decided from the byte before and the byte after a position.
enum class Look : std::uint8_t {
    StartLine,
    EndLine,
    StartText,
    EndText,
    WordBoundary,
    NotWordBoundary,
};

struct NfaState {
    enum class Kind : std::uint8_t {
        Bytes,
        Epsilon,
        Split,
        Look,
        Match
    };
    Kind kind = Kind::Epsilon;
    Look look = Look::StartText;
    /// Bytes, Epsilon, Look: the next state; Split: the preferred branch.
    std::uint32_t next = 0;
    /// Split: the other branch; Bytes: the byte set; Match: the pattern index.
    std::uint32_t other = 0;
};

/// A Thompson NFA over all patterns of a matcher. `start` leads to each pattern in order.
struct Nfa {
    std::vector<NfaState> states;
    std::vector<ByteSet> sets;
    std::uint32_t start = 0;
    std::size_t patterns = 0;
    MatchSemantics semantics = MatchSemantics::AllMatches;
    /// Bytes that no pattern and no assertion tells apart share a class.
    std::array<std::uint8_t, 256> byte_class{};
    /// One byte of each class.
    std::array<unsigned char, 256> class_byte{};
    std::size_t class_count = 0;
};

/// Parses and compiles the patterns; fails with the engine's message.
Result<std::unique_ptr<Nfa>> compile_nfa(std::span<const std::string> patterns,
                                         MatchSemantics semantics);

inline bool is_word_byte(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

} // namespace quorv::syntax::detail
