/*
 * Compiles a query into one of four engines and finds matches, or mere candidates, in text. Plain
 * strings go to a two-byte literal probe, with or without regard to ASCII case; expressions go to
 * RE2, and those RE2 refuses to PCRE2 with limits on its work. build_search_matcher picks the
 * engine and, for single-line queries run as expressions, tries to add a prefilter. The candidate
 * functions use that prefilter to skip text; a candidate only says where a match may lie, and
 * matcher_find_at settles it. Positions are byte offsets into the text.
 */
#include "quorv-search/matcher.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/large_text.h"
#include "quorv-search/pcre_internal.h"

#include <algorithm>
#include <cstring>
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorv::search {

namespace detail {

/// Bounds for patterns from outside: a backtracking search that needs more gives up.
constexpr std::uint32_t k_pcre_match_limit = 5'000'000;
// When a search passes one of these limits, pcre2_match returns a negative code. The search
// functions then call note_gave_up on the matcher and answer as if nothing matched.
constexpr std::uint32_t k_pcre_depth_limit = 10'000;

// Holds one engine at a time: either plain, or backtrack together with its context. Prefilter
// engines fill plain alone and leave the required literal empty.
struct CompiledRegex {
    std::unique_ptr<RE2> plain;
    /// A literal every match of `plain` holds (lower-case ASCII, compared without regard to
    /// ASCII case), when the expression has one: lines without it are never searched.
    std::string required;
    // Set up only when the required literal is not empty.
    LiteralProbe required_probe;
    std::unique_ptr<pcre2_code, PcreCodeDeleter> backtrack;
    std::unique_ptr<pcre2_match_context, PcreContextDeleter> context;
};

} // namespace detail

namespace {

// Ranks how often a byte is expected in text, lower meaning rarer. The ranks only steer which
// bytes are probed first; the whole needle is compared afterwards, so a poor rank costs time but
// loses no match.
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
    // Upper-case letters, punctuation, control bytes and bytes from 0x80 end up here. Searches
    // that ignore case lower the byte before asking.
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

// Under Unicode case folding these two letters also equal non-ASCII chars: the Kelvin sign (three
// bytes in UTF-8) and the long s (two bytes). A comparison that folds ASCII only would miss those,
// so needles with k or s need separate handling.
bool is_k_or_s(std::uint8_t b)
{
    const std::uint8_t l = ascii_lower(b);
    return l == 'k' || l == 's';
}

// Compares over the length of the first argument; the second must be at least as long.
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
    // The rare byte is the same in both cases when it is no letter, and then one memchr does the
    // job.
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

/// Picks the needle's two rarest bytes (at different offsets when it has two bytes, of
/// different values when it can). `fold` compares letters without regard to ASCII case.
detail::LiteralProbe literal_probe_new(std::string_view needle, bool fold)
{
    // The needle must not be empty, since its first byte is read in any case; callers test for
    // that.
    detail::LiteralProbe probe;
    const auto rarity = [&](std::size_t i) {
        const auto b = static_cast<std::uint8_t>(needle[i]);
        return byte_rarity_class(fold ? ascii_lower(b) : b);
    };
    for (std::size_t i = 1; i < needle.size(); ++i) {
        if (rarity(i) < rarity(probe.first))
            probe.first = i;
    }
    int best = 1000;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        // A one-byte needle has no other offset, so both probes fall on the same byte.
        if (i == probe.first && needle.size() > 1)
            continue;
        // A second byte equal to the first rules out less.
        const int score = rarity(i) * 2 + (needle[i] == needle[probe.first] ? 1 : 0);
        if (score < best) {
            best = score;
            probe.second = i;
        }
    }
    const auto setup = [&](std::size_t at, std::uint8_t& byte, std::uint8_t& mask) {
        const auto b = static_cast<std::uint8_t>(needle[at]);
        const bool letter = ascii_lower(b) != ascii_upper(b);
        // OR with 0x20 maps both cases of a letter to the lower one. Other bytes get no mask,
        // because it would merge unrelated ones, such as "[" and "{".
        mask = fold && letter ? 0x20 : 0;
        byte = fold ? ascii_lower(b) : b;
    };
    setup(probe.first, probe.first_byte, probe.first_fold);
    setup(probe.second, probe.second_byte, probe.second_fold);
    return probe;
}

/// The first position at or after `start` where the needle occurs (letters compared without
/// regard to ASCII case when `fold`).
std::optional<std::size_t> literal_probe_find(const detail::LiteralProbe& probe,
                                              std::string_view needle, bool fold,
                                              std::string_view text, std::size_t start)
{
    const std::size_t n = needle.size();
    // The first test has to come first: with a start past the end, the subtraction would wrap
    // around.
    if (start > text.size() || text.size() - start < n)
        return std::nullopt;
    const char* data = text.data();
    const std::size_t last = text.size() - n;
    const auto verify = [&](std::size_t at) {
        return fold ? equal_ignoring_ascii_case(needle, text.substr(at, n))
                    : std::memcmp(needle.data(), data + at, n) == 0;
    };
    std::size_t at = start;
#if defined(__SSE2__)
    const __m128i first_byte = _mm_set1_epi8(static_cast<char>(probe.first_byte));
    const __m128i second_byte = _mm_set1_epi8(static_cast<char>(probe.second_byte));
    const __m128i first_fold = _mm_set1_epi8(static_cast<char>(probe.first_fold));
    const __m128i second_fold = _mm_set1_epi8(static_cast<char>(probe.second_fold));
    // Tests 16 positions at once: bit i of the result is set when both probe bytes fit a needle
    // starting at from + i.
    const auto candidates = [&](std::size_t from) {
        const __m128i a = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + probe.first)),
            first_fold);
        const __m128i b = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + probe.second)),
            second_fold);
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first_byte), _mm_cmpeq_epi8(b, second_byte))));
    };
    // Every load of a step ends before the text does: its last position is at most `last`.
    while (at + 31 <= last) {
        unsigned low = candidates(at);
        unsigned high = candidates(at + 16);
        // Bit k stands for position at + k, and bits are taken from the lowest up, so the first
        // verified candidate is the leftmost match.
        std::uint32_t mask = low | (high << 16);
        while (mask != 0) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (verify(candidate))
                return candidate;
            // Clears the lowest set bit, which is the candidate that just failed.
            mask &= mask - 1;
        }
        at += 32;
    }
