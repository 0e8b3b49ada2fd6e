/*
 * Checks how SyncTeX data is unpacked, decoded and parsed, with one test for each of the three
 * steps. The gzip helper packs a short text into a gzip member, and the inflate test feeds it back
 * under different size limits. The same sample also serves the encoding test as plain ASCII input
 * and the parser test as a small document with one page.
 */
#include "quorv-editor/latex/synctex.h"

#include "quorv-search/charset.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::string gzip(std::string_view text, bool with_name)
{
    std::string header = {'\x1f', '\x8b', '\x08', static_cast<char>(with_name ? 8 : 0), 0, 0, 0,
                          0,      0,      3};
    // The explicit length of 13 keeps the closing NUL, which ends the name field of a gzip header.
    if (with_name)
        header += std::string("main.synctex\0", 13);
    z_stream stream{};
    // Negative window bits make zlib write a raw deflate stream without a wrapper of its own,
    // because the gzip header is put in front by hand.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // The eight trailer bytes, checksum and length in gzip, stay zero, so the tests pass only if
    // synctex_inflate does not insist on them.
    return header + out + std::string(8, '\0');
}

constexpr std::string_view sample = "SyncTeX Version:1\n"
                                    "Input:1:./main.tex\n"
                                    "Input:2:/abs/ch.tex\n"
                                    "Magnification:1000\n"
                                    "Unit:1\n"
                                    "Content:\n"
                                    "{1\n"
                                    "[1,3:4736286,49510:30785863,45126528,0\n"
                                    "h2,7:4736286,6442956:22609920,65536,0\n"
                                    "x2,8:100,200\n"
                                    "garbage\n"
                                    "}1\n";

TEST(SyncTex, InflatesGzipMembersWithinTheLimit)
{
    EXPECT_EQ(synctex_inflate(gzip(sample, true), 1 << 20), std::string(sample));
    EXPECT_EQ(synctex_inflate(gzip(sample, false), 1 << 20), std::string(sample));
    EXPECT_EQ(synctex_inflate(sample, 10), std::string(sample)) << "plain data is used as it is";
    // The sample unpacks to more than 50 bytes, and going over the limit gives no text at all
    // instead of a cut one.
    EXPECT_EQ(synctex_inflate(gzip(sample, false), 50), std::nullopt);
    std::string damaged = gzip(sample, false);
    damaged.resize(damaged.size() / 2);
    EXPECT_EQ(synctex_inflate(damaged, 1 << 20), std::nullopt);
}

TEST(SyncTex, InputNamesSettleTheEncoding)
{
    std::string chinese = "SyncTeX Version:1\nInput:1:/home/\u7528\u6237/\u8bba\u6587/main.tex\n";
    std::string gb = search::encode_bytes(search::Charset::Gb18030, chinese).bytes;
    // Guards the test itself: had the encoder left the bytes alone, the next check would pass
    // without any decoding.
    ASSERT_NE(gb, chinese);
    EXPECT_EQ(synctex_text(gb, "/home/\u7528\u6237/\u8bba\u6587"), chinese);
    EXPECT_EQ(synctex_text(chinese, "/home/\u7528\u6237/\u8bba\u6587"), chinese);

    std::string latin = "SyncTeX Version:1\nInput:1:/p/caf\u00e9/main.tex\n";
    std::string cp1252 = search::encode_bytes(search::Charset::Windows1252, latin).bytes;
    EXPECT_EQ(synctex_text(cp1252, "/p/caf\u00e9"), latin);
    EXPECT_EQ(synctex_text(sample, "/elsewhere"), std::string(sample));
}

TEST(SyncTex, ParsesInputsAndRecords)
{
    std::optional<SyncTexIndex> index = synctex_parse(sample, "/p");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->inputs.size(), 2u);
    EXPECT_EQ(index->inputs[0].path, std::filesystem::path("/p/main.tex"));
    EXPECT_EQ(index->inputs[1].path, std::filesystem::path("/abs/ch.tex"));
    // The lines starting with [, h and x become records, while the garbage line is skipped without
    // failing the parse.
    ASSERT_EQ(index->records.size(), 3u);
    EXPECT_EQ(index->records[1].tag, 2u);
    EXPECT_EQ(index->records[1].line, 7u);
    EXPECT_EQ(index->records[1].page, 1u);
    EXPECT_EQ(index->records[2].h, 100);
    EXPECT_EQ(synctex_parse("not synctex", "/p"), std::nullopt);
}

} // namespace
} // namespace quorv::editor
