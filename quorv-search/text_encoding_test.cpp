/*
 * Checks label parsing, equality and whole-text encoding of TextEncoding, then the reading and
 * writing of files with Unicode escapes. The first part is driven by tables of cases, run in loops
 * with a trace so that a failure names its row. The escape tests mostly go round:
 * detect_unicode_escapes yields text, encoding and record, and encode_with_unicode_escapes must
 * turn these back into the expected bytes.
 */
#include "quorv-search/text_encoding.h"

#include "quorv-search/text_decode.h"
#include "quorv-search/unicode_escapes.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

using namespace std::string_view_literals;

TEST(TextEncoding, LabelsParseExactlyOrByTheStandard)
{
    // One label with the results of both readers: parsed is for parse_encoding_label, strict for
    // encoding_from_name. A row with a value in parsed and none in strict is an alias or a
    // different letter case.
    struct Case {
        std::string_view label;
        std::optional<TextEncoding> parsed;
        std::optional<TextEncoding> strict;
    };
    const TextEncoding utf16le = TextEncoding::of(TextEncodingKind::Utf16Le);
    const Case cases[] = {
        {"UTF-8", TextEncoding::utf8(), TextEncoding::utf8()},
        {"UTF-8 BOM", TextEncoding::of(TextEncodingKind::Utf8Bom),
         TextEncoding::of(TextEncodingKind::Utf8Bom)},
        {"UTF-16LE", utf16le, utf16le},
        {"UTF-16BE", TextEncoding::of(TextEncodingKind::Utf16Be),
         TextEncoding::of(TextEncodingKind::Utf16Be)},
        {"UNICODE-ESCAPES-LATIN1-LOWER", TextEncoding::unicode_escapes(true, true),
         TextEncoding::unicode_escapes(true, true)},
        {"UNICODE-ESCAPES-LOWER", TextEncoding::unicode_escapes(true, false),
         TextEncoding::unicode_escapes(true, false)},
        {"UNICODE-ESCAPES-LOWER-LATIN1", std::nullopt, std::nullopt},
        // Lower case is not a fixed label: the standard's lookup finds its encodings.
        {"utf-8", TextEncoding::legacy_of(Charset::Utf8), std::nullopt},
        // UTF-16 labels of the standard keep the UTF-16 kinds, which write UTF-16 again.
        {"utf-16le", utf16le, std::nullopt},
        {"unicodefffe", TextEncoding::of(TextEncodingKind::Utf16Be), std::nullopt},
        {"latin1", TextEncoding::legacy_of(Charset::Windows1252), std::nullopt},
        {"Shift_JIS", TextEncoding::legacy_of(Charset::ShiftJis),
         TextEncoding::legacy_of(Charset::ShiftJis)},
        {"shift_jis", TextEncoding::legacy_of(Charset::ShiftJis), std::nullopt},
        {"ISO-8859-2", TextEncoding::legacy_of(Charset::Iso8859p2),
         TextEncoding::legacy_of(Charset::Iso8859p2)},
        // Labels of the replacement encoding would decode a file to one U+FFFD.
        {"replacement", std::nullopt, std::nullopt},
        {"iso-2022-kr", std::nullopt, std::nullopt},
        {"no-such-encoding", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_encoding_label(c.label), c.parsed);
        EXPECT_EQ(encoding_from_name(c.label), c.strict);
        // A label the strict reader accepts must be written back character for character,
        // otherwise stored state would change on each load and save.
        if (c.strict) {
            EXPECT_EQ(encoding_label(*c.strict), c.label);
        }
    }
    // These two kinds have no label, so a caller that stores encodings has to handle the empty
    // result.
    EXPECT_FALSE(encoding_label(TextEncoding::of(TextEncodingKind::Lossy)));
    EXPECT_FALSE(encoding_label(TextEncoding::of(TextEncodingKind::Binary)));
}