#endif
    // Covers the last positions, too few for a full step of 32, or the whole text where SSE2 is
    // not available.
    for (; at <= last; ++at) {
        if ((static_cast<std::uint8_t>(data[at + probe.first]) | probe.first_fold) ==
                probe.first_byte &&
            (static_cast<std::uint8_t>(data[at + probe.second]) | probe.second_fold) ==
                probe.second_byte &&
            verify(at))
            return at;
    }
    return std::nullopt;
}

// The position must lie inside the text. A stray continuation byte, an impossible lead byte or a
// char cut off by the end of the text gives U+FFFD with length 1, so a caller can still step
// forward.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t n = utf8_lead_length(text, at);
    if (at + n > text.size() || lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0))
        n = 1;
    *length = n;
    if (n == 1)
        return lead < 0x80 ? lead : 0xFFFD;
    // The shift leaves just the payload bits of the lead byte. For the bytes C3 A9 the mask is
    // 0x1F, so the lead gives 3, and 3 * 64 + 0x29 makes 0xE9.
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
    // Steps back over continuation bytes, but no further than four bytes in all, the longest UTF-8
    // char; malformed text thus cannot cause a long walk.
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
    // Match data is written during a search, so each thread keeps its own. It has room for one
    // pair, which is enough for the whole match.
    thread_local std::unique_ptr<pcre2_match_data, detail::PcreDataDeleter> data(
        pcre2_match_data_create(1, nullptr));
    if (!data)
        return std::nullopt;
    // The UTF check costs a pass over the subject; do it once per text, at its first search.
    std::uint32_t options = PCRE2_NO_UTF_CHECK;
    // PCRE2 is told to skip its own check, so a caller that starts past 0 must already know that
    // the text is valid UTF-8.
    if (start == 0 && !core::utf8_is_valid(text))
        return std::nullopt;
    int rc = pcre2_match(engine.backtrack.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                         text.size(), start, options, data.get(), engine.context.get());
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    // A result of 0 is still a match: it says that the pattern set more groups than the single
    // pair can hold. Only negative codes are failures.
    if (rc < 0) {
        matcher.note_gave_up();
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // \K can put the start after the end; treat the match as empty at its end.
    std::size_t begin = std::min(ovector[0], ovector[1]);
    return MatchRange{begin, ovector[1]};
}

// The whole text is handed over together with a start offset, not a shortened view, so that
// anchors and word boundaries at the start still see the chars before it.
std::optional<MatchRange> re2_find(const RE2& re, std::string_view text, std::size_t start)
{
    re2::StringPiece found;
    if (!re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(), RE2::UNANCHORED,
                  &found, 1))
        return std::nullopt;
    const auto begin = static_cast<std::size_t>(found.data() - text.data());
    return MatchRange{begin, begin + found.size()};
}

