/*
 * Answers questions about code points and changes the case of UTF-8 text by binary search in
 * sorted tables. The property tests look for a range that holds the char; the case functions look
 * for an entry with exactly that char and keep the char when there is none. Whole texts are
 * decoded char by char, with ASCII handled by arithmetic, and lowercasing also looks at the
 * neighbours of a capital sigma.
 */
#include "quorv-core/text/unicode_tables.h"

#include "quorv-core/text/unicode_tables_internal.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <span>

namespace quorv::core {

namespace {

bool in_ranges(std::span<const detail::UnicodeRange> ranges, char32_t c)
{
    // Finds the first range that starts after the char, so only the range before it can hold the
    // char. This needs ranges sorted by start that don't overlap: with 10-20 and 30-40, 25 picks
    // 10-20 and fails against its end.
    auto it = std::upper_bound(
        ranges.begin(), ranges.end(), c,
        [](char32_t value, const detail::UnicodeRange& range) { return value < range.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

const detail::CaseMapping* find_mapping(std::span<const detail::CaseMapping> table, char32_t c)
{
    auto it = std::lower_bound(
        table.begin(), table.end(), c,
        [](const detail::CaseMapping& entry, char32_t value) { return entry.cp < value; });
    return it != table.end() && it->cp == c ? &*it : nullptr;
}

void append_mapped(std::string& out, std::span<const detail::CaseMapping> table, char32_t c)
{
    const detail::CaseMapping* mapping = find_mapping(table, c);
    if (mapping == nullptr) {
        utf8_push(out, c);
        return;
    }
    // The first 0 ends the mapping: ß is stored as S, S, 0 and gives two chars. A mapping that
    // fills all three cells ends with the loop.
    for (char32_t m : mapping->mapped) {
        if (m == 0)
            break;
        utf8_push(out, m);
    }
}

// Final sigma: a capital sigma lowercases to the final form when a cased letter precedes it and
// none follows it, case-ignorable chars skipped on both sides.
bool is_final_sigma(std::string_view text, std::size_t before, std::size_t after)
{
    bool cased_before = false;
    // Decoding moves the position past the char just read, backwards here and forwards below, so
    // skipping an ignorable char needs no step of its own.
    std::size_t pos = before;
    while (pos > 0) {
        const char32_t c = utf8_decode_before(text, pos);
        if (unicode_is_case_ignorable(c))
            continue;
        cased_before = unicode_is_cased(c);
        break;
    }
    if (!cased_before)
        return false;
    pos = after;
    while (pos < text.size()) {
        const char32_t c = utf8_decode(text, pos);
        if (unicode_is_case_ignorable(c))
            continue;
        return !unicode_is_cased(c);
    }
    // Nothing but ignorable chars follows, so the sigma ends the word: in "ΑΣ" it becomes ς.
    return true;
}

} // namespace

bool unicode_is_alphabetic(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return in_ranges(detail::unicode_alphabetic_ranges(), c);
}

bool unicode_is_numeric(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return in_ranges(detail::unicode_numeric_ranges(), c);
}

bool unicode_is_cased(char32_t c)
{
    return in_ranges(detail::unicode_cased_ranges(), c);
}

bool unicode_is_case_ignorable(char32_t c)
{
    return in_ranges(detail::unicode_case_ignorable_ranges(), c);
}

bool unicode_is_wide(char32_t c)
{
    return c >= 0x1100 && in_ranges(detail::unicode_wide_ranges(), c);
}

bool unicode_is_mark(char32_t c)
{
    return c >= 0x300 && in_ranges(detail::unicode_zero_width_ranges(), c);
}

void unicode_append_upper(std::string& out, char32_t c)
{
    append_mapped(out, detail::unicode_upper_mappings(), c);
}

void unicode_append_title(std::string& out, char32_t c)
{
    append_mapped(out, detail::unicode_title_mappings(), c);
}

std::string unicode_to_upper(std::string_view text)
{
    std::string out;
    // Only a first guess at the size, as a mapping can be longer than its char.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8_decode(text, pos);
        if (c < 0x80)
            out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        else
            unicode_append_upper(out, c);
    }
    return out;
}

std::string unicode_to_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The sigma rule needs both sides of the char, and decoding moves the position past it.
        const std::size_t before = pos;
        const char32_t c = utf8_decode(text, pos);
        if (c < 0x80)
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        else if (c == 0x03A3 && is_final_sigma(text, before, pos))
            utf8_push(out, 0x03C2);
        else
            append_mapped(out, detail::unicode_lower_mappings(), c);
    }
    return out;
}

} // namespace quorv::core
