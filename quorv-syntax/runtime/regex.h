#pragma once

#include "quorv-core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::syntax {

namespace detail {
struct Nfa;
struct DfaCache;
} // namespace detail

/// How a matcher over several patterns picks its answer.
enum class MatchSemantics : std::uint8_t {
    /// The longest match wins; among patterns matching that text, the first listed.
    AllMatches,
    /// The match a backtracking engine would report first (ties by pattern order, greedy and
    /// lazy repetitions honoured), except where a repeated body matches empty text: an empty
    /// iteration ends its thread, as in other automaton-based engines.
    LeftmostFirst,
};

struct RegexMatch {
    std::size_t end = 0;
    std::size_t pattern = 0;

    friend bool operator==(const RegexMatch&, const RegexMatch&) = default;
};

/// One automaton over an ordered list of byte-oriented patterns, searched anchored at a start
/// offset with a lazily built DFA. The DFA cache grows during searches up to a fixed size and
/// is then rebuilt from scratch; it sits behind the matcher's lock so any thread may search.
///
/// Pattern syntax: literals (non-ASCII characters match their UTF-8 bytes), ".", classes with
/// ranges, escapes and [:name:] sets, \d \w \s and their negations (ASCII), \xHH, \b \B (ASCII
/// word boundaries), ^ $ \A \z, groups (plain, (?:), named), the flags i, m, s and U in (?flags)
/// and (?flags:...), alternation and the repetitions * + ? {n} {n,} {n,m} with lazy forms.
class RuleMatcher {
public:
    /// Nesting of groups and repetitions beyond this is refused.
    static constexpr int nesting_limit = 64;
    /// Size of one compiled automaton, and of the lazy-DFA cache, in bytes.
    static constexpr std::size_t automaton_limit = 64 * 1024;
    static constexpr std::size_t cache_limit = 64 * 1024;

    /// Fails with the engine's message (syntax errors, nesting, automaton size) as a
    /// definition problem without a location.
    static Result<std::unique_ptr<RuleMatcher>> build(std::span<const std::string> patterns,
                                                      MatchSemantics semantics);
    /// Use `build`.
    explicit RuleMatcher(std::unique_ptr<detail::Nfa> nfa);
    ~RuleMatcher();
    RuleMatcher(const RuleMatcher&) = delete;
    RuleMatcher& operator=(const RuleMatcher&) = delete;

    /// Searches `haystack` anchored at `start`, looking no further than `end` except for one
    /// byte of context that "$" and "\b" see. The byte before `start` is context for "^" and
    /// "\b". Every byte walked costs one step of `steps`, and building a state of the lazy
    /// DFA costs one more per NFA state visited; when the steps run out before the walk ends
    /// the result is no match and `steps` is left at 0.
    std::optional<RegexMatch> search_anchored(std::string_view haystack, std::size_t start,
                                              std::size_t end, std::uint64_t& steps) const;

    /// NFA states visited so far in building the lazy DFA (grows with every state built, also
    /// across cache rebuilds): the work that searches charge to their steps besides bytes.
    std::uint64_t work_done() const;

    std::size_t pattern_count() const;

private:
    std::unique_ptr<detail::Nfa> m_nfa;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<detail::DfaCache> m_cache;
};

} // namespace quorv::syntax