/// The longest literal that every match of the expression holds, as the engine's own
/// analysis finds it; empty when there is none that a search ignoring only ASCII case can
/// look for. Case-insensitive matching maps non-ASCII chars onto "k" and "s", so literals
/// holding them are left out unless the expression is case-sensitive throughout.
std::string required_literal(const std::string& pattern, const RE2::Options& options,
                             bool case_folds)
{
    // The argument is the shortest literal the filter collects; shorter ones are no use to it.
    re2::FilteredRE2 filter(3);
    int id = 0;
    if (filter.Add(pattern, options, &id) != RE2::NoError)
        return {};
    std::vector<std::string> atoms;
    filter.Compile(&atoms);
    // The filter knows each literal by its index in the list, so this list says that all of them
    // were found.
    std::vector<int> present(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        present[i] = static_cast<int>(i);
    std::string best;
    std::vector<int> potential;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::string& atom = atoms[i];
        const bool usable = std::all_of(atom.begin(), atom.end(), [&](char c) {
            const auto b = static_cast<std::uint8_t>(c);
            // Keeps to printable ASCII, which a search folding ASCII case can handle.
            return b >= 0x20 && b < 0x7F && !(case_folds && is_k_or_s(b));
        });
        // Only a longer literal can replace the best one, so shorter ones skip the costly test,
        // and the first of equal length stays.
        if (!usable || atom.size() <= best.size())
            continue;
        // Required: without it the filter rules the expression out.
        std::vector<int> others = present;
        // Asks the filter what could still match if all literals but this one were present. For
        // "abc|def" leaving out either one still leaves the other branch, so neither is required;
        // for "foo.*quux" both are, and "quux" wins by length.
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        filter.AllPotentials(others, &potential);
        if (potential.empty())
            best = atom;
    }
    return best;
}

} // namespace

LiteralFinder::LiteralFinder(std::string_view needle)
    : m_needle(needle)
{
    // The probe needs at least one byte, so an empty needle goes without.
    if (!m_needle.empty())
        m_probe = literal_probe_new(m_needle, false);
}

std::optional<std::size_t> LiteralFinder::find(std::string_view text, std::size_t start) const
{
    // An empty needle is found at any start up to and including the end of the text.
    if (m_needle.empty())
        return start <= text.size() ? std::optional(start) : std::nullopt;
    return literal_probe_find(m_probe, m_needle, false, text, start);
}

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
    // Also ends here for an empty needle, as the flag was never cleared. With nothing but k and s,
    // each char may stand in the text as a non-ASCII one, so there is no byte that a match is sure
    // to hold.
    if (only_k_or_s)
        return std::nullopt;
    CiLiteralFinder finder;
    finder.needle = std::make_shared<const std::string>(needle);
    int best = 1000;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(needle[i]);
        // For the same reason these two are passed over as the rare byte, but noted, because they
        // change how the search has to run.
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
    finder.probe = literal_probe_new(needle, true);
    return finder;
}

