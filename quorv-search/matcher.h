#pragma once

#include "quorv-core/result.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::search {

/// How a search is described. The first three are the matcher's options, in the order the
/// find bar stores them; the rest only matter to a search in files.
struct SearchOptions {
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;
    /// Walk files that ignore files exclude as well.
    bool include_ignored = false;
    std::string query{};
    /// Comma-separated path patterns; an empty include mask means every file.
    std::string include_mask{};
    std::string exclude_mask{};
    /// A text every match is known to hold; it only shapes the prefilter.
    std::string literal_hint{};
};

/// A match as byte offsets [start, end) into the searched text.
struct MatchRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const MatchRange&, const MatchRange&) = default;
};

namespace detail {
/// Two bytes of a needle at their offsets, looked for together 16 positions at a time before
/// the needle is compared: few positions hold both of a needle's rarest bytes.
struct LiteralProbe {
    std::size_t first = 0;
    std::size_t second = 0;
    std::uint8_t first_byte = 0;
    std::uint8_t second_byte = 0;
    /// OR-ed into the text byte before comparing: 0x20 makes an ASCII letter lower case.
    std::uint8_t first_fold = 0;
    std::uint8_t second_fold = 0;
};
} // namespace detail

/// A byte string looked for as it is: the needle's two rarest bytes are looked for together,
/// many positions at once, before the needle is compared.
class LiteralFinder {
public:
    explicit LiteralFinder(std::string_view needle);
    /// The first occurrence at or after `start`; an empty needle is found at `start`.
    std::optional<std::size_t> find(std::string_view text, std::size_t start) const;
    std::string_view needle() const { return m_needle; }

private:
    std::string m_needle;
    detail::LiteralProbe m_probe;
};

/// An ASCII literal searched without regard to ASCII case: the rarest byte of the needle is
/// looked for first, then the needle is compared around it.
struct CiLiteralFinder {
    std::shared_ptr<const std::string> needle;
    detail::LiteralProbe probe;
    std::size_t rare_index = 0;
    std::uint8_t rare_lower = 0;
    std::uint8_t rare_upper = 0;
    /// The needle holds "k" or "s", which Unicode folding also reaches from non-ASCII chars.
    bool k_or_s = false;
};

/// None when the needle is not plain ASCII or holds nothing but k and s.
std::optional<CiLiteralFinder> ci_literal_finder_new(std::string_view needle);
/// The next position at or after `start` where the needle occurs (ASCII case ignored).
std::optional<std::size_t> ci_literal_find(const CiLiteralFinder& finder, std::string_view text,
                                           std::size_t start);

namespace detail {
struct CompiledRegex;
}

/// A compiled find query. Copies share the compiled engines and the gave-up cell; a matcher
/// is read-only once built (apart from the gave-up cell), so threads may share it.
class SearchMatcher {
public:
    enum class Kind : std::uint8_t {
        ExactLiteral,
        CiLiteral,
        /// Linear-time automata.
        PlainRegex,
        /// Look-around and back-references, with step and depth limits.
        BacktrackRegex,
    };

    Kind kind() const { return m_kind; }
    bool is_regex_kind() const
    {
        return m_kind == Kind::PlainRegex || m_kind == Kind::BacktrackRegex;
    }
    bool whole_word() const { return m_whole_word; }
    bool regex() const { return m_regex; }
    bool multi_line() const { return m_multi_line; }
    bool allow_empty() const { return m_allow_empty; }
    void set_allow_empty(bool allow) { m_allow_empty = allow; }

    /// Set when a backtracking search was abandoned at its limits; cleared by its reader.
    bool gave_up() const { return m_gave_up->load(std::memory_order_relaxed); }
    void clear_gave_up() const { m_gave_up->store(false, std::memory_order_relaxed); }
    void note_gave_up() const { m_gave_up->store(true, std::memory_order_relaxed); }

private:
    friend Result<SearchMatcher> build_search_matcher(std::string_view, const SearchOptions&,
                                                      std::string_view);
    friend std::optional<std::size_t> matcher_candidate_at(const SearchMatcher&, std::string_view,
                                                           std::size_t);
    friend std::optional<std::size_t> matcher_literal_candidate(const SearchMatcher&,
                                                                std::string_view, std::size_t);
    friend bool matcher_line_may_match(const SearchMatcher&, std::string_view);
    friend std::size_t matcher_group_count(const SearchMatcher&);
    friend bool matcher_has_candidates(const SearchMatcher&);
    friend bool matcher_candidates_need_line_feeds(const SearchMatcher&);
    friend SearchMatcher matcher_own_engine(const SearchMatcher&);
    friend std::optional<MatchRange> matcher_find_at(const SearchMatcher&, std::string_view,
                                                     std::size_t);
    friend std::optional<std::size_t> matcher_find_in_bytes(const SearchMatcher&, std::string_view,
                                                            std::size_t);
    friend std::optional<std::size_t> matcher_find_line_candidate(const SearchMatcher&,
                                                                  std::string_view, std::size_t);
    friend std::optional<std::array<std::optional<MatchRange>, 10>>
    matcher_find_groups_at(const SearchMatcher&, std::string_view, std::size_t);

