/*
 * Checks how doc_reload_appended treats a file that has changed since it was loaded. The tests
 * write a log to a temporary folder, change it on disk and hand over the earlier text, as a rope
 * or as an indexed large text. The outcome is either an AppendedText, when the old text could be
 * extended, or a LoadResult, when the file was loaded in full. One test counts the bytes read, to
 * prove that a large text's old part is not read again.
 */
#include "quorv-editor/load/reload.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/large_index.h"

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::TextEncoding;
using search::TextEncodingKind;

// The stream closes on return, which flushes the bytes, so a reload that follows finds them on
// disk.
void append(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << bytes;
}

std::string log_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "2024-01-01 event " + std::to_string(i) + "\n";
    return text;
}

// Describes `text` as already loaded: previous_size is its byte count, so what lies past it on
// disk is the appended part. The id and version differ, so a mix-up in the result would show.
AppendReloadRequest rope_request(const std::filesystem::path& path, const std::string& text)
{
    AppendReloadRequest request;
    request.current_rope = core::Rope(text);
    request.previous_size = text.size();
    request.path = path;
    request.document_id = 4;
    request.version = 5;
    return request;
}

// Null means the outcome holds the other alternative. The pointer leads into `result` and is valid
// no longer than that object.
const AppendedText* appended(const AppendReloadResult& result)
{
    return std::get_if<AppendedText>(&result.outcome);
}

TEST(ReloadAppended, RopeTakesTheNewLinesOnly)
{
    quorv::testing::TempDir dir;
    std::string text = log_lines(500);
    std::filesystem::path path = dir.write("app.log", text);
    // The first 14 bytes are a complete line; E2 82 starts a three-byte UTF-8 character whose last
    // byte is absent.
    append(path, "one more line\n\xE2\x82");

    AppendReloadResult result = doc_reload_appended(rope_request(path, text));
    ASSERT_NE(appended(result), nullptr);
    EXPECT_FALSE(appended(result)->large);
    // The incomplete char at the end waits for the next reload.
    EXPECT_EQ(appended(result)->new_size, text.size() + 14);
    EXPECT_EQ(appended(result)->text.find_rope()->to_string(), text + "one more line\n");
    EXPECT_EQ(result.document_id, 4u);
    EXPECT_EQ(result.version, 5u);
}

