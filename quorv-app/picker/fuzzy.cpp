/*
 * Decides whether a folded query occurs in order within a text, and rates how well.
 * picker_fuzzy_score rejects non-matches in a first pass over the UTF-8 text, then decodes it into
 * two parallel arrays, original and folded, and scores two candidate alignments, keeping the
 * better. Positions are character indexes, not bytes, and stay valid for both arrays because
 * folding turns one character into exactly one. text_match_positions and command_match_positions
 * build on this to find the matched characters of a title.
 */
#include "quorv-app/picker/fuzzy.h"

#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::app {

namespace {

bool is_white_space(char32_t c)
{
    return (c >= 9 && c <= 13) || c == ' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Keeps only the first character of the mapping, since a lower-case form can be longer than its
// source; a second one would put folded out of step with chars.
char32_t lower_mapping(char32_t c)
{
    std::string one;
    core::utf8_push(one, c);
    const std::string lowered = core::unicode_to_lower(one);
    if (lowered.empty())
        return c;
    std::size_t pos = 0;
    return core::utf8_decode(lowered, pos);
}

char32_t fold_char(char32_t c)
{
    if (c < 128)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (c < 192)
        return c;
    return lower_mapping(c);
}

bool is_upper(char32_t c)
{
    if (c < 128)
        return c >= 'A' && c <= 'Z';
    if (c < 192)
        return false;
    return core::unicode_is_cased(c) && lower_mapping(c) != c;
}

bool is_lower(char32_t c)
{
    if (c < 128)
        return c >= 'a' && c <= 'z';
    if (c < 170)
        return false;
    return core::unicode_is_cased(c) && !is_upper(c);
}

bool is_separator(char32_t c)
{
    return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_';
}

// Gives 25 at a word start and 10 elsewhere. Separators are read from folded but case from chars,
// as folding has erased it: the B of "FooBar" gets 25, the b of "foobar" 10.
std::uint32_t position_bonus(const std::vector<char32_t>& chars,
                             const std::vector<char32_t>& folded, std::size_t i)
{
    if (i == 0 || is_separator(folded[i - 1]))
        return 25;
    if (is_upper(chars[i]) && is_lower(chars[i - 1]))
        return 25;
    return 10;
}

// Expects a non-empty, increasing p. "mr" in "src/main.rs" lies at 4 and 9, with the name starting
// at 4: m gives 25 + 15, r gives 25 + 10 + 5, the early start adds 20 - 4 = 16, the density adds
// 20 * 2 / 6 = 6, and the length takes off 11 / 8 = 1, leaving 101.
std::uint32_t alignment_score(const FuzzyScratch& scratch, const std::vector<std::size_t>& p,
                              std::size_t name_start)
{
    const std::size_t m = p.size();
    const std::size_t first = p.front();
    const std::size_t span = p.back() - first + 1;
    const bool in_name = first >= name_start;
    std::uint32_t total = position_bonus(scratch.chars, scratch.folded, first) + (in_name ? 15 : 0);
    std::uint32_t run = 0;
    for (std::size_t k = 1; k < m; ++k) {
        std::uint32_t run_bonus = 0;
        // The bonus grows along an unbroken run, 15, 30, 45, and a gap starts it over.
        if (p[k] == p[k - 1] + 1) {
            ++run;
            run_bonus = 15 * run;
        } else {
            run = 0;
        }
        total += position_bonus(scratch.chars, scratch.folded, p[k]) + run_bonus;
        if (p[k] >= name_start)
            total += 10;
        if (in_name)
            total += 5;
    }
    if (first < 20)
        total += static_cast<std::uint32_t>(20 - first);
    total += static_cast<std::uint32_t>(std::min<std::size_t>(20 * m / span, 20));
    const auto penalty =
        static_cast<std::uint32_t>(std::min<std::size_t>(scratch.chars.size() / 8, 30));
    return total > penalty ? total - penalty : 0;
}

/// The right-most alignment ending below `limit`, built backwards.
void align_backwards(std::u32string_view query, const std::vector<char32_t>& folded,
                     std::size_t limit, std::vector<std::size_t>& out)
{
    out.assign(query.size(), 0);
    for (std::size_t k = query.size(); k-- > 0;) {
        std::size_t i = limit;
        while (i > 0 && folded[i - 1] != query[k])
            --i;
        // The subsequence test guarantees a match; `i` is above zero here.
        out[k] = i - 1;
        limit = i - 1;
    }
}

bool is_subsequence(std::u32string_view query, std::string_view path)
{
    std::size_t k = 0;
    for (std::size_t pos = 0; pos < path.size() && k < query.size();) {
        const char32_t c = fold_char(core::utf8_decode(path, pos));
        if (c == query[k])
            ++k;
    }
    return k == query.size();
}

} // namespace

std::u32string picker_fold_query(std::string_view text)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = core::utf8_decode(text, pos);
        if (is_white_space(c))
            continue;
        out.push_back(c == '\\' ? U'/' : fold_char(c));
    }
    return out;
}

