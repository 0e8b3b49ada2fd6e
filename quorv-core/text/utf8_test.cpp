/*
 * Pins down how the UTF-8 functions treat valid, malformed and cut-off bytes. Two tables drive
 * most of it: one feeds single sequences to the three forward decoders, the other feeds longer
 * runs to the counting, validating, lossy decoding and trimming functions, so a row shows side by
 * side where they disagree. The remaining tests cover encoding and reading back, decoding
 * backwards, cutting at a byte limit, finding a char's byte offset and ASCII lowering.
 */
#include "quorv-core/text/utf8.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

constexpr char32_t fffd = utf8_replacement_char;

// One byte sequence at the start of a text, as each decoder reads it.
struct DecodeCase {
    const char* name;
    // A view made from a plain literal ends at the first NUL, so the "nul" row passes its length
    // explicitly.
    std::string_view bytes;
    // utf8_step: bytes taken, valid, value.
    std::size_t step_length;
    // Also decides whether the value from `utf8_next` is compared and what `utf8_valid_up_to` must
    // return.
    bool valid;
    char32_t step_value;
    // utf8_decode: value and bytes taken.
    char32_t decode_value;
    // Differs from `step_length` on broken input: for E2 82 the strict step takes both bytes,
    // while `utf8_decode` moves on by one.
    std::size_t decode_length;
};

// Each row must start with the sequence under test, as all decoders begin at byte 0. The values
// for overlong forms follow from the payload bits: C1 BF gives (1 << 6) | 0x3F = 0x7F. The last
// literal is split because `\x82A` would be read as one longer hex escape.
const DecodeCase decode_cases[] = {
    {"ascii", "A", 1, true, U'A', U'A', 1},
    {"nul", std::string_view("\0", 1), 1, true, 0, 0, 1},
    {"two bytes", "\xC3\xA9", 2, true, U'é', U'é', 2},
    {"three bytes", "\xE4\xB8\xAD", 3, true, U'中', U'中', 3},
    {"four bytes", "\xF0\x9F\x98\x80", 4, true, U'😀', U'😀', 4},
    {"last scalar", "\xF4\x8F\xBF\xBF", 4, true, 0x10FFFF, 0x10FFFF, 4},
    {"first 4-byte", "\xF0\x90\x80\x80", 4, true, 0x10000, 0x10000, 4},
    {"last before surrogates", "\xED\x9F\xBF", 3, true, 0xD7FF, 0xD7FF, 3},
    // Overlong forms and surrogates: rejected by the strict step, read by the shape check.
    {"overlong C0", "\xC0\x80", 1, false, fffd, 0, 2},
    {"overlong C1", "\xC1\xBF", 1, false, fffd, 0x7F, 2},
    {"overlong E0", "\xE0\x80\xAF", 1, false, fffd, 0x2F, 3},
    {"overlong F0", "\xF0\x8F\xBF\xBF", 1, false, fffd, 0xFFFF, 4},
    {"surrogate", "\xED\xA0\x80", 1, false, fffd, 0xD800, 3},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 1, false, fffd, 0x110000, 4},
    // Bytes that start no sequence.
    {"lone continuation", "\x80", 1, false, fffd, fffd, 1},
    {"lead F5", "\xF5\x80\x80\x80", 1, false, fffd, 0x140000, 4},
    {"lead F8", "\xF8\x88\x80\x80\x80", 1, false, fffd, fffd, 1},
    {"lead FF", "\xFF", 1, false, fffd, fffd, 1},
    // Cut short: by the end of the text, or by a byte that is not a continuation byte.
    {"truncated 2 of 3", "\xE2\x82", 2, false, fffd, fffd, 1},
    {"truncated 1 of 4", "\xF0", 1, false, fffd, fffd, 1},
    {"truncated 3 of 4", "\xF0\x9F\x98", 3, false, fffd, fffd, 1},
    {"ascii inside",
     "\xE2\x82"
     "A",
     2, false, fffd, fffd, 1},
};