    Kind m_kind = Kind::ExactLiteral;
    std::shared_ptr<const std::string> m_needle;
    detail::LiteralProbe m_probe;
    std::optional<CiLiteralFinder> m_ci;
    std::shared_ptr<const detail::CompiledRegex> m_regex_engine;
    /// Rejects lines cheaply before the main searcher runs (regular expressions only).
    std::optional<CiLiteralFinder> m_prefilter_ci;
    std::shared_ptr<const detail::CompiledRegex> m_prefilter_regex;
    bool m_whole_word = false;
    bool m_regex = false;
    bool m_multi_line = false;
    bool m_allow_empty = false;
    std::shared_ptr<std::atomic<bool>> m_gave_up = std::make_shared<std::atomic<bool>>(false);
};

/// A copy with an engine of its own for a linear-time expression (whose engine otherwise
/// takes a lock shared by all copies at every search), so that threads searching at once do
/// not wait for each other; other kinds are shared as they are.
SearchMatcher matcher_own_engine(const SearchMatcher& matcher);

/// Whether the query can match across line breaks: it holds a line feed, or (as a regular
/// expression) an escaped "n", "r" or "W".
bool query_is_multi_line(std::string_view query, bool regex);

/// Compiles a query with the options' first three fields. `literal_hint` is a text the caller
/// knows every match holds (empty for none); it only shapes the prefilter. An invalid regular
/// expression fails with the engine's own text.
Result<SearchMatcher> build_search_matcher(std::string_view pattern, const SearchOptions& options,
                                           std::string_view literal_hint = {});

/// Whether a linear-time pattern finds, over a run of whole lines, every match it finds on
/// each line alone: no text-boundary escapes, and line-mode anchors never switched off.
bool pattern_is_line_safe(std::string_view pattern);
/// A linear-time pattern that matches on every line on which the backtracking `pattern` can
/// match (assertions dropped, back-references widened); none when a construct has no such
/// form.
std::optional<std::string> rewrite_for_prefilter(std::string_view pattern);

/// The next place at or after `start` where a match may begin: the match itself for literal
/// searchers, the prefilter's next hit for regular expressions. None when nothing further can
/// match, and for an expression without prefilter (search line by line instead); see
/// `matcher_has_candidates`.
std::optional<std::size_t> matcher_candidate_at(const SearchMatcher& matcher, std::string_view text,
                                                std::size_t start);
/// Whether `matcher_candidate_at` can jump over lines: a literal, or a prefilter exists.
bool matcher_has_candidates(const SearchMatcher& matcher);
/// Whether the prefilter is a regular expression (which knows only line feeds as breaks).
bool matcher_candidates_need_line_feeds(const SearchMatcher& matcher);
/// A candidate from a literal searcher or a literal prefilter only; none otherwise.
std::optional<std::size_t> matcher_literal_candidate(const SearchMatcher& matcher,
                                                     std::string_view text, std::size_t start);
/// False only when the prefilter rules out every match in `text`.
bool matcher_line_may_match(const SearchMatcher& matcher, std::string_view text);

/// The next match starting at or after `start`. The whole text is the haystack, so anchors
/// and look-behind see what lies before `start`. For the backtracking kind `text` must be
/// valid UTF-8; an abandoned search answers none and sets the gave-up cell.
std::optional<MatchRange> matcher_find_at(const SearchMatcher& matcher, std::string_view text,
                                          std::size_t start);
/// Capture groups 0 to 9 of a match as byte ranges; none for a group that took no part.
using MatchGroups = std::array<std::optional<MatchRange>, 10>;
/// The match `matcher_find_at` finds, with its groups (a literal has group 0 only).
std::optional<MatchGroups> matcher_find_groups_at(const SearchMatcher& matcher,
                                                  std::string_view text, std::size_t start);
/// The groups a match has, the whole match (group 0) included: 1 for literals.
std::size_t matcher_group_count(const SearchMatcher& matcher);
/// The byte position of the first match at or after `start` in UTF-8 text.
std::optional<std::size_t> matcher_find_in_str(const SearchMatcher& matcher, std::string_view text,
                                               std::size_t start);
/// The same on bytes that need not be UTF-8; only literals and plain regular expressions
/// search, the backtracking kind always answers none.
std::optional<std::size_t> matcher_find_in_bytes(const SearchMatcher& matcher,
                                                 std::string_view bytes, std::size_t start);
/// Where the next line that may hold a match lies, in a run of whole lines: a position at or
/// after `start` (a line start) such that no line before the one holding it holds a match.
/// The next match's start for literals; for an expression with a literal that all its matches
/// hold, that literal's next occurrence, so that the lines without it are skipped unsearched.
/// The backtracking kind needs UTF-8 text, as in `matcher_find_in_str`.
std::optional<std::size_t> matcher_find_line_candidate(const SearchMatcher& matcher,
                                                       std::string_view text, std::size_t start);
/// Whether any match exists in the whole text.
bool matcher_is_match(const SearchMatcher& matcher, std::string_view text);

/// True unless the match's first char and the char before it are both word chars, or its
/// last char and the char after it are (letters, digits, Unicode alphanumerics, "_").
bool match_is_whole_word(std::string_view text, std::size_t start, std::size_t end);

/// Byte length of the UTF-8 char whose lead byte is at `at` (1 at the end of the text).
inline std::size_t utf8_lead_length(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 1;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace quorv::search
