/*
 * Tests `large_decode_setup`, which picks an encoding, a converter and a number of leading bytes
 * to skip. A table of heads and hints is run against generated files whose tail would lead
 * detection elsewhere, so a right answer has to come from the head. The in-memory file counts what
 * is read from it, which lets the tests bound the reading as well as the result. A second test
 * covers short files, cancellation and failing input.
 */
#include "quorv-search/decoding_stream.h"

#include "quorv-search/testing/memory_file.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

/// Reads of 7000 bytes, which do not divide a block, so that the head read asks again.
struct CountingFile : testing::MemoryFile {
    // Nine full reads give 63000 bytes, so a tenth has to fetch the remaining 2536 to complete a
    // 65536-byte head.
    CountingFile() { read_limit = 7000; }
};

// Each line is 15 two-byte pairs and a newline, 31 bytes, so `gb_text(10)` has 310 bytes.
std::string gb_text(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xA3\xAC\xCE\xD2\xC3\xC7"
                "\xD4\xDA\xB1\xB1\xBE\xA9\xB9\xA4\xD7\xF7\xA1\xA3\n";
    return text;
}

/// `head` followed by ASCII lines up to 100 KiB and then 200 KiB of GB text: a decision that
/// looked past the first 64 KiB would see text that is not UTF-8.
std::string large_file(std::string_view head)
{
    std::string bytes(head);
    // Both loops test the size before they append, so the ASCII part can pass its limit by up to
    // 16 bytes and the GB part by up to 3099.
    while (bytes.size() < 100 * 1024)
        bytes += "plain ascii line\n";
    while (bytes.size() < 300 * 1024)
        bytes += gb_text(100);
    return bytes;
}