TEST(ReloadAppended, FallsBackToAFullLoad)
{
    quorv::testing::TempDir dir;
    std::string text = log_lines(100);
    struct Case {
        const char* name;
        std::string on_disk;
        TextEncoding encoding;
    };
    std::string changed = text;
    // Turns "2024" into "202X" at the same length, so by its size the file looks like a plain
    // append.
    changed[3] = 'X';
    // The explicit length 3 keeps the zero byte in the binary tail. The invalid tail is split into
    // two literals because the escape \xFE would otherwise take in a, b and c as further hex
    // digits.
    const std::vector<Case> cases = {
        {"not grown", text, TextEncoding::utf8()},
        {"changed before the end", changed + "new\n", TextEncoding::utf8()},
        {"binary tail", text + std::string("a\0b", 3), TextEncoding::utf8()},
        {"invalid tail",
         text + "\xFF\xFE"
                "abc",
         TextEncoding::utf8()},
        {"legacy encoding", text + "new\n", TextEncoding::legacy_of(search::Charset::Windows1252)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path path = dir.write("f.log", c.on_disk);
        AppendReloadRequest request = rope_request(path, text);
        request.encoding = c.encoding;
        AppendReloadResult result = doc_reload_appended(std::move(request));
        EXPECT_EQ(appended(result), nullptr);
        EXPECT_TRUE(std::holds_alternative<LoadResult>(result.outcome));
    }
}

// Reads through a file while counting what it hands out.
class CountingSource final : public core::ByteSource {
public:
    explicit CountingSource(std::shared_ptr<const core::ByteSource> inner)
        : m_inner(std::move(inner))
    {
    }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override
    {
        Result<std::size_t> got = m_inner->read_at(offset, buffer);
        if (got.ok())
            bytes_read += *got;
        return got;
    }
    Result<std::uint64_t> size() const override { return m_inner->size(); }

    // Mutable because read_at is const; atomic so that reads from several threads add up.
    mutable std::atomic<std::uint64_t> bytes_read{0};

private:
    std::shared_ptr<const core::ByteSource> m_inner;
};

TEST(ReloadAppended, LargeTextReadsOnlyItsTail)
{
    quorv::testing::TempDir dir;
    std::string text = log_lines(40000) + "partial last line";
    std::filesystem::path path = dir.write("big.log", text);
    Result<std::shared_ptr<core::FdByteSource>> file = core::FdByteSource::open(path);
    ASSERT_TRUE(file.ok());
    auto counting = std::make_shared<CountingSource>(*file);
    Result<core::LargeText> indexed = core::large_index_file(counting);
    ASSERT_TRUE(indexed.ok());
    std::string added = " continued\nand a new line\n";
    append(path, added);
    // Drops the reads made by indexing, so the count covers the reload alone.
    counting->bytes_read = 0;

    AppendReloadRequest request;
    request.current_large = std::make_unique<core::LargeText>(std::move(indexed).value());
    request.path = path;
    AppendReloadResult result = doc_reload_appended(std::move(request));
    ASSERT_NE(appended(result), nullptr);
    EXPECT_TRUE(appended(result)->large);
    EXPECT_EQ(appended(result)->new_size, text.size() + added.size());
    // The 4 KiB tail check, the last 4 bytes, the old last line and the new bytes.
    EXPECT_LT(counting->bytes_read.load(), 3 * 4096 + added.size() + 100);

    // The grown text counts as if the whole file had been indexed at once.
    const core::LargeText& grown = *appended(result)->text.find_large();
    Result<std::shared_ptr<core::FdByteSource>> again = core::FdByteSource::open(path);
    ASSERT_TRUE(again.ok());
    Result<core::LargeText> fresh = core::large_index_file(*again);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(grown.len_chars(), fresh->len_chars());
    EXPECT_EQ(grown.line_feeds(), fresh->line_feeds());
    EXPECT_EQ(grown.original().longest_line, fresh->original().longest_line);
    EXPECT_EQ(grown.original().tail_sample, fresh->original().tail_sample);
    // Covers the start, the middle and the seam: 40000 is the joined line, 40001 the new one and
    // 40002 the empty line after the final line feed.
    for (std::uint64_t line : {0, 1, 20000, 39999, 40000, 40001, 40002}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(grown.line_to_char(LineIndex(line)).chr,
                  fresh->line_to_char(LineIndex(line)).chr);
        EXPECT_EQ(grown.line_text(LineIndex(line)).to_string(),
                  fresh->line_text(LineIndex(line)).to_string());
    }
    EXPECT_EQ(grown.line_text(LineIndex(40000)).to_string().substr(0, 27),
              "partial last line continued");
    EXPECT_TRUE(original_tail_unchanged(grown.original()));
}

TEST(ReloadAppended, EditedLargeTextLoadsInFull)
{
    quorv::testing::TempDir dir;
    std::string text = log_lines(100);
    std::filesystem::path path = dir.write("big.log", text);
    Result<std::shared_ptr<core::FdByteSource>> file = core::FdByteSource::open(path);
    ASSERT_TRUE(file.ok());
    Result<core::LargeText> indexed = core::large_index_file(*file);
    ASSERT_TRUE(indexed.ok());
    // After an insertion at the front the text no longer equals the file's old content, so
    // extending it would not give what is on disk.
    indexed->apply_change(CharIndex(0), CharIndex(0), "edit");
    append(path, "more\n");
    AppendReloadRequest request;
    request.current_large = std::make_unique<core::LargeText>(std::move(indexed).value());
    request.path = path;
    EXPECT_EQ(appended(doc_reload_appended(std::move(request))), nullptr);
}

} // namespace
} // namespace quorv::editor