std::optional<std::size_t> ci_literal_find(const CiLiteralFinder& finder, std::string_view text,
                                           std::size_t start)
{
    const std::string& needle = *finder.needle;
    const std::size_t n = needle.size();
    // Without k or s every match has the needle's own length and an ASCII-only comparison is
    // exact, so the answer is a true match.
    if (!finder.k_or_s)
        return literal_probe_find(finder.probe, needle, true, text, start);
    if (start > text.size() || text.size() - start < n)
        return std::nullopt;
    // Without k or s only positions where the whole needle fits can hold the rare byte.
    const std::size_t until =
        finder.k_or_s ? text.size() : text.size() - (n - finder.rare_index - 1);
    // A match at the start has its rare byte at least this far in, and further if a k or s before
    // it is a multi-byte char.
    std::size_t from = start + finder.rare_index;
    while (true) {
        std::optional<std::size_t> hit =
            find_two_bytes(text, from, until, finder.rare_lower, finder.rare_upper);
        if (!hit)
            return std::nullopt;
        const std::size_t pos = *hit;
        if (pos >= finder.rare_index) {
            const std::size_t candidate = pos - finder.rare_index;
            // The plain ASCII form of the needle around this byte is a match, and its exact
            // position is returned.
            if (candidate >= start && candidate + n <= text.size() &&
                equal_ignoring_ascii_case(needle, text.substr(candidate, n)))
                return candidate;
        }
        if (finder.k_or_s) {
            // A needle char takes at most three bytes, which bounds how far a match around this
            // rare byte can reach. For "skip" the rare byte is "p" at index 3; found at 20, bytes
            // 11 to 20 are looked at. A non-ASCII byte there may be a folded k or s, so the start
            // of the stretch is returned as a candidate, which may turn out to be no match.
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
    // A real line feed makes any query multi-line, even one that is not an expression.
    if (query.find('\n') != std::string_view::npos)
        return true;
    if (!regex)
        return false;
    for (std::size_t i = 0; i + 1 < query.size(); ++i) {
        if (query[i] != '\\')
            continue;
        // Each of these escapes can take in a line break.
        const char next = query[i + 1];
        if (next == 'n' || next == 'r' || next == 'W')
            return true;
        // Steps over the escaped char, so that in an escaped backslash followed by "n" the second
        // backslash is not read as the start of "\n".
        ++i;
    }
    return false;
}

namespace {

RE2::Options plain_options(bool match_case)
{
    RE2::Options options;
    options.set_case_sensitive(match_case);
    options.set_log_errors(false);
    // Big case-insensitive Unicode classes overflow the default budget and leave the DFA.
    options.set_max_mem(64 << 20);
    return options;
}

std::string quote_literal(std::string_view text)
{
    return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}

/// A regular-expression prefilter: the source compiled for runs of whole lines.
std::shared_ptr<const detail::CompiledRegex> compile_prefilter(const std::string& source,
                                                               bool match_case)
{
    auto engine = std::make_shared<detail::CompiledRegex>();
    const RE2::Options options = plain_options(match_case);
    // With this flag "^" and "$" hold at each line of a stretch and not just at its ends.
    engine->plain = std::make_unique<RE2>("(?m)" + source, options);
    // A failure here does not fail the query: the matcher goes without a prefilter, and
    // matcher_line_may_match then answers true.
    if (!engine->plain->ok())
        return nullptr;
    return engine;
}

/// Skips a group from its "(" to its matching ")"; `at` is left after it. False when the
/// pattern ends first.
bool skip_group(std::string_view p, std::size_t& at)
{
    // Expects the position to be on the opening parenthesis; the depth goes from 0 to 1 there and
    // back to 0 at its partner.
    int depth = 0;
    bool in_class = false;
    for (; at < p.size(); ++at) {
        const char c = p[at];
        // Together with the loop's own step this passes two chars, so escaped parentheses and
        // brackets are not counted.
        if (c == '\\') {
            ++at;
            continue;
        }
        if (in_class) {
            if (c == ']')
                in_class = false;
            continue;
        }
        if (c == '[') {
            // Parentheses inside a class are plain chars. A "]" directly after "[" or "[^" belongs
            // to the class, so it is stepped over here.
            in_class = true;
            if (at + 1 < p.size() && p[at + 1] == '^')
                ++at;
            if (at + 1 < p.size() && p[at + 1] == ']')
                ++at;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            ++at;
            return true;
        }
    }
    return false;
}

} // namespace

// Tells whether an expression run over many lines at once finds what it would find on the lines
// one by one. "\A" and "\z" hold only at the ends of the whole stretch, and a group that switches
// off the "m" flag undoes the line anchors put in front, so these answer false.
bool pattern_is_line_safe(std::string_view pattern)
{
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 < pattern.size() && !in_class &&
                (pattern[i + 1] == 'A' || pattern[i + 1] == 'z'))
                return false;
            ++i;
            continue;
        }
        if (in_class) {
            if (c == ']')
                in_class = false;
            continue;
        }
        if (c == '[') {
            in_class = true;
            continue;
        }
        if (c != '(' || i + 1 >= pattern.size() || pattern[i + 1] != '?')
            continue;
        bool negated = false;
        // Walks the flag letters after "(?" and stops at the first other char. In "(?i-m)" the "i"
        // is passed, the "-" sets negated and the "m" then answers false; in "(?:a)" the ":" ends
        // the walk at once.
        for (std::size_t j = i + 2; j < pattern.size(); ++j) {
            const char f = pattern[j];
            if (f == '-') {
                negated = true;
            } else if (f == 'm' || f == 'R') {
                if (negated)
                    return false;
            } else if (f != 'U' && f != 'i' && f != 's' && f != 'u' && f != 'x') {
                break;
            }
        }
    }
    return true;
}

