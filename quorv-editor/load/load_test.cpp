/*
 * Exercises the text loader on real files written to a temporary directory, and its UTF-8 stream
 * reader on an in-memory source. Many cases go through a small helper that loads with a UTF-8 hint
 * and no progress object, then through accessors that unwrap the result and turn either text form
 * into a string. The size limits are probed at the exact value and one byte past it. Tests that
 * concern the decoded copy pass a cache directory, then look at that directory and at this
 * process's open descriptors to see whether a copy exists and how long it lives.
 */
#include "quorv-editor/load/load.h"

#include "quorv-core/testing/temp_dir.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using namespace std::string_view_literals;
using search::TextEncoding;
using search::TextEncodingKind;

LoadResult load(const std::filesystem::path& path, AllowBinary allow = AllowBinary::No,
                const LoadEnvironment& environment = {})
{
    return doc_load_text(path, allow, TextEncoding::utf8(), nullptr, environment);
}

// Returns a reference into `result`, so a temporary may be used within one full expression but its
// reference must not be kept. A failed load is recorded without stopping the test, and the shared
// empty text stands in so that later checks can still run.
const LoadedText& loaded(const LoadResult& result)
{
    static const LoadedText empty;
    EXPECT_TRUE(result.ok()) << result.failure().debug_string();
    return result.ok() ? result.value() : empty;
}

std::string text_of(const LoadedText& loaded)
{
    if (const core::Rope* rope = loaded.text.find_rope())
        return rope->to_string();
    const core::LargeText* large = loaded.text.find_large();
    return large ? large->slice_to_string(CharIndex(0), large->len_chars()) : std::string();
}

/// A file of `size` bytes that holds no data blocks.
std::filesystem::path sparse_file(const quorv::testing::TempDir& dir, std::string_view name,
                                  std::uint64_t size)
{
    // Growing an empty file sets its length without writing data, so even 4 GiB takes almost no
    // disk space or time. The hole reads back as zero bytes, which is why the loader sees such a
    // file as binary.
    std::filesystem::path path = dir.write(name, "");
    std::filesystem::resize_file(path, size);
    return path;
}

TEST(DocLoad, SizeLimitsChooseTheForm)
{
    quorv::testing::TempDir dir;
    // A line break at offsets 99, 199 and so on gives size / 100 breaks. The extra "b" pushes the
    // file one byte over the rope limit and ends the last line, hence size / 100 + 1 lines.
    std::string text(rope_size_limit, 'a');
    for (std::size_t i = 99; i < text.size(); i += 100)
        text[i] = '\n';
    LoadResult rope = load(dir.write("rope.txt", text));
    EXPECT_TRUE(loaded(rope).text.is_rope());
    // The limit is inclusive: a file of exactly this size is still held as a rope.
    EXPECT_EQ(loaded(rope).file_size, rope_size_limit);
    LoadResult large = load(dir.write("large.txt", text + "b"));
    ASSERT_TRUE(loaded(large).text.is_large());
    EXPECT_EQ(loaded(large).encoding.kind, TextEncodingKind::Utf8);
    EXPECT_EQ(loaded(large).text.find_large()->len_lines(), text.size() / 100 + 1);

    // Sparse files of exactly 4 GiB and one byte more: the first is read as a (binary) file,
    // the second refused for its size.
    LoadResult limit = load(sparse_file(dir, "limit.bin", text_size_limit));
    ASSERT_FALSE(limit.ok());
    EXPECT_EQ(limit.failure().kind<OpenFailureKind>(), OpenFailureKind::Binary);
    EXPECT_EQ(open_failure_size(limit.failure()), text_size_limit);
    LoadResult over = load(sparse_file(dir, "over.bin", text_size_limit + 1));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.failure().kind<OpenFailureKind>(), OpenFailureKind::TooLarge);
    EXPECT_EQ(open_failure_size(over.failure()), text_size_limit + 1);
}

