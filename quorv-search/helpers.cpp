/*
 * Cuts text on char boundaries, orders names and turns paths into text for display. The natural
 * order walks two names side by side, taking a digit run or one lowered char from each per step.
 * The path functions either join components with slashes or try a series of shorter labels before
 * falling back to the whole path. Nothing here keeps state between calls.
 */
#include "quorv-search/helpers.h"

#include "quorv-backend/target.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstdlib>

namespace quorv::search {

namespace {

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// The lower-case form of the char at `at` (moving `at` past it), as UTF-8.
std::string lowered_char(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        const char c = static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead);
        return std::string(1, c);
    }
    const std::size_t from = at;
    const char32_t c = core::utf8_decode(text, at);
    const std::string_view raw = text.substr(from, at - from);
    // Below U+00C0 no char beyond ASCII changes in lower case. Malformed input keeps its raw
    // bytes, so two different bad sequences still compare as different.
    if (c < 0xC0 || c == core::utf8_replacement_char)
        return std::string(raw);
    return core::unicode_to_lower(raw);
}

std::string lossy(std::string_view bytes)
{
    std::string out;
    core::utf8_decode_lossy(bytes, out);
    return out;
}

} // namespace

// Looks back at most four bytes for the lead byte of the last char and asks whether that char
// reaches past the offset. In F0 9F 98 80 with offset 3, the lead is 3 back but its length is 4,
// so the result is 0.
std::size_t floor_char_boundary(std::string_view bytes, std::size_t offset)
{
    if (offset == 0)
        return 0;
    offset = std::min(offset, bytes.size());
    for (std::size_t back = 1; back <= 4 && back <= offset; ++back) {
        const auto b = static_cast<unsigned char>(bytes[offset - back]);
        if (core::utf8_is_continuation(b))
            continue;
        const std::size_t length = b >= 0xF0 && b <= 0xF7   ? 4
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xC0 && b <= 0xDF ? 2
                                                            : 1;
        return length > back ? offset - back : offset;
    }
    // Continuation bytes without a lead in reach give no char start to move to, so the offset
    // stays.
    return offset;
}

std::size_t clamp_line_end(std::string_view line, std::size_t end, bool drop_trailing_cr,
                           std::size_t cap)
{
    if (drop_trailing_cr && end > 0 && end <= line.size() && line[end - 1] == '\r')
        --end;
    if (end < cap)
        return end;
    return floor_char_boundary(line, cap);
}

DigitRun read_digit_run(std::string_view text, std::size_t& at)
{
    constexpr DigitValue largest = ~static_cast<DigitValue>(0);
    DigitRun run;
    for (; at < text.size() && is_ascii_digit(text[at]); ++at) {
        const auto digit = static_cast<unsigned>(text[at] - '0');
        // Tests for overflow before multiplying. Once at the largest value the test holds for
        // every further digit, so the value stays there while `digits` goes on counting.
        if (run.value > (largest - digit) / 10)
            run.value = largest;
        else
            run.value = run.value * 10 + digit;
        ++run.digits;
    }
    return run;
}

std::strong_ordering natural_compare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    std::strong_ordering digit_count = std::strong_ordering::equal;
    while (true) {
        if (i >= a.size() && j >= b.size()) {
            if (digit_count != std::strong_ordering::equal)
                return digit_count;
            return a.compare(b) <=> 0;
        }
        if (i >= a.size())
            return std::strong_ordering::less;
        if (j >= b.size())
            return std::strong_ordering::greater;
        if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
            const DigitRun x = read_digit_run(a, i);
            const DigitRun y = read_digit_run(b, j);
            if (x.value != y.value)
                return x.value < y.value ? std::strong_ordering::less
                                         : std::strong_ordering::greater;
            // The first difference is kept and decides only if the rest is equal: "x007" against
            // "x7" has the value 7 twice, then 3 digits against 1, so it is greater.
            if (digit_count == std::strong_ordering::equal)
                digit_count = x.digits <=> y.digits;
            continue;
        }
        const std::string x = lowered_char(a, i);
        const std::string y = lowered_char(b, j);
        if (x != y)
            return x.compare(y) <=> 0;
    }
}

std::optional<std::string> path_to_slash_text(const std::filesystem::path& path)
{
    std::string out;
    bool any = false;
    for (const std::filesystem::path& part : path) {
        const std::string& text = part.native();
        if (text.empty())
            continue; // the empty name after a trailing separator
        if (!core::utf8_is_valid(text))
            return std::nullopt;
        // An absolute path starts with the part "/", which needs no second slash: "/" and "srv"
        // give "/srv".
        if (any && !out.ends_with('/'))
            out += '/';
        out += text;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return out;
}

std::string path_display_relative(const std::filesystem::path& path,
                                  const std::optional<std::filesystem::path>& root)
{
    if (root) {
        if (std::optional<std::string> relative = backend::path_relative_to(path, *root))
            return *relative;
    }
    if (std::optional<std::string> label = backend::remote_path_label(path))
        return *label;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        // The home folder itself has an empty relative path and is shown as "~/".
        if (std::optional<std::string> below = backend::path_relative_to(path, home))
            return "~/" + *below;
    }
    return lossy(path.native());
}

} // namespace quorv::search