// Rewrites an expression that RE2 refused into one it may accept, for use as a prefilter. The
// result may match more than the original but must not match less, because text without a
// candidate is skipped. A construct that cannot be widened this way gives none, and the query runs
// without a prefilter.
std::optional<std::string> rewrite_for_prefilter(std::string_view p)
{
    // The backtracking engine runs with Unicode classes; the plain engine's \w, \d and \s are
    // ASCII, so they are widened to what the backtracking engine takes (their negations are
    // already wider there).
    const auto widened = [](char e, bool in_class) -> std::optional<std::string_view> {
        switch (e) {
        case 'w':
            // Inside a class only the members are spliced in; outside they need brackets of their
            // own.
            return in_class ? "\\p{L}\\p{N}\\p{M}\\p{Pc}_" : "[\\p{L}\\p{N}\\p{M}\\p{Pc}_]";
        case 'd':
            return "\\p{Nd}";
        case 's':
            return in_class ? "\\s\\p{Z}\\x{85}" : "[\\s\\p{Z}\\x{85}]";
        default:
            return std::nullopt;
        }
    };
    std::string out;
    out.reserve(p.size() + 8);
    for (std::size_t at = 0; at < p.size();) {
        const char c = p[at];
        if (c == '\\') {
            if (at + 1 >= p.size())
                return std::nullopt;
            const char e = p[at + 1];
            // All digits of the number are consumed, so "(a+)\12" leaves no stray "2" behind. The
            // replacement stops at a line feed to keep candidates within a line.
            if (e >= '1' && e <= '9') {
                at += 2;
                while (at < p.size() && p[at] >= '0' && p[at] <= '9')
                    ++at;
                out += "[^\\n]*"; // a back-reference repeats some text of the line
                continue;
            }
            at += 2;
            if (std::optional<std::string_view> wide = widened(e, false)) {
                out += *wide;
                continue;
            }
            switch (e) {
            case 'A':
                // Becomes a line anchor, since each line is later searched as a text of its own
                // and its start is the start of that text. The result then also passes
                // pattern_is_line_safe, which "\A" itself would not.
                out += "(?:^)";
                continue;
            case 'z':
            case 'Z':
                out += "(?:$)";
                continue;
            case 'G':
            case 'K':
            case 'b':
            case 'B':
                // These take up no chars, so dropping them can only let more through. Keeping "\b"
                // would be wrong, because RE2 knows only ASCII word chars there while the
                // backtracking engine uses Unicode.
                out += "(?:)";
                continue;
            case 'g':
            case 'k':
            case 'R':
            case 'X':
            case 'C':
            case 'N':
            case 'h':
            case 'H':
            case 'v':
            case 'V':
                return std::nullopt;
            case 'Q': {
                const std::size_t close = p.find("\\E", at);
                // Without a closing "\E" the quoted part runs to the end of the pattern.
                const std::size_t stop = close == std::string_view::npos ? p.size() : close;
                out += quote_literal(p.substr(at, stop - at));
                at = close == std::string_view::npos ? p.size() : close + 2;
                continue;
            }
            default:
                // Other escapes are copied unchanged. If RE2 does not know one, compiling the
                // prefilter fails and the query does without it.
                out += '\\';
                out += e;
                continue;
            }
        }
        if (c == '[') {
            out += c;
            ++at;
            const bool negated = at < p.size() && p[at] == '^';
            if (negated)
                out += p[at++];
            if (at < p.size() && p[at] == ']')
                out += p[at++];
            while (at < p.size() && p[at] != ']') {
                if (p[at] == '[' && at + 1 < p.size() && p[at + 1] == ':')
                    return std::nullopt; // named classes are Unicode-wide there
                if (p[at] == '\\' && at + 1 < p.size()) {
                    if (std::optional<std::string_view> wide = widened(p[at + 1], true)) {
                        // In a negated class, more members mean fewer matches: a widened "[^\w]"
                        // would take less than the original, so there is no prefilter.
                        if (negated)
                            return std::nullopt;
                        out += *wide;
                    } else {
                        out.append(p.substr(at, 2));
                    }
                    at += 2;
                    continue;
                }
                out += p[at++];
            }
            // The pattern ended inside the class.
            if (at >= p.size())
                return std::nullopt;
            out += p[at++];
            continue;
        }
        if (c == '(') {
            if (at + 1 < p.size() && p[at + 1] == '*')
                return std::nullopt; // control verbs
            // An ordinary capturing group; only its opening is copied, and its content goes
            // through the same loop.
            if (at + 1 >= p.size() || p[at + 1] != '?') {
                out += '(';
                ++at;
                continue;
            }
            const std::string_view rest = p.substr(at + 2);
            if (rest.starts_with("=") || rest.starts_with("!") || rest.starts_with("<=") ||
                rest.starts_with("<!")) {
                if (!skip_group(p, at))
                    return std::nullopt;
                out += "(?:)"; // look-around only narrows where a match lies
                continue;
            }
            // A comment group matches nothing and leaves no trace in the output.
            if (rest.starts_with("#")) {
                const std::size_t close = p.find(')', at);
                if (close == std::string_view::npos)
                    return std::nullopt;
                at = close + 1;
                continue;
            }
            // An atomic group becomes an ordinary one. Without the ban on backtracking into it, it
            // matches at least where the atomic one did.
            if (rest.starts_with(">") || rest.starts_with(":")) {
                out += "(?:";
                at += 3;
                continue;
            }
            // Names are dropped and the group stays. This test has to follow the look-around one,
            // because "(?<=" and "(?<!" begin with "<" as well.
            if (rest.starts_with("P<") || rest.starts_with("<") || rest.starts_with("'")) {
                const char close_char = rest.starts_with("'") ? '\'' : '>';
                // The search starts past the opening quote of "(?'n'", which would otherwise be
                // taken for the closing one.
                const std::size_t close = p.find(close_char, at + 3);
                if (close == std::string_view::npos)
                    return std::nullopt;
                out += '(';
                at = close + 1;
                continue;
            }
            // Inline flags; anything else (conditionals, recursion, calls) has no plain form.
            std::size_t j = at + 2;
            while (j < p.size() && std::string_view("imsU-").find(p[j]) != std::string_view::npos)
                ++j;
            // Refuses when there were no flag letters at all, as in "(?1)", or when something
            // other than ")" or ":" follows them.
            if (j == at + 2 || j >= p.size() || (p[j] != ')' && p[j] != ':'))
                return std::nullopt;
            out.append(p.substr(at, j + 1 - at));
            at = j + 1;
            continue;
        }
        out += c;
        ++at;
        // For example "a*+" becomes "a*", which may give chars back and so matches in more places,
        // while "a*?" is kept whole.
        if (c == '*' || c == '+' || c == '?' || c == '}') {
            // A possessive mark goes (the plain engine has no such thing); a lazy one stays.
            if (at < p.size() && p[at] == '+')
                ++at;
            else if (at < p.size() && p[at] == '?')
                out += p[at++];
        }
    }
    return out;
}