TEST(DocLoad, BinaryTestLooksAtTheHeadOnly)
{
    quorv::testing::TempDir dir;
    // Offset 8191 is the last byte of the first 8 KiB, so a zero there marks the file as binary;
    // the zero at offset 8192 below lies just outside and the file opens as UTF-8.
    std::string at_8191(9000, 'a');
    at_8191[8191] = '\0';
    LoadResult binary = load(dir.write("a.bin", at_8191));
    ASSERT_FALSE(binary.ok());
    EXPECT_EQ(binary.failure().kind<OpenFailureKind>(), OpenFailureKind::Binary);
    EXPECT_EQ(open_failure_size(binary.failure()), 9000u);
    // The same bytes load when binary files are allowed, and the encoding then records that they
    // are binary.
    EXPECT_EQ(loaded(load(dir.write("b.bin", at_8191), AllowBinary::Yes)).encoding.kind,
              TextEncodingKind::Binary);

    std::string at_8192(9000, 'a');
    at_8192[8192] = '\0';
    EXPECT_EQ(loaded(load(dir.write("c.txt", at_8192))).encoding.kind, TextEncodingKind::Utf8);
}

TEST(DocLoad, EncodingsAndMarks)
{
    quorv::testing::TempDir dir;
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string_view text;
        TextEncodingKind kind;
    };
    // The `sv` suffix keeps embedded zero bytes: "A\0B\0"sv has four bytes, where a plain C string
    // would end after "A". Letters such as \x65 are escaped because a hex escape takes in every
    // hex digit after it, so an "e" written directly after \xE9 would become part of that escape.
    const Case cases[] = {
        {"empty.txt", ""sv, "", TextEncodingKind::Utf8},
        {"utf16.txt", "A\0B\0"sv, "AB", TextEncodingKind::Utf16Le},
        {"bom.txt", "\xEF\xBB\xBFhi\n"sv, "hi\n", TextEncodingKind::Utf8Bom},
        {"latin.txt", "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise\n"sv,
         "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 \xC3\xA0 la fran\xC3\xA7\x61ise\n",
         TextEncodingKind::Legacy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult result = load(dir.write(c.name, c.bytes));
        EXPECT_EQ(text_of(loaded(result)), c.text);
        EXPECT_EQ(loaded(result).encoding.kind, c.kind);
        // Files without any line break report Lf as well.
        EXPECT_EQ(loaded(result).line_ending, core::LineEnding::Lf);
    }

    // A valid UTF-8 file stays UTF-8 with a legacy hint; a file that is not follows the hint.
    std::filesystem::path valid = dir.write("valid.txt", "caf\xC3\xA9");
    TextEncoding big5 = TextEncoding::legacy_of(search::Charset::Big5);
    EXPECT_EQ(loaded(doc_load_text(valid, AllowBinary::No, big5, nullptr)).encoding.kind,
              TextEncodingKind::Utf8);
    // 0xA4 cannot start a UTF-8 character, so these bytes fail the UTF-8 check and the hint
    // decides. The two Big5 pairs decode to two characters of three UTF-8 bytes each.
    std::filesystem::path big5_file = dir.write("big5.txt", "\xA4\xA4\xA4\xE5");
    LoadResult hinted = doc_load_text(big5_file, AllowBinary::No, big5, nullptr);
    EXPECT_EQ(loaded(hinted).encoding, big5);
    EXPECT_EQ(text_of(loaded(hinted)), "\xE4\xB8\xAD\xE6\x96\x87");

    // Reopening with a chosen encoding decodes even valid UTF-8 with it.
    LoadResult reopened =
        doc_reload_with_encoding(valid, TextEncoding::legacy_of(search::Charset::Windows1252), {});
    // The two bytes C3 A9 are read as two Windows-1252 characters, and each takes two bytes in
    // UTF-8 again: C3 83 and C2 A9.
    EXPECT_EQ(text_of(loaded(reopened)), "caf\xC3\x83\xC2\xA9");
}

TEST(DocLoad, LineEndings)
{
    struct Case {
        std::string_view text;
        core::LineEnding ending;
    };
    // The most frequent ending wins, and the ties are pinned too. Three CRLF against three LF
    // gives Lf; two CR, two CRLF and one LF gives CrLf; three CR against two of each other kind
    // gives Cr. Text without a break falls back to Lf.
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd\ne\nf\n", core::LineEnding::Lf},
        {"a\r\nb\r\nc\r\nd\r\ne\nf\ng\n", core::LineEnding::CrLf},
        {"a\rb\rc\r\nd\r\ne\n", core::LineEnding::CrLf},
        {"a\rb\rc\rd\r\ne\r\nf\ng\n", core::LineEnding::Cr},
        {"no break", core::LineEnding::Lf},
    };
    for (const Case& c : cases) {
        // Printing the text escaped keeps its CR and LF visible in a failure message.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(rope_detect_line_ending(core::Rope(c.text)), c.ending);
    }
}

