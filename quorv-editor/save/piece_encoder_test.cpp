/*
 * Drives the encoder with an in-memory sink and compares what arrives with a conversion of the
 * whole text at once. A helper cuts the text into runs on character boundaries and makes the
 * closing call, as the encoder's contract asks. The other tests cover kinds whose bytes pass
 * unchanged and three ways to fail: an unmappable character, invalid UTF-8 and a sink that
 * refuses.
 */
#include "quorv-editor/save/piece_encoder.h"

#include "quorv-core/assert.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::Charset;
using search::TextEncoding;
using search::TextEncodingKind;

// Collects the output, counts the accepted writes and remembers the largest one. It can be told to
// refuse writes after a given number.
class StringSink final : public backend::ByteSink {
public:
    backend::IoResult<void> write(std::string_view bytes) override
    {
        // A refused write is not counted, so once the limit is reached each later write is refused
        // as well; a limit of 0 refuses the very first.
        if (fail_after && writes == *fail_after)
            return backend::IoError(backend::IoErrorKind::StorageFull);
        ++writes;
        largest = std::max(largest, bytes.size());
        out.append(bytes);
        return {};
    }

    std::string out;
    std::size_t writes = 0;
    std::size_t largest = 0;
    std::optional<std::size_t> fail_after;
};

/// Writes `text` in runs of `run` bytes cut back to character boundaries, then the last call.
Result<void> write_runs(PieceEncoder& encoder, std::string_view text, std::size_t run)
{
    while (!text.empty()) {
        std::string_view piece = text.substr(0, run);
        // A continuation byte just after the piece means the cut fell inside a character. In the
        // kana text a cut at 4096 lands after a lead byte and moves back to 4095.
        while (piece.size() < text.size() &&
               (static_cast<unsigned char>(text[piece.size()]) & 0xC0) == 0x80)
            piece.remove_suffix(1);
        // A run shorter than the next character would shrink to nothing, and the loop would then
        // never advance.
        QUORV_ASSERT(!piece.empty(), "runs hold at least one character");
        QUORV_TRY_VOID(encoder.write(piece, false));
        text.remove_prefix(piece.size());
    }
    return encoder.write({}, true);
}

TEST(PieceEncoder, MatchesWholeTextEncoding)
{
    // A 4-byte character straddles the 128 KiB slice boundary of the UTF-16 path, and the
    // legacy outputs are larger than one output buffer.
    std::string utf16_text(piece_encoder_block - 2, 'a');
    // The filler is 131070 bytes, so the emoji occupies bytes 131070 to 131073 and crosses the
    // block limit at 131072. The case with runs of 300000 passes the text in one call and reaches
    // that cut.
    utf16_text += "\xF0\x9F\x98\x80 tail \xC3\xA9";
    std::string kana;
    // Each round adds 7 bytes of UTF-8, 350000 in all; in Shift_JIS a round is 5 bytes, which
    // gives 250000.
    for (int i = 0; i < 50000; ++i)
        kana += "\xE3\x81\x82\xE3\x81\x84x"; // "あいx"
    struct Case {
        std::string_view name;
        TextEncoding encoding;
        std::string text;
        std::size_t run;
    };
    // In the euro case the text has 5 bytes and the run 4, so the helper backs up twice and sends
    // "1 " first, then the three-byte euro sign alone.
    const Case cases[] = {
        {"utf16le", TextEncoding::of(TextEncodingKind::Utf16Le), utf16_text, 300000},
        {"utf16be small runs", TextEncoding::of(TextEncodingKind::Utf16Be), utf16_text, 1000},
        {"shift_jis", TextEncoding::legacy_of(Charset::ShiftJis), kana, 70000},
        {"iso-2022-jp ends in ascii", TextEncoding::legacy_of(Charset::Iso2022Jp), kana, 4096},
        {"windows-1252 euro", TextEncoding::legacy_of(Charset::Windows1252), "1 \xE2\x82\xAC", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringSink sink;
        // The encoder writes no mark itself, while the whole-text conversion includes it, so the
        // mark has to be in the sink before the first run.
        sink.out = piece_encoder_mark(c.encoding);
        PieceEncoder encoder(c.encoding, sink);
        ASSERT_TRUE(write_runs(encoder, c.text, c.run).ok());
        search::EncodedText whole = search::encode_text(c.text, c.encoding);
        ASSERT_FALSE(whole.unencodable);
        EXPECT_TRUE(sink.out == whole.bytes);
        // One UTF-16 slice holds at most one block of input, and ASCII doubles in size, so a
        // single write may reach two blocks.
        EXPECT_LE(sink.largest, piece_encoder_block * 2);
    }
}

TEST(PieceEncoder, PassThroughKindsKeepBytes)
{
    for (TextEncoding encoding :
         {TextEncoding::utf8(), TextEncoding::of(TextEncodingKind::Utf8Bom),
          TextEncoding::of(TextEncodingKind::Lossy), TextEncoding::of(TextEncodingKind::Binary),
          TextEncoding::unicode_escapes(false, false)}) {
        StringSink sink;
        PieceEncoder encoder(encoding, sink);
        // FF can't occur in UTF-8 and C3 lacks its second byte, so this input would be refused if
        // these kinds were validated.
        EXPECT_TRUE(encoder.write("a\xFF\xC3", false).ok());
        EXPECT_TRUE(encoder.write({}, true).ok());
        EXPECT_EQ(sink.out, "a\xFF\xC3");
        EXPECT_EQ(piece_encoder_mark(encoding), "");
    }
}

TEST(PieceEncoder, Failures)
{
    StringSink snow_sink;
    PieceEncoder windows(TextEncoding::legacy_of(Charset::Windows1252), snow_sink);
    Result<void> snowman = windows.write("ok \xE2\x98\x83", false);
    ASSERT_FALSE(snowman.ok());
    EXPECT_EQ(snowman.failure().id(), "editor-encoding-unencodable");
    EXPECT_EQ(*snowman.failure().find_arg("char")->find_string(), "\xE2\x98\x83");
    EXPECT_EQ(*snowman.failure().find_arg("encoding")->find_string(), "Windows 1252");
    // The characters before the snowman were already sent when the failure came back, so a failed
    // write can leave partial output.
    EXPECT_EQ(snow_sink.out, "ok ");

    StringSink invalid_sink;
    PieceEncoder utf16(TextEncoding::of(TextEncodingKind::Utf16Le), invalid_sink);
    EXPECT_FALSE(utf16.write("a\xFF", false).ok());
    // Even the valid "a" is absent, because the run is validated before conversion starts.
    EXPECT_EQ(invalid_sink.out, "");

    StringSink full;
    full.fail_after = 0;
    PieceEncoder plain(TextEncoding::utf8(), full);
    Result<void> refused = plain.write("abc", false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().id(), "common-io-error");
}

} // namespace
} // namespace quorv::editor