std::size_t path_name_chars(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return core::utf8_char_count(name);
}

FuzzyScore picker_fuzzy_score(std::u32string_view query, std::string_view path,
                              std::size_t name_chars, FuzzyScratch& scratch,
                              std::vector<std::size_t>* positions)
{
    if (positions != nullptr)
        positions->clear();
    if (query.empty())
        return {true, 0};
    if (!is_subsequence(query, path))
        return {};
    scratch.chars.clear();
    scratch.folded.clear();
    for (std::size_t pos = 0; pos < path.size();) {
        const char32_t c = core::utf8_decode(path, pos);
        scratch.chars.push_back(c);
        scratch.folded.push_back(fold_char(c));
    }
    const std::size_t h = scratch.chars.size();
    // The count comes from the caller, so it is capped at h to keep the subtraction from wrapping.
    const std::size_t name_start = h - std::min(name_chars, h);

    // The forward pass finds the earliest end a match can have. It needs no bounds check because
    // is_subsequence has already found the whole query among the same folded characters.
    std::size_t at = 0;
    for (const char32_t q : query) {
        while (scratch.folded[at] != q)
            ++at;
        ++at;
    }
    const std::size_t greedy_end = at;
    // Aligning backwards from that end pulls the match together: "ab" in "aab" is reached at 0 and
    // 2 going forward, but becomes 1 and 2. The second call starts from the end of the text and so
    // favours later matches, such as those in the file name.
    align_backwards(query, scratch.folded, greedy_end, scratch.first);
    align_backwards(query, scratch.folded, h, scratch.second);
    const std::uint32_t first = alignment_score(scratch, scratch.first, name_start);
    const std::uint32_t second = alignment_score(scratch, scratch.second, name_start);
    if (positions != nullptr)
        *positions = second > first ? scratch.second : scratch.first;
    return {true, std::max(first, second)};
}

std::vector<std::size_t> text_match_positions(std::u32string_view query, std::string_view text)
{
    std::vector<std::size_t> positions;
    if (query.empty())
        return positions;
    // Passing the full character count makes the whole text the name, so a "/" in a title does not
    // split it.
    FuzzyScratch scratch;
    (void)picker_fuzzy_score(query, text, core::utf8_char_count(text), scratch, &positions);
    return positions;
}

std::vector<std::size_t> command_match_positions(std::string_view query, std::string_view title)
{
    while (!query.empty() && query.front() == '>')
        query.remove_prefix(1);
    std::vector<std::size_t> all;
    std::size_t pos = 0;
    while (pos < query.size()) {
        std::size_t start = pos;
        while (start < query.size()) {
            std::size_t next = start;
            if (!is_white_space(core::utf8_decode(query, next)))
                break;
            start = next;
        }
        std::size_t end = start;
        while (end < query.size()) {
            std::size_t next = end;
            if (is_white_space(core::utf8_decode(query, next)))
                break;
            end = next;
        }
        pos = end;
        if (end == start)
            continue;
        // The word has at least one character that is not white space, so it cannot fold to
        // nothing; empty positions can only mean no match.
        const std::vector<std::size_t> word =
            text_match_positions(picker_fold_query(query.substr(start, end - start)), title);
        if (word.empty())
            return {};
        all.insert(all.end(), word.begin(), word.end());
    }
    // Words are matched independently and may hit the same characters, so the union is sorted to
    // let unique drop the repeats.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

} // namespace quorv::app