// Tries the engines in order: exact literal, literal ignoring ASCII case, RE2, then PCRE2. The
// hint must be text that every match holds, because lines without it are ruled out by the
// prefilter. The build fails only when PCRE2 cannot take over either, and then with RE2's error
// text.
Result<SearchMatcher> build_search_matcher(std::string_view pattern, const SearchOptions& options,
                                           std::string_view literal_hint)
{
    SearchMatcher matcher;
    matcher.m_whole_word = options.whole_word;
    matcher.m_regex = options.regex;
    matcher.m_multi_line = query_is_multi_line(pattern, options.regex);
    std::optional<CiLiteralFinder> query_finder;
    // A literal query that spans lines is quoted and run as an expression further down.
    if (!options.regex && !matcher.m_multi_line) {
        if (options.match_case) {
            matcher.m_kind = SearchMatcher::Kind::ExactLiteral;
            matcher.m_needle = std::make_shared<const std::string>(pattern);
            // An empty pattern gets no probe; matcher_find_at answers it before the probe would be
            // used.
            if (!pattern.empty())
                matcher.m_probe = literal_probe_new(pattern, false);
            return matcher;
        }
        query_finder = ci_literal_finder_new(pattern);
        // Ignoring case, "foo" ends here as a literal. "task" holds k and s, so it is compiled as
        // an expression and its finder is kept to serve as the prefilter.
        if (query_finder && !query_finder->k_or_s) {
            matcher.m_kind = SearchMatcher::Kind::CiLiteral;
            matcher.m_ci = std::move(query_finder);
            return matcher;
        }
    }
    const std::string source = options.regex ? std::string(pattern) : quote_literal(pattern);
    auto engine = std::make_shared<detail::CompiledRegex>();
    const RE2::Options re2_options = plain_options(options.match_case);
    // Anchors match at line starts and ends, so a block of lines searched at once finds what
    // the lines searched one by one would.
    engine->plain = std::make_unique<RE2>("(?m)" + source, re2_options);
    std::string plain_error;
    if (engine->plain->ok()) {
        // Even a query that minds case may switch folding on inside with "(?i)", so an inline
        // group of whatever sort counts as folding.
        const bool case_folds = !options.match_case || source.find("(?") != std::string::npos;
        engine->required = required_literal("(?m)" + source, re2_options, case_folds);
        // The literal comes from the filter in lower case, so the probe has to fold whatever the
        // query's own case setting.
        if (!engine->required.empty())
            engine->required_probe = literal_probe_new(engine->required, true);
        matcher.m_kind = SearchMatcher::Kind::PlainRegex;
    } else {
        // The error names the pattern as the user wrote it, without the anchor flags.
        const RE2 as_written(source, re2_options);
        plain_error = as_written.ok() ? engine->plain->error() : as_written.error();
        engine->plain.reset();
        // Unicode classes and line anchors, the latter matching what "(?m)" does for RE2.
        std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
        if (!options.match_case)
            flags |= PCRE2_CASELESS;
        // The context makes line anchors hold at "\r", "\n" and "\r\n" alike. If it cannot be
        // created, the pattern compiles with the library's default line break.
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
        // The engine owns the code from here on, so the early return below frees it.
        engine->backtrack.reset(code);
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter runs
        engine->context.reset(pcre2_match_context_create(nullptr));
        // The limits live in this context; without it searches would run unbounded, so the build
        // fails instead.
        if (!engine->context)
            return Failure::text(plain_error);
        pcre2_set_match_limit(engine->context.get(), detail::k_pcre_match_limit);
        pcre2_set_depth_limit(engine->context.get(), detail::k_pcre_depth_limit);
        matcher.m_kind = SearchMatcher::Kind::BacktrackRegex;
    }
    matcher.m_regex_engine = std::move(engine);
    // Prefilters pick out single lines, so a query that spans lines gets none and
    // matcher_has_candidates answers false for it.
    if (matcher.m_multi_line)
        return matcher;

    // The prefilter.
    if (!literal_hint.empty()) {
        // Chooses a prefilter for the hint. When case counts, the quoted hint is run by RE2.
        // Otherwise the finder made from the query itself comes first, then one made from the
        // hint, and RE2 ignoring case for a hint with non-ASCII chars or nothing but k and s.
        if (options.match_case) {
            matcher.m_prefilter_regex = compile_prefilter(quote_literal(literal_hint), true);
        } else if (query_finder) {
            matcher.m_prefilter_ci = std::move(query_finder);
        } else if (std::optional<CiLiteralFinder> hint = ci_literal_finder_new(literal_hint)) {
            matcher.m_prefilter_ci = std::move(hint);
        } else {
            matcher.m_prefilter_regex = compile_prefilter(quote_literal(literal_hint), false);
        }
    } else if (query_finder) {
        matcher.m_prefilter_ci = std::move(query_finder);
    } else if (matcher.m_kind == SearchMatcher::Kind::PlainRegex) {
        // The expression serves as its own prefilter, and both members point to the same engine;
        // matcher_own_engine relies on that to tell the two cases apart.
        if (pattern_is_line_safe(source))
            matcher.m_prefilter_regex = matcher.m_regex_engine;
    } else if (std::optional<std::string> rewritten = rewrite_for_prefilter(source)) {
        // The rewritten form is tested, not the source, since the rewriting turns "\A" and "\z"
        // into line anchors.
        if (pattern_is_line_safe(*rewritten))
            matcher.m_prefilter_regex = compile_prefilter(*rewritten, options.match_case);
    }
    return matcher;
}

