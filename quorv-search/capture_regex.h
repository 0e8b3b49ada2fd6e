#pragma once

#include "quorv-core/result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorv::search {

namespace detail {
struct CaptureEngine;
}

/// A group's bytes [start, end) in the subject.
struct CaptureSpan {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const CaptureSpan&, const CaptureSpan&) = default;
};

/// The groups of one match: index 0 is the whole match, then the groups by number; a group
/// that took no part is absent.
struct CaptureMatch {
    std::vector<std::optional<CaptureSpan>> groups;

    const std::optional<CaptureSpan>& group(std::size_t number) const;
    /// The group's text in `subject`; none when it took no part.
    std::optional<std::string_view> text(std::string_view subject, std::size_t number) const;
};

/// A backtracking pattern with named groups ("(?P<name>...)"), inline flags, lazy
/// quantifiers and Unicode-aware classes, for fixed patterns the program builds itself. "^"
/// and "$" stand for the subject's ends. Copies share the compiled code; matching is
/// read-only, so threads may share one pattern. A subject that is not UTF-8 never matches, and
/// a search that exceeds the step limits counts as no match.
class CaptureRegex {
public:
    /// Fails with the engine's message and the offset of the fault.
    static Result<CaptureRegex> compile(std::string_view source);

    /// The number of a named group; none when the pattern has no such group.
    std::optional<std::size_t> group_number(std::string_view name) const;
    std::size_t group_count() const;

    /// The leftmost match at or after byte `start` of `subject`.
    std::optional<CaptureMatch> match(std::string_view subject, std::size_t start = 0) const;
    /// Whether the pattern matches anywhere, without collecting groups.
    bool is_match(std::string_view subject) const;

private:
    std::shared_ptr<const detail::CaptureEngine> m_engine;
};

} // namespace quorv::search
