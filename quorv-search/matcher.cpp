#include "quorv-search/matcher.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/large_text.h"
#include "quorv-search/pcre_internal.h"

#include <algorithm>
#include <cstring>
#include <re2/re2.h>
#include <string>

namespace quorv::search {

namespace detail {

/// Bounds for patterns from outside: a backtracking search that needs more gives up.
constexpr std::uint32_t k_pcre_match_limit = 5'000'000;
constexpr std::uint32_t k_pcre_depth_limit = 10'000;

struct CompiledRegex {
    std::unique_ptr<RE2> plain;
    std::unique_ptr<pcre2_code, PcreCodeDeleter> backtrack;
    std::unique_ptr<pcre2_match_context, PcreContextDeleter> context;
};

} // namespace detail

namespace {

int byte_rarity_class(std::uint8_t b)
{
    switch (b) {
    case 'q':
    case 'z':
        return 1;
    case 'j':
    case 'x':
        return 2;
    case 'v':
    case 'w':
    case 'y':
        return 3;
    case 'b':
    case 'f':
    case 'g':
    case 'p':
        return 4;
    case 'c':
    case 'd':
    case 'm':
    case 'u':
        return 5;
    case 'h':
    case 'l':
    case 'n':
    case 'r':
        return 6;
    case 'a':
    case 'i':
    case 'o':
    case 't':
        return 7;
    case 'e':
        return 8;
    case ' ':
        return 12;
    default:
        break;
    }
    if (b >= '0' && b <= '9')
        return 3;
    if (b >= 'a' && b <= 'z')
        return 6; // k and s never get here: they are not candidates
    return 2;
}

std::uint8_t ascii_lower(std::uint8_t b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b;
}

std::uint8_t ascii_upper(std::uint8_t b)
{
    return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b;
}

bool is_k_or_s(std::uint8_t b)
{
    const std::uint8_t l = ascii_lower(b);
    return l == 'k' || l == 's';
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(static_cast<std::uint8_t>(a[i])) !=
            ascii_lower(static_cast<std::uint8_t>(b[i])))
            return false;
    }
    return true;
}

std::optional<std::size_t> find_two_bytes(std::string_view text, std::size_t from,
                                          std::size_t until, std::uint8_t a, std::uint8_t b)
{
    if (from >= until)
        return std::nullopt;
    const char* base = text.data();
    if (a == b) {
        const void* hit = std::memchr(base + from, a, until - from);
        if (hit == nullptr)
            return std::nullopt;
        return static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    }
    for (std::size_t i = from; i < until; ++i) {
        const auto c = static_cast<std::uint8_t>(base[i]);
        if (c == a || c == b)
            return i;
    }
    return std::nullopt;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t n = utf8_lead_length(text, at);
    if (at + n > text.size() || lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0))
        n = 1;
    *length = n;
    if (n == 1)
        return lead < 0x80 ? lead : 0xFFFD;
    char32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
    return c;
}

/// The char that ends just before `at` (none at the start).
std::optional<char32_t> char_before(std::string_view text, std::size_t at)
{
    if (at == 0)
        return std::nullopt;
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t length = 0;
    return decode_at(text, start, &length);
}

bool is_word_char(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    return core::unicode_is_alphanumeric(c);
}

std::optional<MatchRange> pcre_find(const detail::CompiledRegex& engine,
                                    const SearchMatcher& matcher, std::string_view text,
                                    std::size_t start)
{
    thread_local std::unique_ptr<pcre2_match_data, detail::PcreDataDeleter> data(
        pcre2_match_data_create(1, nullptr));
    if (!data)
        return std::nullopt;
    // The UTF check costs a pass over the subject; do it once per text, at its first search.
    std::uint32_t options = PCRE2_NO_UTF_CHECK;
    if (start == 0 && !core::utf8_is_valid(text))
        return std::nullopt;
    int rc = pcre2_match(engine.backtrack.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                         text.size(), start, options, data.get(), engine.context.get());
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc < 0) {
        matcher.note_gave_up();
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // \K can put the start after the end; treat the match as empty at its end.
    std::size_t begin = std::min(ovector[0], ovector[1]);
    return MatchRange{begin, ovector[1]};
}

std::optional<MatchRange> re2_find(const RE2& re, std::string_view text, std::size_t start)
{
    re2::StringPiece found;
    if (!re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(), RE2::UNANCHORED,
                  &found, 1))
        return std::nullopt;
    const auto begin = static_cast<std::size_t>(found.data() - text.data());
    return MatchRange{begin, begin + found.size()};
}

} // namespace

