/*
 * Splits version texts and orders them without converting numbers or copying text. A comparison
 * first splits both sides, then walks their cores piece by piece until one pair differs, and looks
 * at the pre-releases only when the cores are equal. The helpers pass string views along, so the
 * caller's text must outlive the parts it gets back.
 */
#include "quorv-config/version.h"

#include "quorv-config/config/value_parse.h"

#include <algorithm>

namespace quorv::config {
namespace {

// True for empty text as well, which is why callers test for emptiness first.
bool all_digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Compares two digit strings as numbers without converting them, so any length works.
std::strong_ordering compare_digits(std::string_view a, std::string_view b)
{
    // For text that is empty or all zeros the search gives npos, which min turns into the full
    // length; "000" and "0" both become empty and compare equal.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone the longer number is the larger, so 10 beats 9; equal lengths can be
    // compared as text.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

/// The next "."-separated piece of `rest`, or none once it is used up.
std::optional<std::string_view> next_piece(std::optional<std::string_view>& rest)
{
    // An unset rest means used up, while an empty one still yields one empty piece: "1." gives
    // "1", then "", then none.
    if (!rest)
        return std::nullopt;
    const std::size_t dot = rest->find('.');
    const std::string_view piece = rest->substr(0, dot);
    if (dot == std::string_view::npos)
        rest.reset();
    else
        rest = rest->substr(dot + 1);
    return piece;
}

std::string_view core_number(std::optional<std::string_view> component)
{
    if (!component)
        return "0";
    const std::string_view trimmed = config_trim(*component);
    return !trimmed.empty() && all_digits(trimmed) ? trimmed : std::string_view("0");
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b)
{
    const bool a_numeric = !a.empty() && all_digits(a);
    const bool b_numeric = !b.empty() && all_digits(b);
    // Two numbers compare by value, so 11 is above 2. A number sorts below anything else, and an
    // empty identifier counts as not numeric.
    if (a_numeric && b_numeric)
        return compare_digits(a, b);
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

VersionParts version_split(std::string_view text)
{
    // The build suffix goes first, so that a dash inside it is not taken for the start of a
    // pre-release.
    text = text.substr(0, text.find('+'));
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return {text, std::nullopt};
    return {text.substr(0, dash), text.substr(dash + 1)};
}

std::strong_ordering version_compare(std::string_view a, std::string_view b)
{
    const VersionParts left = version_split(a);
    const VersionParts right = version_split(b);
    std::optional<std::string_view> left_core = left.core;
    std::optional<std::string_view> right_core = right.core;
    // Runs until both cores are used up; the shorter one supplies zeros, so 1.2 equals 1.2.0.
    while (left_core || right_core) {
        const std::strong_ordering order =
            compare_digits(core_number(next_piece(left_core)), core_number(next_piece(right_core)));
        if (order != 0)
            return order;
    }
    if (!left.pre_release || !right.pre_release) {
        if (left.pre_release.has_value() == right.pre_release.has_value())
            return std::strong_ordering::equal;
        return left.pre_release ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    std::optional<std::string_view> left_pre = left.pre_release;
    std::optional<std::string_view> right_pre = right.pre_release;
    for (;;) {
        const std::optional<std::string_view> x = next_piece(left_pre);
        const std::optional<std::string_view> y = next_piece(right_pre);
        // When all shared pieces are equal, the side with pieces left is greater: alpha sorts
        // below alpha.1.
        if (!x || !y) {
            if (x.has_value() == y.has_value())
                return std::strong_ordering::equal;
            return x ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        const std::strong_ordering order = compare_identifiers(*x, *y);
        if (order != 0)
            return order;
    }
}

} // namespace quorv::config
