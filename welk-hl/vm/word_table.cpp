/*
 * Builds and queries a hash table from keywords to style numbers. build_word_table splits word
 * lists at whitespace, folds case if asked, and keeps the text in one pool with open-addressed
 * slots pointing into it. word_table_lookup rejects words by length and first byte, then probes
 * from the same word_key and word_slot_index; both sides must derive keys alike or stored words
 * are not found. Style 0 means no match. Two further helpers compute filter values from a word and
 * from a quote byte.
 */
#include "welk-hl/vm/program.h"

#include <algorithm>

namespace welk::hl {

namespace {

constexpr std::uint8_t lower(std::uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

bool is_word_space(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool equal_folded(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(static_cast<std::uint8_t>(x)) == lower(static_cast<std::uint8_t>(y));
           });
}

} // namespace

// Packs the first, middle and last byte and the length into 32 bits; "int" gives 0x03746E69. Up to
// three bytes the key holds the whole word. The word must not be empty. For lengths 1 to 255 the
// key is never 0, which marks a free slot.
std::uint32_t word_key(std::string_view word, bool fold)
{
    const auto at = [&](std::size_t i) {
        const auto c = static_cast<std::uint8_t>(word[i]);
        return static_cast<std::uint32_t>(fold ? lower(c) : c);
    };
    const std::size_t length = word.size();
    return at(0) | at(length / 2) << 8 | at(length - 1) << 16 |
           static_cast<std::uint32_t>(length & 0xFF) << 24;
}

// slot_count must be a power of two, since the mask stands in for a modulo. The shifts bring the
// length and last byte into the low bits that the mask keeps.
std::uint32_t word_slot_index(std::uint32_t key, std::size_t slot_count)
{
    std::uint32_t x = key;
    x ^= x >> 16;
    x *= 0x7FEB352DU;
    x ^= x >> 15;
    return x & static_cast<std::uint32_t>(slot_count - 1);
}

WordTable build_word_table(const KeywordGroup& group)
{
    WordTable table;
    table.case_insensitive = group.case_insensitive;
    struct Collected {
        std::string word;
        std::uint8_t style;
    };
    std::vector<Collected> words;
    for (const KeywordEntry& entry : group.entries) {
        // Style 0 is the lookup's answer for no match, so it cannot be stored.
        if (entry.style < 1 || entry.style > style::last)
            continue;
        std::size_t i = 0;
        const std::string_view text = entry.words;
        while (i < text.size()) {
            while (i < text.size() && is_word_space(text[i]))
                ++i;
            std::size_t j = i;
            while (j < text.size() && !is_word_space(text[j]))
                ++j;
            if (j > i) {
                std::string word(text.substr(i, j - i));
                if (group.case_insensitive)
                    for (char& c : word)
                        c = static_cast<char>(lower(static_cast<std::uint8_t>(c)));
                auto found = std::find_if(words.begin(), words.end(),
                                          [&](const Collected& w) { return w.word == word; });
                // A word listed twice takes the style of its later entry.
                if (found != words.end())
                    found->style = static_cast<std::uint8_t>(entry.style);
                else
                    words.push_back({std::move(word), static_cast<std::uint8_t>(entry.style)});
            }
            i = j;
        }
    }
    if (words.empty())
        return table;
    std::size_t slot_count = 16;
    // Ten words need at least 25 slots and get 32.
    while (slot_count < words.size() * 5 / 2)
        slot_count *= 2;
    table.slots.resize(slot_count);
    for (const Collected& w : words) {
        const std::size_t length = w.word.size();
        // The key holds the length in one byte and offsets have 16 bits, so words beyond either
        // range are left out.
        if (length > 255 || table.pool.size() + length >= 65536)
            continue;
        const auto offset = static_cast<std::uint16_t>(table.pool.size());
        table.pool += w.word;
        // Lengths from 32 up share bit 0; the lookup consults this filter for shorter words.
        const std::uint32_t bit = length < 32 ? std::uint32_t{1} << length : 1U;
        const auto first = static_cast<std::uint8_t>(w.word[0]);
        table.first_byte_lengths[first] |= bit;
        // The lookup indexes by the unfolded first byte, so the capital needs the bit too.
        if (group.case_insensitive && first >= 'a' && first <= 'z')
            table.first_byte_lengths[first - 32] |= bit;
        const std::uint32_t key = word_key(w.word, false);
        std::uint32_t index = word_slot_index(key, slot_count);
        while (table.slots[index].key != 0)
            index = (index + 1) & static_cast<std::uint32_t>(slot_count - 1);
        table.slots[index] = {key, offset, w.style};
        table.max_length = std::max<std::uint64_t>(table.max_length, length);
    }
    return table;
}

std::uint8_t word_table_lookup(const WordTable& table, std::string_view word)
{
    const std::size_t length = word.size();
    if (length == 0 || length > table.max_length)
        return 0;
    if (length < 32 &&
        ((table.first_byte_lengths[static_cast<std::uint8_t>(word[0])] >> length) & 1U) == 0)
        return 0;
    const std::uint32_t key = word_key(word, table.case_insensitive);
    const std::size_t mask = table.slots.size() - 1;
    std::size_t index = word_slot_index(key, table.slots.size());
    // The table is at most about 40 % full, so an empty slot always ends the probe.
    for (std::size_t probes = 0; probes < table.slots.size(); ++probes) {
        const WordTable::Slot& slot = table.slots[index];
        if (slot.key == 0)
            return 0;
        if (slot.key == key) {
            // The key already proves equality here. Longer words can share one: "while" and
            // "whine" agree in first, middle and last byte and length, so the pool text decides.
            if (length < 4)
                return slot.style;
            const std::string_view stored(table.pool.data() + slot.offset, length);
            if (table.case_insensitive ? equal_folded(stored, word) : stored == word)
                return slot.style;
        }
        index = (index + 1) & mask;
    }
    return 0;
}

// Mixes first byte, length and last byte into 8 bits; "end" gives 0x65 ^ 0x33 ^ 0x20 = 0x76.
// Different words can give the same value. The word must not be empty.
std::uint8_t special_filter_bit(std::string_view word, bool fold)
{
    std::uint8_t first = static_cast<std::uint8_t>(word.front());
    std::uint8_t last = static_cast<std::uint8_t>(word.back());
    if (fold) {
        first = lower(first);
        last = lower(last);
    }
    return static_cast<std::uint8_t>(first ^ (word.size() * 17) ^
                                     (static_cast<unsigned>(last) << 3));
}

// Quote bytes other than these three give 0, whatever the flags. A double quote gives 3 | 4 = 7,
// or 6 when flag bit 4 is set.
std::uint8_t quote_mask_for(std::uint8_t quote, std::uint8_t flags)
{
    std::uint8_t mask = (flags & 4) != 0 ? 2 : 3;
    switch (quote) {
    case '`':
        return mask | 16;
    case '\'':
        return mask | 8;
    case '"':
        return mask | 4;
    default:
        return 0;
    }
}

} // namespace welk::hl