std::optional<CiLiteralFinder> ci_literal_finder_new(std::string_view needle)
{
    bool only_k_or_s = true;
    for (char c : needle) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x80)
            return std::nullopt;
        if (!is_k_or_s(b))
            only_k_or_s = false;
    }
    if (only_k_or_s)
        return std::nullopt;
    CiLiteralFinder finder;
    finder.needle = std::make_shared<const std::string>(needle);
    int best = 1000;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(needle[i]);
        if (is_k_or_s(b)) {
            finder.k_or_s = true;
            continue;
        }
        const int rarity = byte_rarity_class(ascii_lower(b));
        if (rarity < best) {
            best = rarity;
            finder.rare_index = i;
        }
    }
    const auto rare = static_cast<std::uint8_t>(needle[finder.rare_index]);
    finder.rare_lower = ascii_lower(rare);
    finder.rare_upper = ascii_upper(rare);
    return finder;
}

std::optional<std::size_t> ci_literal_find(const CiLiteralFinder& finder, std::string_view text,
                                           std::size_t start)
{
    const std::string& needle = *finder.needle;
    const std::size_t n = needle.size();
    if (start > text.size() || text.size() - start < n)
        return std::nullopt;
    // Without k or s only positions where the whole needle fits can hold the rare byte.
    const std::size_t until =
        finder.k_or_s ? text.size() : text.size() - (n - finder.rare_index - 1);
    std::size_t from = start + finder.rare_index;
    while (true) {
        std::optional<std::size_t> hit =
            find_two_bytes(text, from, until, finder.rare_lower, finder.rare_upper);
        if (!hit)
            return std::nullopt;
        const std::size_t pos = *hit;
        if (pos >= finder.rare_index) {
            const std::size_t candidate = pos - finder.rare_index;
            if (candidate >= start && candidate + n <= text.size() &&
                equal_ignoring_ascii_case(needle, text.substr(candidate, n)))
                return candidate;
        }
        if (finder.k_or_s) {
            const std::size_t lo =
                std::max(start, pos >= 3 * finder.rare_index ? pos - 3 * finder.rare_index : 0);
            const std::size_t hi = std::min(text.size(), pos + 3 * (n - finder.rare_index - 1) + 1);
            for (std::size_t i = lo; i < hi; ++i) {
                if (static_cast<std::uint8_t>(text[i]) >= 0x80)
                    return lo;
            }
        }
        from = pos + 1;
    }
}

bool query_is_multi_line(std::string_view query, bool regex)
{
    if (query.find('\n') != std::string_view::npos)
        return true;
    if (!regex)
        return false;
    for (std::size_t i = 0; i + 1 < query.size(); ++i) {
        if (query[i] != '\\')
            continue;
        const char next = query[i + 1];
        if (next == 'n' || next == 'r' || next == 'W')
            return true;
        ++i;
    }
    return false;
}

Result<SearchMatcher> build_search_matcher(std::string_view pattern, SearchOptions options)
{
    SearchMatcher matcher;
    matcher.m_whole_word = options.whole_word;
    matcher.m_regex = options.regex;
    matcher.m_multi_line = query_is_multi_line(pattern, options.regex);
    if (!options.regex && !matcher.m_multi_line) {
        if (options.match_case) {
            matcher.m_kind = SearchMatcher::Kind::ExactLiteral;
            matcher.m_needle = std::make_shared<const std::string>(pattern);
            return matcher;
        }
        std::optional<CiLiteralFinder> finder = ci_literal_finder_new(pattern);
        if (finder && !finder->k_or_s) {
            matcher.m_kind = SearchMatcher::Kind::CiLiteral;
            matcher.m_ci = std::move(finder);
            return matcher;
        }
    }
    const std::string source =
        options.regex ? std::string(pattern)
                      : RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
    auto engine = std::make_shared<detail::CompiledRegex>();
    RE2::Options re2_options;
    re2_options.set_case_sensitive(options.match_case);
    re2_options.set_log_errors(false);
    // Anchors match at line starts and ends, so a block of lines searched at once finds what
    // the lines searched one by one would.
    engine->plain = std::make_unique<RE2>("(?m)" + source, re2_options);
    if (engine->plain->ok()) {
        matcher.m_kind = SearchMatcher::Kind::PlainRegex;
        matcher.m_regex_engine = std::move(engine);
        return matcher;
    }
    const std::string plain_error = engine->plain->error();
    engine->plain.reset();

    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
    if (!options.match_case)
        flags |= PCRE2_CASELESS;
    pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
    if (compile_context != nullptr)
        pcre2_set_newline(compile_context, PCRE2_NEWLINE_ANYCRLF);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                     flags, &error_code, &error_offset, compile_context);
    pcre2_compile_context_free(compile_context);
    if (code == nullptr)
        return Failure::text(plain_error);
    engine->backtrack.reset(code);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter runs
    engine->context.reset(pcre2_match_context_create(nullptr));
    if (!engine->context)
        return Failure::text(plain_error);
    pcre2_set_match_limit(engine->context.get(), detail::k_pcre_match_limit);
    pcre2_set_depth_limit(engine->context.get(), detail::k_pcre_depth_limit);
    matcher.m_kind = SearchMatcher::Kind::BacktrackRegex;
    matcher.m_regex_engine = std::move(engine);
    return matcher;
}