// Puts a zero byte before each char, which is right for ASCII input alone. The 301 chars used
// below become 602 bytes and single-byte text follows them, so the pattern has to be recognised in
// a head that is mostly not UTF-16.
std::string utf16be_text(std::string_view ascii)
{
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

TEST(LargeDecodeSetup, DecidesFromTheFirst64KiB)
{
    struct Case {
        const char* name;
        std::string head;
        std::optional<TextEncoding> hint;
        TextEncoding encoding;
        std::optional<Charset> decoder;
        std::uint64_t skip;
    };
    const TextEncoding utf8 = TextEncoding::utf8();
    // The rows with a hint come first, then marks, the unmarked UTF-16 pattern, declarations
    // inside the text and plain statistics. Heads with a zero byte need the `s` suffix: from a
    // plain literal the string would stop at the zero and lose the rest.
    const Case cases[] = {
        {"legacy hint", "plain", TextEncoding::legacy_of(Charset::Big5),
         TextEncoding::legacy_of(Charset::Big5), Charset::Big5, 0},
        {"UTF-8 hint on a marked file keeps the mark as text", "\xEF\xBB\xBFtext", utf8, utf8,
         Charset::Utf8, 0},
        {"UTF-16BE hint skips its mark", "\xFE\xFF\0a"s,
         TextEncoding::of(TextEncodingKind::Utf16Be), TextEncoding::of(TextEncodingKind::Utf16Be),
         Charset::Utf16Be, 2},
        {"lossy hint reads the bytes as UTF-8", "plain", TextEncoding::of(TextEncodingKind::Lossy),
         TextEncoding::of(TextEncodingKind::Lossy), std::nullopt, 0},
        {"UTF-8 mark", "\xEF\xBB\xBFtext", std::nullopt,
         TextEncoding::of(TextEncodingKind::Utf8Bom), std::nullopt, 3},
        {"UTF-16LE mark", "\xFF\xFE\x61\0"s, std::nullopt,
         TextEncoding::of(TextEncodingKind::Utf16Le), Charset::Utf16Le, 2},
        {"UTF-16BE pattern without a mark", utf16be_text(std::string(300, 'a') + "\n"),
         std::nullopt, TextEncoding::of(TextEncodingKind::Utf16Be), Charset::Utf16Be, 0},
        {"XML declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a/>\n", std::nullopt,
         TextEncoding::legacy_of(Charset::Windows1252), Charset::Windows1252, 0},
        {"coding comment", "#!/usr/bin/python\n# -*- coding: koi8-r -*-\n", std::nullopt,
         TextEncoding::legacy_of(Charset::Koi8R), Charset::Koi8R, 0},
        {"meta charset", "<!DOCTYPE html>\n<html><head><META Charset='shift_jis'>", std::nullopt,
         TextEncoding::legacy_of(Charset::ShiftJis), Charset::ShiftJis, 0},
        {"meta content type",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">",
         std::nullopt, TextEncoding::legacy_of(Charset::EucKr), Charset::EucKr, 0},
        {"declared UTF-8", "<?xml version='1.0' encoding='utf-8'?>", std::nullopt, utf8,
         std::nullopt, 0},
        {"unknown declaration falls through", "<?xml version='1.0' encoding='nonsense'?>",
         std::nullopt, utf8, std::nullopt, 0},
        {"valid UTF-8 head", "caf\xC3\xA9 na\xC3\xAFve\n", std::nullopt, utf8, std::nullopt, 0},
        {"mostly UTF-8 head",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", std::nullopt,
         TextEncoding::of(TextEncodingKind::Lossy), std::nullopt, 0},
        {"legacy text detected", "ascii first\n" + gb_text(40), std::nullopt,
         TextEncoding::legacy_of(Charset::Gb18030), Charset::Gb18030, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingFile file;
        file.bytes = large_file(c.head);
        Result<DecodingPlan> plan =
            large_decode_setup(file.reader(), file.bytes.size(), c.hint, {});
        // `plan->` below needs a value, so a failure here ends the test and leaves the later rows
        // unrun.
        ASSERT_TRUE(plan.ok()) << plan.failure().id();
        EXPECT_EQ(plan->encoding, c.encoding);
        EXPECT_EQ(plan->decoder, c.decoder);
        EXPECT_EQ(plan->skip, c.skip);
        // The file has at least 300 KiB, so reading on into its tail would break these limits.
        EXPECT_LE(file.bytes_read, decoding_block_size);
        EXPECT_LE(file.furthest, decoding_block_size);
    }
}

TEST(LargeDecodeSetup, ShortFilesCancellationAndErrors)
{
    // A file smaller than the head is read to its end and no further.
    CountingFile small;
    small.bytes = gb_text(10);
    Result<DecodingPlan> plan = large_decode_setup(small.reader(), small.bytes.size(), {}, {});
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->encoding, TextEncoding::legacy_of(Charset::Gb18030));
    EXPECT_EQ(small.bytes_read, small.bytes.size());

    // A cancelled token fails before anything is read.
    CountingFile file;
    file.bytes = large_file("text");
    CancelToken cancel;
    cancel.cancel();
    Result<DecodingPlan> cancelled =
        large_decode_setup(file.reader(), file.bytes.size(), std::nullopt, cancel);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.failure().id(), "editor-read-cancelled");
    // Checked before the next call, which uses the same file and may read from it.
    EXPECT_EQ(file.reads, 0);

    Result<DecodingPlan> escapes = large_decode_setup(
        file.reader(), file.bytes.size(), TextEncoding::unicode_escapes(false, false), {});
    ASSERT_FALSE(escapes.ok());
    EXPECT_EQ(escapes.failure().id(), "workspace-search-escapes-not-encoding");

    CountingFile truncated;
    truncated.bytes = "only a little";
    // The caller claims 1000 bytes but the file holds 13, so the head read runs dry before it is
    // complete.
    Result<DecodingPlan> short_read = large_decode_setup(truncated.reader(), 1000, {}, {});
    ASSERT_FALSE(short_read.ok());
    EXPECT_EQ(short_read.failure().id(), "workspace-search-file-ended-early");
}

} // namespace
} // namespace quorv::search