// RE2 builds its automaton while searching, behind locks, so threads using one object get in each
// other's way. The copy returned here has RE2 objects of its own; a backtracking engine stays
// shared.
SearchMatcher matcher_own_engine(const SearchMatcher& matcher)
{
    SearchMatcher copy = matcher;
    // The pattern compiled once already; it compiles the same way again.
    const auto own =
        [](const detail::CompiledRegex& shared) -> std::shared_ptr<const detail::CompiledRegex> {
        auto engine = std::make_shared<detail::CompiledRegex>();
        engine->plain = std::make_unique<RE2>(shared.plain->pattern(), shared.plain->options());
        engine->required = shared.required;
        engine->required_probe = shared.required_probe;
        // Should compiling fail this time, the copy goes on using the shared engine.
        return engine->plain->ok() ? engine : nullptr;
    };
    // For the literal kinds both pointers are null; they compare equal and the copy gets a null
    // again.
    const bool prefilter_is_main = matcher.m_prefilter_regex == matcher.m_regex_engine;
    if (matcher.m_kind == SearchMatcher::Kind::PlainRegex) {
        if (auto engine = own(*matcher.m_regex_engine))
            copy.m_regex_engine = std::move(engine);
    }
    if (prefilter_is_main) {
        copy.m_prefilter_regex = copy.m_regex_engine;
    } else if (matcher.m_prefilter_regex) {
        if (auto engine = own(*matcher.m_prefilter_regex))
            copy.m_prefilter_regex = std::move(engine);
    }
    return copy;
}

// Finds the first match at or after the start and returns its byte range, which may be empty. A
// start equal to the text's size is allowed, so an empty match at the very end can be found.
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
        // The probe was never set up for an empty needle, so this has to come before it.
        if (needle.empty())
            return MatchRange{start, start};
        std::optional<std::size_t> at =
            literal_probe_find(matcher.m_probe, needle, false, text, start);
        if (!at)
            return std::nullopt;
        return MatchRange{*at, *at + needle.size()};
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

// Entry 0 is the whole match and the others are the groups by number. A group that took no part
// stays empty, and groups beyond the size of the result are dropped.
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
        // RE2 counts only the parenthesized groups, so one is added for the whole match.
        const int count =
            std::min(static_cast<int>(groups.size()), re.NumberOfCapturingGroups() + 1);
        std::array<re2::StringPiece, 10> found;
        if (!re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(),
                      RE2::UNANCHORED, found.data(), count))
            return std::nullopt;
        for (int i = 0; i < count; ++i) {
            // A null pointer marks a group that took no part, unlike one that matched an empty
            // stretch.
            if (found[i].data() == nullptr)
                continue;
            const auto begin = static_cast<std::size_t>(found[i].data() - text.data());
            groups[i] = MatchRange{begin, begin + found[i].size()};
        }
        return groups;
    }
    if (matcher.m_kind == SearchMatcher::Kind::BacktrackRegex) {
        // Separate from the match data in pcre_find, which has room for a single pair only.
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
        // A positive result is one more than the highest group that was set, so groups after that
        // stay empty.
        for (std::size_t i = 0; i < count && i < groups.size(); ++i) {
            if (ovector[2 * i] == PCRE2_UNSET)
                continue;
            groups[i] =
                MatchRange{std::min(ovector[2 * i], ovector[2 * i + 1]), ovector[2 * i + 1]};
        }
        return groups;
    }
    // The literal kinds have no groups beyond the whole match.
    std::optional<MatchRange> whole = matcher_find_at(matcher, text, start);
    if (!whole)
        return std::nullopt;
    groups[0] = whole;
    return groups;
}

