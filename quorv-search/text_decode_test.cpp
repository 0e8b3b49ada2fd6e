/*
 * Checks the decoding functions on small byte tables and the decoding stream on files held in
 * memory. Table cases run under a trace that prints their bytes, so a failure names its case. The
 * stream tests go through a reader that returns short counts, which makes block borders and
 * repeated reads matter. The regional hint is process-wide, so the test that sets it must clear it
 * again for the others.
 */
#include "quorv-search/text_decode.h"

#include "quorv-search/decoding_stream.h"
#include "quorv-search/testing/memory_file.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

using namespace std::string_view_literals;

// The literals need the sv suffix: it keeps the full length, where a plain C string would end at
// its first NUL and "A\0B\0" would shrink to "A".
TEST(TextDecode, SniffsMarksAndUtf16)
{
    struct Case {
        std::string_view bytes;
        std::uint8_t sniff;
        bool utf16;
    };
    // "A\0B" fails for its odd length. "A\0\0\0" fails both byte orders: index 2 should not be NUL
    // in little-endian text, and index 0 should be NUL in big-endian text.
    const Case cases[] = {
        {""sv, 255, false},
        {"\xEF\xBB\xBF"sv, 1, false},
        {"\xEF\xBB"sv, 255, false},
        {"\xFF\xFE"sv, 2, true},
        {"\xFE\xFF\x00\x41"sv, 3, true},
        {"A\0B\0"sv, 2, true},
        {"\0A\0B"sv, 3, true},
        {"A\0B"sv, 255, false},
        {"A\0\0\0"sv, 255, false},
        {"AB"sv, 255, false},
        {"\0"sv, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(sniff_bom_or_utf16(c.bytes), c.sniff);
        EXPECT_EQ(text_looks_like_utf16(c.bytes), c.utf16);
    }
}

TEST(TextDecode, AutomaticDecoding)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
        TextEncodingKind kind;
    };
    // Three bytes "A\0B" are too odd for UTF-16 and pass as UTF-8 with a NUL inside. FF FE 00 D8
    // holds a lone high surrogate, so the text becomes one U+FFFD and the kind turns from Utf16Le
    // to Lossy.
    const Case cases[] = {
        {""sv, "", TextEncodingKind::Utf8},
        {"caf\xC3\xA9"sv, "caf\xC3\xA9", TextEncodingKind::Utf8},
        {"\xEF\xBB\xBFx"sv, "x", TextEncodingKind::Utf8Bom},
        {"\xEF\xBB\xBF\xFFx"sv, "\xEF\xBF\xBDx", TextEncodingKind::Lossy},
        {"\xFF\xFE\x41\x00"sv, "A", TextEncodingKind::Utf16Le},
        {"\x41\x00\x42\x00"sv, "AB", TextEncodingKind::Utf16Le},
        {"\x41\x00\x42"sv, "A\0B"sv, TextEncodingKind::Utf8},
        {"\xFF\xFE\x00\xD8"sv, "\xEF\xBF\xBD", TextEncodingKind::Lossy},
        // Eight good multi-byte characters outweigh one bad byte.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF"sv,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xEF\xBF\xBD",
         TextEncodingKind::Lossy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        DecodedText decoded = decode_text_auto(c.bytes);
        EXPECT_EQ(decoded.text(), c.text);
        EXPECT_EQ(decoded.encoding().kind, c.kind);
    }
    // Valid UTF-8 is not copied.
    std::string_view valid = "plain text";
    // Compares addresses, because a copy would hold equal text and go unnoticed.
    EXPECT_EQ(decode_text_auto(valid).text().data(), valid.data());
}