TEST(TextEncoding, EqualityLooksOnlyAtWhatTheKindUses)
{
    TextEncoding lossy_a = TextEncoding::of(TextEncodingKind::Lossy);
    TextEncoding lossy_b = lossy_a;
    // A leftover charset in a Lossy value must not make two such values differ, since equality
    // reads that field for Legacy alone.
    lossy_b.legacy = Charset::Big5;
    EXPECT_EQ(lossy_a, lossy_b);
    EXPECT_NE(TextEncoding::legacy_of(Charset::Big5), TextEncoding::legacy_of(Charset::Gbk));
    EXPECT_NE(TextEncoding::unicode_escapes(true, false),
              TextEncoding::unicode_escapes(false, false));
}

// Expected bytes containing a zero need the sv suffix: without it the view would be built from a C
// string and end at the first zero byte, cutting "\xFF\xFE\x41\x00" to three bytes.
TEST(TextEncoding, EncodesWholeTexts)
{
    struct Case {
        std::string_view text;
        TextEncoding encoding;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"A", TextEncoding::of(TextEncodingKind::Utf16Le), "\xFF\xFE\x41\x00"sv},
        {"A", TextEncoding::of(TextEncodingKind::Utf16Be), "\xFE\xFF\x00\x41"sv},
        {"\xF0\x9F\x98\x80", TextEncoding::of(TextEncodingKind::Utf16Le),
         "\xFF\xFE\x3D\xD8\x00\xDE"sv},
        {"A", TextEncoding::of(TextEncodingKind::Utf8Bom), "\xEF\xBB\xBF\x41"},
        {"", TextEncoding::of(TextEncodingKind::Utf8Bom), "\xEF\xBB\xBF"},
        {"", TextEncoding::of(TextEncodingKind::Utf16Be), "\xFE\xFF"},
        {"", TextEncoding::utf8(), ""},
        {"\xE2\x82\xAC", TextEncoding::legacy_of(Charset::Windows1252), "\x80"},
        {"\xC3\xA9", TextEncoding::unicode_escapes(false, false), "\\u00E9"},
        {"\xC3\xA9", TextEncoding::unicode_escapes(false, true), "\xE9"},
        {"\xE2\x98\x83", TextEncoding::unicode_escapes(false, true), "\\u2603"},
        {"\xE2\x82\xAC", TextEncoding::unicode_escapes(true, false), "\\u20ac"},
        {"\xC3\xBF", TextEncoding::of(TextEncodingKind::Lossy), "\xC3\xBF"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes the non-ASCII bytes, which keeps the trace readable.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EncodedText encoded = encode_text(c.text, c.encoding);
        // The table holds encodable texts only. The failing Legacy case is checked after the loop,
        // where U+0105 is reported although U+2603 is missing from windows-1252 as well.
        EXPECT_FALSE(encoded.unencodable);
        EXPECT_EQ(encoded.bytes, c.bytes);
    }
    // The first character that cannot be encoded, in text order.
    EXPECT_EQ(encode_text("a\xC4\x85\xE2\x98\x83", TextEncoding::legacy_of(Charset::Windows1252))
                  .unencodable,
              U'\u0105');
}

TEST(UnicodeEscapes, LinesKeepTheirTerminators)
{
    // The input mixes all three terminators to show that "\r\n" is taken as one and that a lone
    // "\r" also ends a line.
    LineCursor cursor{"a\r\nb\rc\n"};
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    while (std::optional<LineWithTerminator> line = next_line_with_terminator(cursor))
        lines.emplace_back(line->line, line->terminator);
    using Lines = std::vector<std::pair<std::string_view, std::string_view>>;
    // The last pair is the empty line after the final "\n". It has no terminator, so joining all
    // pairs gives back the input exactly.
    EXPECT_EQ(lines, (Lines{{"a", "\r\n"}, {"b", "\r"}, {"c", "\n"}, {"", ""}}));
}