// Counts the whole match too, so a pattern without parentheses gives 1.
std::size_t matcher_group_count(const SearchMatcher& matcher)
{
    if (matcher.m_kind == SearchMatcher::Kind::PlainRegex)
        return static_cast<std::size_t>(matcher.m_regex_engine->plain->NumberOfCapturingGroups()) +
               1;
    if (matcher.m_kind == SearchMatcher::Kind::BacktrackRegex) {
        std::uint32_t count = 0;
        pcre2_pattern_info(matcher.m_regex_engine->backtrack.get(), PCRE2_INFO_CAPTURECOUNT,
                           &count);
        return static_cast<std::size_t>(count) + 1;
    }
    return 1;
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
    // Raw bytes need not be valid UTF-8, which the backtracking engine requires, so this kind
    // finds nothing here.
    if (matcher.m_kind == SearchMatcher::Kind::BacktrackRegex)
        return std::nullopt;
    return matcher_find_in_str(matcher, bytes, start);
}

// Where a required literal exists, the answer is the literal's position and not the start of a
// match. For "foo.*quux" it points at "quux", so a caller has to go back to the line's start and
// search that line.
std::optional<std::size_t> matcher_find_line_candidate(const SearchMatcher& matcher,
                                                       std::string_view text, std::size_t start)
{
    if (matcher.m_kind == SearchMatcher::Kind::PlainRegex &&
        !matcher.m_regex_engine->required.empty()) {
        if (start > text.size())
            return std::nullopt;
        const detail::CompiledRegex& engine = *matcher.m_regex_engine;
        return literal_probe_find(engine.required_probe, engine.required, true, text, start);
    }
    return matcher_find_in_str(matcher, text, start);
}

namespace {

std::optional<std::size_t> prefilter_regex_candidate(const detail::CompiledRegex& engine,
                                                     std::string_view text, std::size_t start)
{
    if (start > text.size())
        return std::nullopt;
    // The automaton over the whole stretch: a required literal would stop at every line
    // when the literal is common, and the automaton looks for literals itself.
    std::optional<MatchRange> found = re2_find(*engine.plain, text, start);
    if (!found)
        return std::nullopt;
    return found->start;
}

} // namespace

// The literal kinds are their own candidates. When this is false, a missing candidate from
// matcher_candidate_at says nothing about the text, so ask here first.
bool matcher_has_candidates(const SearchMatcher& matcher)
{
    return !matcher.is_regex_kind() || matcher.m_prefilter_ci || matcher.m_prefilter_regex;
}

// True when candidates come from an expression, whose "^" and "$" RE2 ties to "\n" alone. A text
// with other line breaks would hide matches from it.
bool matcher_candidates_need_line_feeds(const SearchMatcher& matcher)
{
    return matcher.is_regex_kind() && !matcher.m_prefilter_ci &&
           matcher.m_prefilter_regex != nullptr;
}

std::optional<std::size_t> matcher_literal_candidate(const SearchMatcher& matcher,
                                                     std::string_view text, std::size_t start)
{
    if (!matcher.is_regex_kind())
        return matcher_find_in_str(matcher, text, start);
    if (matcher.m_prefilter_ci)
        return ci_literal_find(*matcher.m_prefilter_ci, text, start);
    // This covers an expression prefilter as well as none at all, so it does not mean that nothing
    // matches.
    return std::nullopt;
}

// Prefers the literal search and falls back to the expression prefilter. As in the other candidate
// functions, the position may lie before or inside a match, or where there is none.
std::optional<std::size_t> matcher_candidate_at(const SearchMatcher& matcher, std::string_view text,
                                                std::size_t start)
{
    if (text.data() == nullptr)
        text = std::string_view("", 0);
    if (!matcher.is_regex_kind() || matcher.m_prefilter_ci)
        return matcher_literal_candidate(matcher, text, start);
    if (matcher.m_prefilter_regex)
        return prefilter_regex_candidate(*matcher.m_prefilter_regex, text, start);
    return std::nullopt;
}

// Errs on the side of true: false means that the prefilter ruled the line out, while a matcher
// without a prefilter, which includes the literal kinds, answers true for any text.
bool matcher_line_may_match(const SearchMatcher& matcher, std::string_view text)
{
    if (text.data() == nullptr)
        text = std::string_view("", 0);
    if (matcher.m_prefilter_ci)
        return ci_literal_find(*matcher.m_prefilter_ci, text, 0).has_value();
    if (matcher.m_prefilter_regex)
        return prefilter_regex_candidate(*matcher.m_prefilter_regex, text, 0).has_value();
    return true;
}

bool matcher_is_match(const SearchMatcher& matcher, std::string_view text)
{
    return matcher_find_at(matcher, text, 0).has_value();
}

// An edge fails only where a word char of the match touches a word char outside. In "x-ab" the
// match "-ab" passes, because "-" is no word char, while "ab" in "xab" fails. An empty match
// passes. Both offsets should fall on char boundaries, as whole chars are decoded around them.
bool match_is_whole_word(std::string_view text, std::size_t start, std::size_t end)
{
    if (start < end) {
        std::size_t length = 0;
        const char32_t first = decode_at(text, start, &length);
        std::optional<char32_t> before = char_before(text, start);
        if (before && is_word_char(*before) && is_word_char(first))
            return false;
        // The match's last char is found by stepping back from its end, so a multi-byte letter
        // there counts as a word char too.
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