TEST(TextDecode, LegacyTextIsDetected)
{
    // GB18030 text of a realistic size; the detector's own answer may be GBK, which becomes
    // gb18030.
    std::string text;
    // Repeated to give the statistical detector enough material for a firm answer.
    for (int i = 0; i < 40; ++i)
        text += "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xA3\xAC\xCE\xD2\xC3\xC7"
                "\xD4\xDA\xB1\xB1\xBE\xA9\xB9\xA4\xD7\xF7\xA1\xA3\n";
    // Some byte pairs happen to be valid UTF-8, such as C4 B1, but far fewer than eight per
    // invalid sequence, so the text reaches the detector.
    DecodedText decoded = decode_text_auto(text);
    EXPECT_EQ(decoded.encoding(), TextEncoding::legacy_of(Charset::Gb18030));
    EXPECT_TRUE(decoded.text().starts_with("\xE4\xB8\xAD\xE6\x96\x87"));
    // Seven multi-byte characters and one bad byte go to the detector instead.
    Utf8Stats stats;
    // Seven characters of two bytes and one bad byte make the 15 consumed. Since 7 is below 8
    // times 1, decode_text_auto would not settle for lossy UTF-8.
    EXPECT_EQ(
        utf8_stats_add(stats, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", true),
        15u);
    EXPECT_EQ(stats.multi_byte, 7u);
    EXPECT_EQ(stats.invalid, 1u);
}

TEST(TextDecode, RegionHintWinsOverASingleByteGuess)
{
    // A few words of Shift_JIS: too short for the detector to be sure.
    const std::string sjis = "\x83\x65\x83\x58\x83\x67 \x93\xFA\x96\x7B";
    // The sample has no valid multi-byte UTF-8 character, so the ratio test can't claim it and the
    // hint gets its say.
    set_encoding_detector_hint("jp");
    const DecodedText hinted = decode_text_auto(sjis);
    // Cleared before the expectations, so later tests run without a hint whatever happens below.
    set_encoding_detector_hint("");
    EXPECT_EQ(hinted.encoding(), TextEncoding::legacy_of(Charset::ShiftJis));
    EXPECT_EQ(hinted.text(), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(TextDecode, StatisticsCarryIncompleteCharacters)
{
    Utf8Stats stats;
    // The unfinished E2 82 is held back, so only "ab" is consumed and nothing counts as invalid
    // yet.
    EXPECT_EQ(utf8_stats_add(stats, "ab\xE2\x82", false), 2u);
    EXPECT_EQ(stats.invalid, 0u);
    // Plays the caller's part: the two held bytes come again together with the one that completes
    // them, and count as one character.
    EXPECT_EQ(utf8_stats_add(stats, "\xE2\x82\xAC", false), 3u);
    EXPECT_EQ(stats.multi_byte, 1u);
    // The same bytes in a last block have nothing to wait for, so all four are consumed and the
    // counts carried in stats grow by one invalid sequence.
    EXPECT_EQ(utf8_stats_add(stats, "ab\xE2\x82", true), 4u);
    EXPECT_EQ(stats.invalid, 1u);
    // A maximal invalid sequence counts once; a stray continuation byte is one sequence.
    Utf8Stats bad;
    (void)utf8_stats_add(bad, "\xE2\x82x\x80\x80", true);
    // The three are the cut-off E2 82 and the two stray 80 bytes.
    EXPECT_EQ(bad.invalid, 3u);
}

TEST(TextDecode, DecodingWithAChosenEncoding)
{
    struct Case {
        std::string_view bytes;
        TextEncoding encoding;
        std::string_view text;
        bool replaced;
    };
    // The same marked bytes lose their mark under Utf8Bom and keep it under plain UTF-8. The last
    // two cases show both ways into Latin-1: E9 gets there because it isn't valid UTF-8, C3 A9
    // because the flag forces it, giving two characters instead of one.
    const Case cases[] = {
        {"\xEF\xBB\xBFx"sv, TextEncoding::of(TextEncodingKind::Utf8Bom), "x", false},
        {"\xEF\xBB\xBFx"sv, TextEncoding::utf8(), "\xEF\xBB\xBFx", false},
        {"\xFE\xFF\x00\x41"sv, TextEncoding::of(TextEncodingKind::Utf16Be), "A", false},
        {"\x41\x00\x42"sv, TextEncoding::of(TextEncodingKind::Utf16Le), "A\xEF\xBF\xBD", true},
        {"\xE9"sv, TextEncoding::legacy_of(Charset::Windows1252), "\xC3\xA9", false},
        {"\xFFx"sv, TextEncoding::of(TextEncodingKind::Binary), "\xEF\xBF\xBDx", true},
        {"\xE9\\u00FC"sv, TextEncoding::unicode_escapes(false, false), "\xC3\xA9\xC3\xBC", false},
        {"\xC3\xA9"sv, TextEncoding::unicode_escapes(false, true), "\xC3\x83\xC2\xA9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        DecodedWith decoded = decode_text_with(c.bytes, c.encoding);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.replaced, c.replaced);
    }
}

TEST(TextDecode, PropertiesExtension)
{
    EXPECT_TRUE(path_has_properties_extension("/a/messages.properties"));
    EXPECT_TRUE(path_has_properties_extension("b.PROPERTIES"));
    // A name that is only a dot and the word has no extension.
    EXPECT_FALSE(path_has_properties_extension("/a/.properties"));
    EXPECT_FALSE(path_has_properties_extension("/a/properties"));
    EXPECT_FALSE(path_has_properties_extension("/a/.."));
}

TEST(TextDecode, EncodingDeclarations)
{
    struct Case {
        std::string_view head;
        std::optional<Charset> declared;
    };
    // A declared gb2312 stays Gbk here; the change to gb18030 belongs to the detector's path. The
    // iso-2022-kr label stands for the replacement encoding in the standard, so it declares
    // nothing.
    const Case cases[] = {
        {"<?xml version='1.0' encoding='windows-1251'?>", Charset::Windows1251},
        {"<?xml version=\"1.0\" encoding = \"Big5\" standalone=\"yes\"?>", Charset::Big5},
        // Only at the very start, and only inside the declaration.
        {" <?xml version='1.0' encoding='big5'?>", std::nullopt},
        {"<?xml version='1.0'?><a encoding='big5'/>", std::nullopt},
        {"# vim: set fileencoding=cp1252 :\n", Charset::Windows1252},
        {"#!/bin/sh\n# coding=latin2\n", Charset::Iso8859p2},
        {"line one\nline two\n# coding: latin2\n", std::nullopt},
        {"<html><meta charset=gb2312>", Charset::Gbk},
        {"<meta content=\"text/html; CHARSET=iso-8859-7\" http-equiv=\"content-type\">",
         Charset::Iso8859p7},
        {"<p>charset=big5</p>", std::nullopt},
        // UTF-16 cannot be declared by bytes that were just read as ASCII.
        {"<meta charset=\"utf-16le\">", Charset::Utf8},
        {"<meta charset=\"x-user-defined\">", Charset::Windows1252},
        {"<meta charset=\"iso-2022-kr\">", std::nullopt},
        {"<meta charset=\"no-such-encoding\">", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.head));
        EXPECT_EQ(find_encoding_declaration(c.head), c.declared);
    }
}

using testing::MemoryFile;

// Opens a plan and reads the stream to its end in small pieces. Both readers point at the same
// file object, which must outlive the stream. The encoding is filled in as soon as opening
// succeeds, even if a later read fails.
Result<std::string> read_stream(MemoryFile& file, const std::optional<TextEncoding>& requested,
                                TextEncoding* encoding = nullptr)
{
    QUORV_TRY(DecodingPlan plan,
              open_decoding_stream(file.reader(), file.bytes.size(), requested, {}));
    if (encoding)
        *encoding = plan.encoding;
    DecodingStream stream(file.reader(), file.bytes.size(), plan, {});
    std::string out;
    std::uint8_t buffer[1000];
    while (true) {
        QUORV_TRY(std::size_t count, stream.read(buffer));
        // A count of zero is the end of the text, while a failed read has already returned above.
        if (count == 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer), count);
    }
    return out;
}

TEST(DecodingStream, DecodesLargeFilesBlockByBlock)
{
    // UTF-16 text across many blocks, with a character split between blocks.
    MemoryFile utf16;
    utf16.bytes = "\xFF\xFE";
    std::string expected;
    for (int i = 0; i < 50000; ++i) {
        // The surrogate pair D83D DE00 in little-endian order, which is U+1F600. The two-byte mark
        // shifts the pairs, so a block border at a multiple of four falls inside one.
        utf16.bytes += "\x3D\xD8\x00\xDE"sv;
        expected += "\xF0\x9F\x98\x80";
    }
    TextEncoding encoding;
    Result<std::string> text = read_stream(utf16, std::nullopt, &encoding);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, expected);
    EXPECT_EQ(encoding.kind, TextEncodingKind::Utf16Le);

    // A file with a byte-order mark and one invalid byte far in is lossy UTF-8.
    MemoryFile bom;
    bom.bytes = "\xEF\xBB\xBF" + std::string(200000, 'a') + "\xFF";
    ASSERT_TRUE(read_stream(bom, std::nullopt, &encoding).ok());
    // The kind comes from the plan, made before any text is read from the stream, so opening must
    // have found the bad byte at the far end.
    EXPECT_EQ(encoding.kind, TextEncodingKind::Lossy);

    // ASCII for 200 KiB, then legacy text: the detector window starts at that line.
    MemoryFile legacy;
    // The newline puts both the line start and the first high byte at 204801, so the window begins
    // there and the detector sees none of the ASCII before it.
    legacy.bytes = std::string(200 * 1024, 'a') + "\n";
    std::string gb;
    for (int i = 0; i < 40; ++i)
        gb += "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xA3\xAC\xCE\xD2\xC3\xC7"
              "\xD4\xDA\xB1\xB1\xBE\xA9\xB9\xA4\xD7\xF7\xA1\xA3\n";
    legacy.bytes += gb;
    text = read_stream(legacy, std::nullopt, &encoding);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(encoding, TextEncoding::legacy_of(Charset::Gb18030));
    // The ASCII part keeps its length in UTF-8, so the same offset finds the first legacy
    // characters.
    EXPECT_EQ(text->substr(200 * 1024 + 1, 6), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(DecodingStream, FailuresAndCancellation)
{
    MemoryFile file;
    file.bytes = std::string(100000, 'x');
    // Escapes are refused when opening, before a stream exists.
    Result<DecodingPlan> escapes = open_decoding_stream(
        file.reader(), file.bytes.size(), TextEncoding::unicode_escapes(false, false), {});
    ASSERT_FALSE(escapes.ok());
    EXPECT_EQ(escapes.failure().id(), "workspace-search-escapes-not-encoding");

    // A file shorter than its size.
    Result<DecodingPlan> short_file =
        open_decoding_stream(file.reader(), file.bytes.size() + 10, std::nullopt, {});
    // The claimed size is 100010, but the reader has nothing left after 100000 bytes.
    ASSERT_FALSE(short_file.ok());
    EXPECT_EQ(short_file.failure().id(), "workspace-search-file-ended-early");

    // Cancelling makes the next block read fail.
    CancelToken cancel;
    Result<DecodingPlan> plan = open_decoding_stream(
        file.reader(), file.bytes.size(), TextEncoding::legacy_of(Charset::Big5), cancel);
    ASSERT_TRUE(plan.ok());
    DecodingStream stream(file.reader(), file.bytes.size(), *plan, cancel);
    std::uint8_t buffer[100];
    ASSERT_TRUE(stream.read(buffer).ok());
    cancel.cancel();
    Result<std::size_t> more = stream.read(buffer);
    // Text decoded before the cancel may still be handed out, so reading goes on until it fails or
    // ends. A clean end would leave a good result of zero and fail the assertion below.
    while (more.ok() && *more > 0)
        more = stream.read(buffer);
    ASSERT_FALSE(more.ok());
    EXPECT_EQ(more.failure().id(), "editor-read-cancelled");
}

} // namespace
} // namespace quorv::search