TEST(UnicodeEscapes, UnchangedLinesAreWrittenAsTheFileHadThem)
{
    // Repeated lines with different spellings come back in file order, cyclically.
    std::string_view file = "k=\\u00e9\nk=\\u00E9\nk=\xC3\xA9\nx=1\n";
    // No encoding is requested, so the escapes in the text alone make the detection succeed.
    std::optional<UnescapedText> decoded =
        detect_unicode_escapes(file, TextEncoding::utf8(), std::nullopt);
    ASSERT_TRUE(decoded);
    // All three spellings decode to the same line, so the record holds one key "k=é" with three
    // entries.
    EXPECT_EQ(decoded->text, "k=\xC3\xA9\nk=\xC3\xA9\nk=\xC3\xA9\nx=1\n");
    EXPECT_EQ(decoded->encoding.kind, TextEncodingKind::UnicodeEscapes);
    EXPECT_FALSE(decoded->record.latin1);
    EncodedText written =
        encode_with_unicode_escapes(decoded->text, decoded->encoding, &decoded->record);
    // The uses of "k=é" are counted 0, 1, 2 and pick the three spellings in file order, which
    // restores the file byte for byte.
    EXPECT_EQ(written.bytes, file);
    // The fourth "k=é" has count 3, and 3 % 3 = 0 picks the first spelling again. "n=ü" has no
    // spelling and is escaped, because two changed lines against one raw line leave keep_raw off.
    // Its digits are upper-case, because one lower-case and one upper-case hex letter tie.
    std::string more = decoded->text + "k=\xC3\xA9\nn=\xC3\xBC\n";
    written = encode_with_unicode_escapes(more, decoded->encoding, &decoded->record);
    EXPECT_EQ(written.bytes, std::string(file) + "k=\\u00e9\nn=\\u00FC\n");
}

TEST(UnicodeEscapes, DetectionChoosesStyle)
{
    // More raw non-ASCII lines than escaped ones: new lines are written raw.
    std::optional<UnescapedText> raw = detect_unicode_escapes("a=\xC3\xA9\nb=\xC3\xBC\nc=\\u00E9\n",
                                                              TextEncoding::utf8(), std::nullopt);
    ASSERT_TRUE(raw);
    // Two lines hold raw non-ASCII text and one was changed by decoding, so 1 < 2 turns keep_raw
    // on.
    EXPECT_TRUE(raw->record.keep_raw);
    EXPECT_EQ(encode_with_unicode_escapes("z=\xC3\xB6", raw->encoding, &raw->record).bytes,
              "z=\xC3\xB6");
    // Mostly lower-case hexadecimal digits.
    std::optional<UnescapedText> lower =
        detect_unicode_escapes("a=\\u00e9\\u00fc\nb=\\u00C9\n", TextEncoding::utf8(), std::nullopt);
    ASSERT_TRUE(lower);
    // The letters e, f and c count as three lower-case digits against one upper-case C. The digits
    // 0 to 9 count for neither side.
    EXPECT_TRUE(lower->encoding.lowercase_hex);
    // Nothing to decode: automatic detection answers none, a request still converts.
    EXPECT_FALSE(detect_unicode_escapes("a=b\n", TextEncoding::utf8(), std::nullopt));
    std::optional<UnescapedText> requested = detect_unicode_escapes(
        "a=b\n", TextEncoding::utf8(), TextEncoding::unicode_escapes(true, true));
    ASSERT_TRUE(requested);
    // Without an escape in the input there are no digits to count, so the requested case stays.
    // The latin1 flag can stay too, because pure ASCII has the same bytes in UTF-8 and ISO-8859-1.
    EXPECT_EQ(requested->encoding, TextEncoding::unicode_escapes(true, true));
    // windows-1252 text is read back as ISO-8859-1 bytes.
    std::optional<UnescapedText> latin = detect_unicode_escapes(
        "a=\xC3\xA9\\u2603\n", TextEncoding::legacy_of(Charset::Windows1252), std::nullopt);
    ASSERT_TRUE(latin);
    EXPECT_TRUE(latin->encoding.latin1);
    EXPECT_EQ(latin->text, "a=\xC3\xA9\xE2\x98\x83\n");
    // The recorded spelling is held as UTF-8 and narrowed on writing, so é returns to the single
    // byte E9 while the escape stays as it was.
    EXPECT_EQ(encode_with_unicode_escapes(latin->text, latin->encoding, &latin->record).bytes,
              "a=\xE9\\u2603\n");
    // UTF-16 text is refused even though it contains an escape: detection handles the Utf8 kind
    // and Legacy windows-1252.
    EXPECT_FALSE(detect_unicode_escapes("\\u00E9", TextEncoding::of(TextEncodingKind::Utf16Le),
                                        std::nullopt));
}

} // namespace
} // namespace quorv::search