std::optional<MatchRange> matcher_find_at(const SearchMatcher& matcher, std::string_view text,
                                          std::size_t start)
{
    if (start > text.size())
        return std::nullopt;
    if (text.data() == nullptr)
        text = std::string_view("", 0); // the engines want a real pointer
    switch (matcher.m_kind) {
    case SearchMatcher::Kind::ExactLiteral: {
        const std::string& needle = *matcher.m_needle;
        if (needle.empty())
            return MatchRange{start, start};
        const void* hit =
            memmem(text.data() + start, text.size() - start, needle.data(), needle.size());
        if (hit == nullptr)
            return std::nullopt;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        return MatchRange{at, at + needle.size()};
    }
    case SearchMatcher::Kind::CiLiteral: {
        std::optional<std::size_t> at = ci_literal_find(*matcher.m_ci, text, start);
        if (!at)
            return std::nullopt;
        return MatchRange{*at, *at + matcher.m_ci->needle->size()};
    }
    case SearchMatcher::Kind::PlainRegex:
        return re2_find(*matcher.m_regex_engine->plain, text, start);
    case SearchMatcher::Kind::BacktrackRegex:
        return pcre_find(*matcher.m_regex_engine, matcher, text, start);
    }
    return std::nullopt;
}

std::optional<MatchGroups> matcher_find_groups_at(const SearchMatcher& matcher,
                                                  std::string_view text, std::size_t start)
{
    if (start > text.size())
        return std::nullopt;
    if (text.data() == nullptr)
        text = std::string_view("", 0);
    MatchGroups groups;
    if (matcher.m_kind == SearchMatcher::Kind::PlainRegex) {
        const RE2& re = *matcher.m_regex_engine->plain;
        const int count =
            std::min(static_cast<int>(groups.size()), re.NumberOfCapturingGroups() + 1);
        std::array<re2::StringPiece, 10> found;
        if (!re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(),
                      RE2::UNANCHORED, found.data(), count))
            return std::nullopt;
        for (int i = 0; i < count; ++i) {
            if (found[i].data() == nullptr)
                continue;
            const auto begin = static_cast<std::size_t>(found[i].data() - text.data());
            groups[i] = MatchRange{begin, begin + found[i].size()};
        }
        return groups;
    }
    if (matcher.m_kind == SearchMatcher::Kind::BacktrackRegex) {
        thread_local std::unique_ptr<pcre2_match_data, detail::PcreDataDeleter> data(
            pcre2_match_data_create(static_cast<std::uint32_t>(groups.size()), nullptr));
        if (!data || (start == 0 && !core::utf8_is_valid(text)))
            return std::nullopt;
        const detail::CompiledRegex& engine = *matcher.m_regex_engine;
        const int rc =
            pcre2_match(engine.backtrack.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                        text.size(), start, PCRE2_NO_UTF_CHECK, data.get(), engine.context.get());
        if (rc == PCRE2_ERROR_NOMATCH)
            return std::nullopt;
        if (rc < 0) {
            matcher.note_gave_up();
            return std::nullopt;
        }
        // 0 means more groups than the match data holds: all of its pairs are set.
        const std::size_t count = rc == 0 ? groups.size() : static_cast<std::size_t>(rc);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        for (std::size_t i = 0; i < count && i < groups.size(); ++i) {
            if (ovector[2 * i] == PCRE2_UNSET)
                continue;
            groups[i] =
                MatchRange{std::min(ovector[2 * i], ovector[2 * i + 1]), ovector[2 * i + 1]};
        }
        return groups;
    }
    std::optional<MatchRange> whole = matcher_find_at(matcher, text, start);
    if (!whole)
        return std::nullopt;
    groups[0] = whole;
    return groups;
}

std::optional<std::size_t> matcher_find_in_str(const SearchMatcher& matcher, std::string_view text,
                                               std::size_t start)
{
    std::optional<MatchRange> found = matcher_find_at(matcher, text, start);
    if (!found)
        return std::nullopt;
    return found->start;
}

std::optional<std::size_t> matcher_find_in_bytes(const SearchMatcher& matcher,
                                                 std::string_view bytes, std::size_t start)
{
    if (matcher.m_kind == SearchMatcher::Kind::BacktrackRegex)
        return std::nullopt;
    return matcher_find_in_str(matcher, bytes, start);
}

bool matcher_is_match(const SearchMatcher& matcher, std::string_view text)
{
    return matcher_find_at(matcher, text, 0).has_value();
}

bool match_is_whole_word(std::string_view text, std::size_t start, std::size_t end)
{
    if (start < end) {
        std::size_t length = 0;
        const char32_t first = decode_at(text, start, &length);
        std::optional<char32_t> before = char_before(text, start);
        if (before && is_word_char(*before) && is_word_char(first))
            return false;
        std::optional<char32_t> last = char_before(text, end);
        if (end < text.size()) {
            const char32_t after = decode_at(text, end, &length);
            if (last && is_word_char(*last) && is_word_char(after))
                return false;
        }
    }
    return true;
}

} // namespace quorv::search