TEST(Utf8, DecodersReadEachSequenceTheirOwnWay)
{
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.name);
        const Utf8Step step = utf8_step(c.bytes, 0);
        EXPECT_EQ(step.length, c.step_length);
        EXPECT_EQ(step.valid, c.valid);
        EXPECT_EQ(step.value, c.step_value);

        std::size_t pos = 0;
        EXPECT_EQ(utf8_decode(c.bytes, pos), c.decode_value);
        EXPECT_EQ(pos, c.decode_length);

        // The unchecked decoder never reads past the end, whatever the bytes.
        pos = 0;
        // For malformed bytes the value means nothing, so only the new position is checked: it
        // must move, or a scan would loop, and must stay within the text.
        const char32_t unchecked = utf8_next(c.bytes, pos);
        EXPECT_LE(pos, c.bytes.size());
        EXPECT_GT(pos, 0u);
        if (c.valid) {
            EXPECT_EQ(unchecked, c.step_value);
        }

        // Each case is one sequence, so it is all valid or invalid from its first byte.
        EXPECT_EQ(utf8_valid_up_to(c.bytes), c.valid ? c.bytes.size() : 0u);
    }
}

TEST(Utf8, EncodesEveryLengthBoundary)
{
    // Neighbours on both sides of each change in length: 0x7F is the last one-byte value, 0x80 the
    // first of two bytes, and so on up to the highest scalar value.
    const char32_t boundaries[] = {0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    const std::size_t lengths[] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (std::size_t i = 0; i < std::size(boundaries); ++i) {
        // The leading "x" puts the char at offset 1. That shows `utf8_push` appends, and makes
        // `utf8_decode_before` stop at the lead byte and not merely at the start of the text.
        std::string out = "x";
        utf8_push(out, boundaries[i]);
        // A fatal check, because the lines below read `out[1]`.
        ASSERT_EQ(out.size(), 1 + lengths[i]) << std::hex << std::uint32_t(boundaries[i]);
        EXPECT_EQ(utf8_sequence_length(static_cast<unsigned char>(out[1])), lengths[i]);
        std::size_t pos = 1;
        EXPECT_EQ(utf8_next(out, pos), boundaries[i]);
        pos = 1;
        EXPECT_EQ(utf8_decode(out, pos), boundaries[i]);
        EXPECT_TRUE(utf8_step(out, 1).valid);
        pos = out.size();
        EXPECT_EQ(utf8_decode_before(out, pos), boundaries[i]);
        EXPECT_EQ(pos, 1u);
    }
}

TEST(Utf8, DecodeBeforeStepsBackOneByteOverBrokenTails)
{
    // A whole three-byte char at bytes 1 to 3, then a stray continuation byte. The first call
    // tries the lead at 1, but that char ends at 4 and not at 5, so only the stray byte is given
    // up; the second call then finds the char whole.
    const std::string_view text = "a\xE4\xB8\xAD\xB8";
    std::size_t pos = text.size();
    EXPECT_EQ(utf8_decode_before(text, pos), fffd);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(utf8_decode_before(text, pos), U'中');
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(utf8_decode_before(text, pos), U'a');
    EXPECT_EQ(pos, 0u);
}

// One run of bytes with the result expected from each function that takes a whole run.
struct RunCase {
    const char* name;
    std::string_view bytes;
    std::uint64_t char_count;  // utf8_char_count: non-continuation bytes
    std::uint64_t lossy_chars; // utf8_count_chars: chars after a lossy decode
    std::string_view lossy;    // utf8_decode_lossy
    // `utf8_is_valid` is expected to hold just when this equals the run's size.
    std::size_t valid_up_to;
    std::size_t trimmed; // utf8_trim_partial_tail
};

// The long rows exceed 32 bytes, so the block loops run as well as the bytewise tail; the broken
// byte sits at index 32, just after two blocks of sixteen. In the "surrogate" row the two counts
// part: only "a" and ED are not continuation bytes (2), but the strict step breaks ED A0 80 into
// three replacements (4 with the "a").
const RunCase run_cases[] = {
    {"empty", "", 0, 0, "", 0, 0},
    {"mixed valid", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 4, 4,
     "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 10, 10},
    {"long ascii", "0123456789abcdefghijklmnopqrstuvwxyz0123456789", 46, 46,
     "0123456789abcdefghijklmnopqrstuvwxyz0123456789", 46, 46},
    {"long with one broken byte", "0123456789abcdefghijklmnopqrstuv\xFFwxyz", 37, 37,
     "0123456789abcdefghijklmnopqrstuv\xEF\xBF\xBDwxyz", 32, 37},
    {"cut 4-byte at end", "ab\xF0\x9F\x98", 3, 3, "ab\xEF\xBF\xBD", 2, 2},
    {"cut 2-byte at end", "ab\xC3", 3, 3, "ab\xEF\xBF\xBD", 2, 2},
    {"whole 4-byte at end", "ab\xF0\x9F\x98\x80", 3, 3, "ab\xF0\x9F\x98\x80", 6, 6},
    {"surrogate", "a\xED\xA0\x80", 2, 4, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 1, 4},
    {"overlong",
     "\xC0\xAF"
     "b",
     2, 3,
     "\xEF\xBF\xBD\xEF\xBF\xBD"
     "b",
     0, 3},
    {"lone continuations", "\x80\x80", 0, 2, "\xEF\xBF\xBD\xEF\xBF\xBD", 0, 2},
    {"lead F8 at end", "a\xF8", 2, 2, "a\xEF\xBF\xBD", 1, 2},
};

TEST(Utf8, RunsCountValidateDecodeAndTrim)
{
    for (const RunCase& c : run_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_char_count(c.bytes), c.char_count);
        EXPECT_EQ(utf8_count_chars(c.bytes), c.lossy_chars);
        // Old content shows that the output is cleared before decoding.
        std::string decoded = "stale";
        utf8_decode_lossy(c.bytes, decoded);
        EXPECT_EQ(decoded, c.lossy);
        EXPECT_EQ(utf8_valid_up_to(c.bytes), c.valid_up_to);
        EXPECT_EQ(utf8_is_valid(c.bytes), c.valid_up_to == c.bytes.size());
        EXPECT_EQ(utf8_trim_partial_tail(c.bytes), c.trimmed);
    }
}

TEST(Utf8, PrefixWithinNeverSplitsAChar)
{
    const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z"; // a, é, 😀, z
    // Indexed by limit. The four-byte char fills bytes 3 to 6, so limits 3 to 6 all fall back to
    // 3, and limit 9 exceeds the 8 bytes and gives the size.
    const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 3, 7, 8, 8};
    for (std::size_t limit = 0; limit < std::size(expected); ++limit)
        EXPECT_EQ(utf8_prefix_within(text, limit), expected[limit]) << limit;
}

TEST(Utf8, ByteOfCharStopsAtTheEnd)
{
    const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z";
    // Four chars, so index 4 is the end at byte 8 and index 5 stays there.
    const std::size_t expected[] = {0, 1, 3, 7, 8, 8};
    for (std::uint64_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(utf8_byte_of_char(text, i), expected[i]) << i;
}

TEST(Utf8, AsciiLowerLeavesOtherBytesAlone)
{
    // The bytes C3 89 are a capital letter outside ASCII and must come through unchanged.
    EXPECT_EQ(ascii_lower("Tab_Width=4 \xC3\x89\xC3\xA9 XLSX"),
              "tab_width=4 \xC3\x89\xC3\xA9 xlsx");
    EXPECT_EQ(ascii_lower(""), "");
}

} // namespace
} // namespace quorv::core
