#pragma once

#include "quorv-core/result.h"
#include "quorv-search/matcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Helpers of the editor's painters and its Vim mode: a compiled Vim search pattern (kept in a
// one-entry cache) and the find matches that fall into a painted stretch of text.
namespace quorv::search {

namespace detail {
struct VimRegexCode;
}

/// A pattern compiled on the backtracking engine with line anchors. It runs while text is
/// painted, so its searches give up early (a low step limit) and answer "no match" then.
class VimRegex {
public:
    /// The pattern addresses line breaks: it holds an escaped "n" or switches "(?s" on.
    bool multi_line() const { return m_multi_line; }
    /// The next match at or after byte `start`; the text must be UTF-8.
    std::optional<MatchRange> find_at(std::string_view text, std::size_t start) const;

private:
    friend Result<VimRegex> vim_regex_compile(std::string_view, bool);
    std::shared_ptr<const detail::VimRegexCode> m_code;
    bool m_multi_line = false;
};

/// Compiles a regular-expression text; a compile error is the engine's own text.
Result<VimRegex> vim_regex_compile(std::string_view pattern, bool ignore_case);

/// Turns a pattern as the user typed it into the engine's syntax; supplied by the Vim mode.
using VimPatternTranslator = std::function<std::string(std::string_view pattern, bool magic)>;

/// The last compiled pattern, compiled again only when its text or a flag changes.
class VimPatternCache {
public:
    const Result<VimRegex>& get(std::string_view pattern, bool ignore_case, bool magic,
                                const VimPatternTranslator& translate);

private:
    std::string m_pattern;
    bool m_ignore_case = false;
    bool m_magic = false;
    std::optional<Result<VimRegex>> m_compiled;
};

/// A find match or a painted range, in chars.
using CharRange = std::pair<std::uint64_t, std::uint64_t>;

/// The contiguous part of the sorted, non-overlapping `matches` that overlaps [start, end): an
/// empty match belongs to a range that touches it, a non-empty one ending at `start` does not.
/// `requested` grows to cover every range asked about.
std::span<const CharRange> matches_in_range(std::span<const CharRange> matches,
                                            std::optional<CharRange>& requested,
                                            std::uint64_t start, std::uint64_t end);

} // namespace quorv::search
