#include "quorv-search/charset.h"

#include "quorv-core/text/utf8.h"
#include "quorv-search/charset_tables_internal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

using namespace std::string_view_literals;

std::string decode(Charset charset, std::string_view bytes, bool* errors = nullptr)
{
    DecodedBytes decoded = decode_bytes(charset, bytes);
    if (errors)
        *errors = decoded.had_errors;
    return decoded.text;
}

std::string decode_in_pieces(Charset charset, std::string_view bytes, std::size_t piece)
{
    Decoder decoder(charset);
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string_view part = bytes.substr(at, piece);
        (void)decoder.decode({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()},
                             false, out);
    }
    (void)decoder.decode({}, true, out);
    return out;
}

Charset charset_named(std::string_view name)
{
    std::optional<Charset> charset = charset_for_label(name);
    EXPECT_TRUE(charset.has_value()) << name;
    return charset.value_or(Charset::Utf8);
}

struct Sample {
    std::string_view name;
    std::string_view text;
    std::string_view bytes;
};

// One sample per legacy encoding of the encoding picker (and ISO-8859-2, which only comes back
// from stored state), with bytes from an independent converter for characters whose mapping
// all converters share.
const Sample picker_samples[] = {
    {"gb18030", "中文 €𠀀", "\xD6\xD0\xCE\xC4\x20\xA2\xE3\x95\x32\x82\x36"},
    {"GBK", "中文 €", "\xD6\xD0\xCE\xC4\x20\x80"},
    {"Big5", "中文 繁體", "\xA4\xA4\xA4\xE5\x20\xC1\x63\xC5\xE9"},
    {"Shift_JIS", "日本語 カナ ｶ", "\x93\xFA\x96\x7B\x8C\xEA\x20\x83\x4A\x83\x69\x20\xB6"},
    {"EUC-JP", "日本語 ｶ", "\xC6\xFC\xCB\xDC\xB8\xEC\x20\x8E\xB6"},
    {"EUC-KR", "한국어", "\xC7\xD1\xB1\xB9\xBE\xEE"},
    {"windows-1252", "café €", "\x63\x61\x66\xE9\x20\x80"},
    {"macintosh", "café", "\x63\x61\x66\x8E"},
    {"windows-1250", "Łódź", "\xA3\xF3\x64\x9F"},
    {"windows-1251", "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {"KOI8-R", "Привет", "\xF0\xD2\xC9\xD7\xC5\xD4"},
    {"windows-1253", "Ελλάδα", "\xC5\xEB\xEB\xDC\xE4\xE1"},
    {"windows-1254", "Türkçe ğ", "\x54\xFC\x72\x6B\xE7\x65\x20\xF0"},
    {"windows-1255", "שלום", "\xF9\xEC\xE5\xED"},
    {"windows-1256", "مرحبا", "\xE3\xD1\xCD\xC8\xC7"},
    {"windows-1257", "Ąžuolas", "\xC0\xFE\x75\x6F\x6C\x61\x73"},
    {"windows-1258", "Xin chào đ", "\x58\x69\x6E\x20\x63\x68\xE0\x6F\x20\xF0"},
    {"windows-874", "สวัสดี", "\xCA\xC7\xD1\xCA\xB4\xD5"},
    {"ISO-8859-2", "Łódź", "\xA3\xF3\x64\xBC"},
};

TEST(Charset, PickerEncodingsDecodeAndRoundTrip)
{
    for (const Sample& sample : picker_samples) {
        SCOPED_TRACE(sample.name);
        Charset charset = charset_named(sample.name);
        EXPECT_EQ(charset_name(charset), sample.name);
        bool errors = true;
        EXPECT_EQ(decode(charset, sample.bytes, &errors), sample.text);
        EXPECT_FALSE(errors);
        EXPECT_EQ(decode_in_pieces(charset, sample.bytes, 1), sample.text);
        EncodedBytes encoded = encode_bytes(charset, sample.text);
        EXPECT_FALSE(encoded.unencodable.has_value());
        EXPECT_EQ(encoded.bytes, sample.bytes);
    }
}

TEST(Charset, LabelsFollowTheStandard)
{
    struct Case {
        std::string_view label;
        std::optional<Charset> charset;
    };
    const Case cases[] = {
        {"  Latin1\t", Charset::Windows1252},
        {"ASCII", Charset::Windows1252},
        {"utf8", Charset::Utf8},
        {"sjis", Charset::ShiftJis},
        {"gb2312", Charset::Gbk},
        {"utf-16", Charset::Utf16Le},
        {"iso-2022-kr", Charset::Replacement},
        {"iso-8859-9", Charset::Windows1254},
        {"tis-620", Charset::Windows874},
        {"x-mac-ukrainian", Charset::XMacCyrillic},
        {"latin 1", std::nullopt},
        {"", std::nullopt},
        {"utf-7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(charset_for_label(c.label), c.charset);
    }
    for (int i = 0; i < charset_count; ++i) {
        Charset charset = static_cast<Charset>(i);
        EXPECT_EQ(charset_for_label(charset_name(charset)), charset) << charset_name(charset);
    }
}

TEST(Charset, MalformedInputFollowsTheStandard)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        // UTF-8: one replacement per maximal subpart, the offending byte read again.
        {"UTF-8", "\xF0\x80\x41", "\xEF\xBF\xBD\xEF\xBF\xBD\x41"},
        {"UTF-8", "\xE2\x82", "\xEF\xBF\xBD"},
        {"UTF-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // An ASCII trail byte after a lead is read again as itself.
        {"Shift_JIS", "\x81\x41x", "\xE3\x80\x81x"},
        {"Shift_JIS", "\x81\x20", "\xEF\xBF\xBD "},
        {"Shift_JIS", "\xF0\x40", "\xEE\x80\x80"},
        {"EUC-KR", "\xB0\x20", "\xEF\xBF\xBD "},
        {"Big5", "\xA4\x20", "\xEF\xBF\xBD "},
        {"EUC-JP", "\xB0\x20", "\xEF\xBF\xBD "},
        // A lead byte cut by the end of the input.
        {"Big5", "a\xA4", "a\xEF\xBF\xBD"},
        {"EUC-JP", "\xB0", "\xEF\xBF\xBD"},
        {"Shift_JIS", "\x81", "\xEF\xBF\xBD"},
        {"EUC-KR", "\xB0", "\xEF\xBF\xBD"},
        // Big5 pointers that decode to two code points.
        {"Big5", "\x88\x62\x88\x64", "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C"},
        // gb18030: a broken four-byte sequence gives its second and third bytes back.
        {"gb18030", "\x81\x30\x81\x41", "\xEF\xBF\xBD\x30\xE4\xB8\x84"},
        {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},
        {"gb18030", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},
        {"gb18030", "\x84\x31\xA5\x30", "\xEF\xBF\xBD"},
        {"gb18030", "\x80", "\xE2\x82\xAC"},
        // UTF-16: an unpaired lead surrogate, then the unit that followed it.
        {"UTF-16LE", "\x00\xD8\x41\x00"sv, "\xEF\xBF\xBD\x41"},
        {"UTF-16BE", "\xD8\x3D\xDE\x00"sv, "\xF0\x9F\x98\x80"},
        {"UTF-16LE", "\x41", "\xEF\xBF\xBD"},
        {"replacement", "anything", "\xEF\xBF\xBD"},
        {"replacement", "", ""},
        {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {"windows-874", "\xDB", "\xEF\xBF\xBD"},
        // ISO-2022-JP: Roman, JIS X 0208 and katakana, and an escape with nothing after it.
        {"ISO-2022-JP", "\x1B(J\\~\x1B$B\x46\x7C\x1B(I\x36\x1B(B",
         "\xC2\xA5\xE2\x80\xBE\xE6\x97\xA5\xEF\xBD\xB6"},
        {"ISO-2022-JP", "\x1B(B\x1B(Ba",
         "\xEF\xBF\xBD"
         "a"},
        {"ISO-2022-JP", "\x1B", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << ::testing::PrintToString(c.bytes));
        Charset charset = charset_named(c.name);
        EXPECT_EQ(decode(charset, c.bytes), c.text);
        EXPECT_EQ(decode_in_pieces(charset, c.bytes, 1), c.text);
    }
}

TEST(Charset, EncoderReportsUnmappableAndStreams)
{
    EncodedBytes snowman = encode_bytes(Charset::Windows1252, "a\xE2\x98\x83");
    EXPECT_EQ(snowman.unencodable, U'\u2603');
    EXPECT_EQ(encode_bytes(Charset::Gbk, "\xF0\xA0\x80\x80").unencodable, U'\U00020000');
    EXPECT_EQ(encode_bytes(Charset::Gb18030, "\xEE\x97\xA5").unencodable, U'\uE5E5');
    // Output encodings without an encoder of their own write UTF-8.
    EXPECT_EQ(encode_bytes(Charset::Utf16Le, "\xC3\xA9").bytes, "\xC3\xA9");
    // ISO-2022-JP switches sets as needed and returns to ASCII at the end.
    EXPECT_EQ(encode_bytes(Charset::Iso2022Jp, "a\xE6\x97\xA5\xC2\xA5\xEF\xBD\xB6").bytes,
              "a\x1B$B\x46\x7C\x1B(J\\\x1B$B\x25\x2B\x1B(B");
    // SO, SI and ESC are refused in every set, not only when ASCII or Roman is already active.
    struct Control {
        std::string_view text;
        char32_t unencodable;
    };
    for (const Control& control : {
             Control{"\x1B", U'\x1B'},
             Control{"\xE7\xAE\xA1\x1B", U'\x1B'},
             Control{"\xE7\xAE\xA1\x0E", U'\x0E'},
             Control{"\xE7\xAE\xA1\x0F", U'\x0F'},
             Control{"\xC2\xA5\x1B", U'\x1B'},
         }) {
        SCOPED_TRACE(control.text);
        EncodedBytes encoded = encode_bytes(Charset::Iso2022Jp, control.text);
        EXPECT_EQ(encoded.unencodable, control.unencodable);
        EXPECT_EQ(encoded.bytes, "");
    }
    // Shift_JIS never writes the pointers its decoder reads twice.
    EXPECT_EQ(encode_bytes(Charset::ShiftJis, "\xE2\x88\xB5").bytes, "\x81\xE6");
    EXPECT_EQ(encode_bytes(Charset::Big5, "\xE2\x95\x90").bytes, "\xF9\xF9");

    // A full output buffer leaves the character for the next call.
    Encoder encoder(Charset::Gb18030);
    std::uint8_t out[9];
    std::string_view text = "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xF0\xA0\x80\x80";
    std::string bytes;
    std::size_t read = 0;
    while (true) {
        EncodeStep step = encoder.encode(text.substr(read), out, true);
        bytes.append(reinterpret_cast<const char*>(out), step.written);
        read += step.read;
        if (step.status == EncodeStatus::InputEmpty)
            break;
        ASSERT_EQ(step.status, EncodeStatus::OutputFull);
    }
    EXPECT_EQ(bytes, "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\x95\x32\x82\x36");
}

TEST(Charset, EveryIndexEntryRoundTrips)
{
    // Single-byte encodings: every mapped byte comes back as itself.
    for (int i = 0; i < charset_count; ++i) {
        Charset charset = static_cast<Charset>(i);
        if (charset < Charset::Ibm866 || charset > Charset::XMacCyrillic)
            continue;
        for (int byte = 0; byte < 256; ++byte) {
            std::string bytes(1, static_cast<char>(byte));
            bool errors = false;
            std::string text = decode(charset, bytes, &errors);
            if (errors)
                continue;
            EXPECT_EQ(encode_bytes(charset, text).bytes, bytes)
                << charset_name(charset) << " byte " << byte;
        }
    }
    // Double-byte encodings: every mapped pair decodes to one character that encodes back to
    // a pair decoding to the same character.
    const Charset multi[] = {Charset::Gb18030, Charset::Big5, Charset::EucJp, Charset::ShiftJis,
                             Charset::EucKr};
    for (Charset charset : multi) {
        std::size_t mapped = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
                bool errors = false;
                std::string text = decode(charset, bytes, &errors);
                if (errors)
                    continue;
                ++mapped;
                EncodedBytes encoded = encode_bytes(charset, text);
                if (encoded.unencodable) {
                    // Pointers the encoders skip on purpose: Big5's HKSCS rows below 0xA1,
                    // Shift_JIS's private-use rows and gb18030's U+E5E5.
                    char32_t c = *encoded.unencodable;
                    bool expected = (charset == Charset::Big5 && lead < 0xA1) ||
                                    (charset == Charset::ShiftJis && c >= 0xE000 && c <= 0xE757) ||
                                    (charset == Charset::Gb18030 && c == 0xE5E5);
                    ASSERT_TRUE(expected) << charset_name(charset) << " " << lead << " " << trail;
                    continue;
                }
                ASSERT_EQ(decode(charset, encoded.bytes), text)
                    << charset_name(charset) << " " << lead << " " << trail;
            }
        }
        EXPECT_GT(mapped, 7000u) << charset_name(charset);
    }
}

TEST(Charset, Gb18030CoversEveryCodePoint)
{
    // gb18030 encodes all of Unicode except U+E5E5; spot-check across the planes.
    for (char32_t c = 0x80; c < 0x110000; c += 97) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xE5E5)
            continue;
        std::string text;
        core::utf8_push(text, c);
        EncodedBytes encoded = encode_bytes(Charset::Gb18030, text);
        ASSERT_FALSE(encoded.unencodable.has_value()) << std::hex << std::uint32_t{c};
        ASSERT_EQ(decode(Charset::Gb18030, encoded.bytes), text) << std::hex << std::uint32_t{c};
    }
}

} // namespace
} // namespace quorv::search
