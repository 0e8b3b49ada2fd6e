/*
 * Turns long text into a bounded set of card lines and folds content into 64-bit keys.
 * wrap_card_text first shortens the text with card_text_prefix, then takes it paragraph by
 * paragraph and merges both limits into one cut flag. The key functions keep no state: the caller
 * passes each result into the next call, so the order of calls matters.
 */
#include "quorv-app/cards/card_text.h"

#include "quorv-app/view/label.h"

namespace quorv::app {

namespace {

constexpr std::string_view k_card_ellipsis = "\xE2\x80\xA6";
constexpr std::uint64_t k_fnv_prime = 0x100000001b3ULL;

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string_view card_text_prefix(std::string_view text, std::size_t cap)
{
    if (text.size() <= cap)
        return text;
    // text[end] is the first byte dropped, so a continuation byte there means the cut splits a
    // character. With cap 4096 and a two-byte character at 4095, end steps back once to 4095.
    std::size_t end = cap;
    // Back up over at most three continuation bytes to the sequence's lead.
    for (int i = 0; i < 3 && end > 0 && is_continuation(text[end]); ++i)
        --end;
    return text.substr(0, end);
}

CardTextLines wrap_card_text(std::string_view text, float width, std::size_t max_lines,
                             const MeasureText& measure)
{
    CardTextLines out;
    if (max_lines == 0)
        return out;
    const std::string_view kept = card_text_prefix(text);
    out.cut = kept.size() < text.size();
    std::string_view rest = kept;
    bool full = false;
    while (!full) {
        const std::size_t end = rest.find('\n');
        std::string_view paragraph = rest.substr(0, end);
        if (paragraph.ends_with('\r'))
            paragraph.remove_suffix(1);
        const std::string safe = display_safe_text(paragraph, card_text_cap);
        for (std::string_view line : wrap_lines(safe, width, measure)) {
            // Checked before adding, so a text that ends exactly at the limit is not marked as
            // cut.
            if (out.lines.size() == max_lines) {
                full = true;
                break;
            }
            out.lines.emplace_back(line);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
        // More paragraphs follow a card that is already full.
        full = full || out.lines.size() == max_lines;
    }
    out.cut = out.cut || full;
    if (out.cut && !out.lines.empty())
        out.lines.back() += k_card_ellipsis;
    return out;
}

std::uint64_t card_key_add(std::uint64_t key, std::string_view bytes)
{
    for (char c : bytes) {
        key ^= static_cast<unsigned char>(c);
        key *= k_fnv_prime;
    }
    // Without the separator, "ab" then "c" would feed the same bytes as "a" then "bc"; 0xFF does
    // not occur in valid UTF-8.
    key ^= 0xFF;
    key *= k_fnv_prime;
    return key;
}

std::uint64_t card_key_add_number(std::uint64_t key, std::uint64_t value)
{
    // Eight bytes go in whatever the value, lowest first, so no separator is needed.
    for (int i = 0; i < 8; ++i) {
        key ^= (value >> (8 * i)) & 0xFF;
        key *= k_fnv_prime;
    }
    return key;
}

} // namespace quorv::app