TEST(DocLoad, PropertiesFilesDecodeEscapes)
{
    quorv::testing::TempDir dir;
    LoadResult plain = load(dir.write("plain.properties", "a=b\n"));
    EXPECT_EQ(loaded(plain).encoding.kind, TextEncodingKind::Utf8);
    EXPECT_FALSE(loaded(plain).escape_record);
    LoadResult escaped = load(dir.write("e.properties", "a=\\u00E9\n"));
    EXPECT_EQ(loaded(escaped).encoding.kind, TextEncodingKind::UnicodeEscapes);
    EXPECT_EQ(text_of(loaded(escaped)), "a=\xC3\xA9\n");
    ASSERT_TRUE(loaded(escaped).escape_record);
}

TEST(DocLoad, Utf8StreamErrors)
{
    quorv::testing::TempDir dir;
    struct MemoryReader final : backend::ByteReader {
        std::string bytes;
        std::size_t at = 0;
        std::size_t chunk = 7;
        backend::IoResult<std::size_t> read(std::span<char> buffer) override
        {
            // Hands out at most `chunk` bytes per call, and 0 once the bytes are used up, which
            // tells the caller that the stream has ended.
            std::size_t count = std::min({buffer.size(), bytes.size() - at, chunk});
            std::memcpy(buffer.data(), bytes.data() + at, count);
            at += count;
            return count;
        }
    };
    // A character split between reads is decoded.
    MemoryReader split;
    // Eight bytes read seven at a time: the first read ends after E6 96, and the 87 that completes
    // the character arrives with the second.
    split.bytes = "ab\xE4\xB8\xAD\xE6\x96\x87";
    backend::IoResult<core::Rope> rope = stream_read_utf8_rope(split, nullptr, false);
    ASSERT_TRUE(rope.ok());
    EXPECT_EQ(rope->to_string(), split.bytes);
    // Incomplete at the end, and invalid early in a long file (stopped within the window).
    MemoryReader truncated;
    // E4 opens a three-byte character that never gets its other two bytes. This is reported with a
    // different text from a byte that is invalid wherever it stands, such as the FF below.
    truncated.bytes = "abc\xE4";
    EXPECT_EQ(
        backend::IoError::from_failure(stream_read_utf8_rope(truncated, nullptr, false).failure())
            .text(),
        "stream contained invalid UTF-8");
    MemoryReader invalid;
    invalid.bytes = std::string(10, 'a') + "\xFF" + std::string(1000000, 'a');
    invalid.chunk = 65536;
    backend::IoResult<core::Rope> bad = stream_read_utf8_rope(invalid, nullptr, false);
    EXPECT_EQ(backend::io_error_kind(bad.failure()), backend::IoErrorKind::InvalidData);
    EXPECT_EQ(backend::IoError::from_failure(bad.failure()).text(),
              "stream did not contain valid UTF-8");
    // `at` counts the bytes handed out, so this shows that the reader gave up after the first
    // chunk instead of going through the remaining million bytes.
    EXPECT_LE(invalid.at, 65536u);
    // Cancelling fails the next read.
    LoadProgress progress;
    progress.cancel.cancel();
    MemoryReader any;
    any.bytes = "abc";
    EXPECT_EQ(backend::IoError::from_failure(stream_read_utf8_rope(any, &progress, false).failure())
                  .text(),
              "read cancelled");
}

/// Descriptors of this process that point into `dir`.
int open_files_in(const std::filesystem::path& dir)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error-code overload keeps a descriptor whose link cannot be read from throwing; it
        // is just not counted.
        std::error_code error;
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // Linux shows the link of a removed file as its old path with " (deleted)" appended, so a
        // prefix match still finds files that no longer have a name.
        if (!error && target.string().starts_with(dir.string()))
            ++count;
    }
    return count;
}

