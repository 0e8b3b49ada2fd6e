/*
 * Compiles patterns with PCRE2 and runs them under limits so that a search cannot hold up
 * painting. VimPatternCache::get translates a typed pattern and hands it to vim_regex_compile,
 * whose VimRegex then answers find_at calls; copies of a VimRegex share one compiled code.
 * matches_in_range stands apart: it works on matches already found and picks out a stretch by
 * binary search.
 */
#include "quorv-search/vim_pattern.h"

#include "quorv-search/pcre_internal.h"

#include <algorithm>

namespace quorv::search {

namespace detail {

/// Searches made while painting give up after this many steps instead of stalling a frame.
constexpr std::uint32_t k_paint_match_limit = 100'000;
constexpr std::uint32_t k_paint_depth_limit = 10'000;

struct VimRegexCode {
    std::unique_ptr<pcre2_code, PcreCodeDeleter> code;
    std::unique_ptr<pcre2_match_context, PcreContextDeleter> context;
};

} // namespace detail

Result<VimRegex> vim_regex_compile(std::string_view pattern, bool ignore_case)
{
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
    if (ignore_case)
        flags |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     flags, &error_code, &error_offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error_code, message, sizeof message);
        return Failure::text(reinterpret_cast<const char*>(message));
    }
    auto compiled = std::make_shared<detail::VimRegexCode>();
    compiled->code.reset(code);
    // The result is ignored because JIT is just a speed-up: without it pcre2_match interprets the
    // same code.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    compiled->context.reset(pcre2_match_context_create(nullptr));
    if (!compiled->context)
        return Failure::text("out of memory");
    pcre2_set_match_limit(compiled->context.get(), detail::k_paint_match_limit);
    pcre2_set_depth_limit(compiled->context.get(), detail::k_paint_depth_limit);
    VimRegex regex;
    regex.m_code = std::move(compiled);
    regex.m_multi_line = pattern.find("\\n") != std::string_view::npos ||
                         pattern.find("(?s") != std::string_view::npos;
    return regex;
}

std::optional<MatchRange> VimRegex::find_at(std::string_view text, std::size_t start) const
{
    // `start` may equal the text size, where an empty match such as `$` can still be found.
    if (!m_code || start > text.size())
        return std::nullopt;
    if (text.data() == nullptr)
        text = std::string_view("", 0);
    thread_local std::unique_ptr<pcre2_match_data, detail::PcreDataDeleter> data(
        pcre2_match_data_create(1, nullptr));
    if (!data)
        return std::nullopt;
    // Any limit counts as "gave up": no match, never an error.
    const int rc = pcre2_match(m_code->code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                               text.size(), start, 0, data.get(), m_code->context.get());
    // Zero is a match too: PCRE2 returns it when a pattern has more groups than the single offset
    // pair in `data` can hold.
    if (rc < 0)
        return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // A `\K` inside a lookahead can put the match start after its end; the min keeps the range
    // from being reversed.
    return MatchRange{std::min(ovector[0], ovector[1]), ovector[1]};
}

const Result<VimRegex>& VimPatternCache::get(std::string_view pattern, bool ignore_case, bool magic,
                                             const VimPatternTranslator& translate)
{
    if (!m_compiled || pattern != m_pattern || ignore_case != m_ignore_case || magic != m_magic) {
        m_pattern = pattern;
        m_ignore_case = ignore_case;
        m_magic = magic;
        // A failed compile is stored as well, so a bad pattern is not translated again on each
        // call. The returned reference shows the new result after the next change.
        m_compiled = vim_regex_compile(translate(pattern, magic), ignore_case);
    }
    return *m_compiled;
}

std::span<const CharRange> matches_in_range(std::span<const CharRange> matches,
                                            std::optional<CharRange>& requested,
                                            std::uint64_t start, std::uint64_t end)
{
    requested = requested
                    ? CharRange{std::min(requested->first, start), std::max(requested->second, end)}
                    : CharRange{start, end};
    // With start 5 and end 7, {2, 5} is skipped because it ends at 5, {5, 5} is kept since it is
    // empty, and {7, 9} fails `inside` because it begins at the end.
    const auto before = [start](const CharRange& m) {
        return m.second < start || (m.second == start && m.first != m.second);
    };
    const auto first = std::partition_point(matches.begin(), matches.end(), before);
    const auto inside = [end](const CharRange& m) {
        return m.first < end || (m.first == end && m.first == m.second);
    };
    const auto last = std::partition_point(first, matches.end(), inside);
    return {first, last};
}

} // namespace quorv::search