TEST(DocLoad, LargeLegacyFileOpensThroughARemovedCopy)
{
    quorv::testing::TempDir dir;
    // Fifteen two-byte characters and a line break: 31 bytes here, 46 once decoded to UTF-8, so
    // the decoded copy is longer than the file.
    std::string line = "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xA3\xAC\xCE\xD2\xC3\xC7"
                       "\xD4\xDA\xB1\xB1\xBE\xA9\xB9\xA4\xD7\xF7\xA1\xA3\n";
    std::string bytes;
    bytes.reserve(rope_size_limit + line.size());
    // Stops with the first line that takes the size past the rope limit, so the file must open as
    // a large text.
    while (bytes.size() <= rope_size_limit)
        bytes += line;
    std::filesystem::path path = dir.write("gb.txt", bytes);
    LoadEnvironment environment{dir.path() / "cache"};
    std::filesystem::path decoded = dir.path() / "cache" / "decoded";
    {
        auto progress = std::make_shared<LoadProgress>();
        // The result lives in this inner scope so that leaving it destroys the text and closes the
        // copy, which the last check relies on.
        LoadResult result =
            doc_load_text(path, AllowBinary::No, TextEncoding::utf8(), progress, environment);
        const LoadedText& text = loaded(result);
        // Indexing the file, decoding it and indexing the copy all count, and the total grows
        // by each pass.
        EXPECT_GT(progress->bytes_total.load(), 2 * bytes.size());
        EXPECT_EQ(progress->bytes_done.load(), progress->bytes_total.load());
        ASSERT_TRUE(text.text.is_large());
        EXPECT_EQ(text.encoding, TextEncoding::legacy_of(search::Charset::Gb18030));
        EXPECT_TRUE(text.decoded_from);
        EXPECT_EQ(text.text.find_large()->line_text(LineIndex(5)).to_string().substr(0, 6),
                  "\xE4\xB8\xAD\xE6\x96\x87");
        // The copy has no name; it lives only while the text holds it open.
        EXPECT_TRUE(std::filesystem::is_empty(decoded));
        EXPECT_EQ(open_files_in(decoded), 1);
    }
    // With the text destroyed, the last descriptor is closed, and the nameless copy goes with it.
    EXPECT_EQ(open_files_in(decoded), 0);
}

TEST(DocLoad, LargeFileEncodingIsDecidedFromItsHead)
{
    // The first 64 KiB are ASCII and the one byte that is not UTF-8 lies at the end: the file
    // opens as itself, lossy, without a decoded copy.
    quorv::testing::TempDir dir;
    std::string text(rope_size_limit + 100, 'a');
    for (std::size_t i = 80; i < text.size(); i += 81)
        text[i] = '\n';
    // A lone E9 opens a multi-byte character that the end of the file cuts off.
    text.back() = '\xE9';
    std::filesystem::path path = dir.write("tail.txt", text);
    LoadEnvironment environment{dir.path() / "cache"};
    LoadResult result =
        doc_load_text(path, AllowBinary::No, TextEncoding::utf8(), nullptr, environment);
    const LoadedText& loaded_text = loaded(result);
    ASSERT_TRUE(loaded_text.text.is_large());
    EXPECT_EQ(loaded_text.encoding.kind, TextEncodingKind::Lossy);
    EXPECT_FALSE(loaded_text.decoded_from);
    // Even with a cache directory given, its subdirectory for copies is not created when no copy
    // is needed.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / "decoded"));
}

TEST(DocLoad, CancelledLoadsFail)
{
    quorv::testing::TempDir dir;
    std::string text(rope_size_limit + 10, 'a');
    for (std::size_t i = 80; i < text.size(); i += 81)
        text[i] = '\n';
    std::filesystem::path large = dir.write("large.txt", text);
    std::filesystem::path small = dir.write("small.txt", "abc\n");
    // Both sizes are tried because one would load as a rope and the other as a large text.
    for (const std::filesystem::path& path : {small, large}) {
        SCOPED_TRACE(path.filename().string());
        auto progress = std::make_shared<LoadProgress>();
        progress->cancel.cancel();
        LoadResult result = doc_load_text(path, AllowBinary::No, TextEncoding::utf8(), progress);
        ASSERT_FALSE(result.ok());
        const Failure& error = result.failure();
        // A cancelled load must not be reported as a verdict on the file's contents or size.
        EXPECT_NE(error.kind<OpenFailureKind>(), OpenFailureKind::Binary);
        EXPECT_NE(error.kind<OpenFailureKind>(), OpenFailureKind::TooLarge);
        // Cancellation may surface as an I/O error or as the loader's own message, and either form
        // is accepted.
        EXPECT_TRUE(backend::IoError::from_failure(error).text() == "read cancelled" ||
                    error == open_failure_message(Failure::message("editor-read-cancelled")));
        EXPECT_EQ(progress->bytes_done.load(), 0u);
    }
}

} // namespace
} // namespace quorv::editor
