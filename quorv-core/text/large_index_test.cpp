/*
 * Checks the index through the text it produces: byte order mark, line endings, checkpoint
 * spacing, shares against a single scan, cancelling, and a real file. Most cases run on bytes in
 * memory, with sizes chosen so that a CR, a line feed or a multi-byte char falls on a window,
 * block or share edge.
 */
#include "quorv-core/text/large_index.h"

#include "quorv-core/job_executor.h"
#include "quorv-core/text/text_line.h"

#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

Result<LargeText> index_bytes(std::string bytes, const IndexOptions& options = {})
{
    return large_index_file(std::make_shared<MemoryByteSource>(std::move(bytes)), options);
}

TEST(LargeIndex, ByteOrderMarkAndFirstLineEnding)
{
    // The literal is split after the mark because a hex escape takes all hex digits that follow,
    // and "ab" would be read as part of it.
    LargeText text = index_bytes("\xEF\xBB\xBF"
                                 "ab\r\ncd\nef")
                         .value();
    EXPECT_TRUE(text.original().starts_with_bom);
    EXPECT_EQ(text.original().base_offset, 3u);
    EXPECT_EQ(text.len_chars().value(), 9u);
    EXPECT_EQ(text.slice_to_string(CharIndex(0), CharIndex(1)), "a");
    EXPECT_EQ(text.original().first_line_ending, 1);
    // The longest line is "ab\r": the CR counts towards the length and the line feed does not.
    EXPECT_EQ(text.original().longest_line, 3u);
    EXPECT_EQ(text.original().tail_sample, "ab\r\ncd\nef");

    LargeText only_mark = index_bytes("\xEF\xBB\xBF").value();
    EXPECT_EQ(only_mark.original().byte_length, 0u);
    // An original of length 0 gets no piece at all, and that state must still count as unedited.
    EXPECT_TRUE(only_mark.pieces().empty());
    EXPECT_TRUE(only_mark.is_unedited());

    EXPECT_EQ(index_bytes("a\nb\r\n").value().original().first_line_ending, 0);
    EXPECT_EQ(index_bytes("no line feed").value().original().first_line_ending, 0);
    // The first line's CR is the last byte of a read window, or of a read block.
    EXPECT_EQ(
        index_bytes(std::string(131071, 'a') + "\r\nb\r\n").value().original().first_line_ending,
        1);
    // The CR is byte 1048576, the last of the first block, so the line feed opens the next block
    // and the CR has to be remembered across the read.
    EXPECT_EQ(index_bytes(std::string((1 << 20) - 1, 'a') + "\r\nb\n")
                  .value()
                  .original()
                  .first_line_ending,
              1);
    // Here the line feed opens the second window after an 'a', so the result must be LF although a
    // CR LF follows later.
    EXPECT_EQ(
        index_bytes(std::string(131072, 'a') + "\nb\r\n").value().original().first_line_ending, 0);
}

TEST(LargeIndex, CheckpointSpacing)
{
    // Lines of 100 bytes: a checkpoint every 64 lines once 4 KiB have passed.
    std::string lines;
    for (int i = 0; i < 700; ++i)
        lines += std::string(99, 'x') + "\n";
    LargeText short_lines = index_bytes(lines).value();
    const std::vector<LineCheckpoint>& checkpoints = short_lines.original().line_checkpoints;
    ASSERT_EQ(checkpoints.size(), 11u);
    for (std::size_t i = 1; i < checkpoints.size(); ++i) {
        EXPECT_EQ(checkpoints[i].line, 64 * i);
        EXPECT_EQ(checkpoints[i].byte, 6400 * i);
        EXPECT_EQ(checkpoints[i].chr, 6400 * i);
    }

    // One line without a line feed: only mid-line checkpoints, the first after 64 KiB.
    std::string one_line(300 * 1024, 'y');
    LargeText long_line = index_bytes(one_line).value();
    EXPECT_EQ(long_line.original().line_checkpoints.size(), 1u);
    ASSERT_FALSE(long_line.original().mid_line_checkpoints.empty());
    EXPECT_GT(long_line.original().mid_line_checkpoints.front().byte, 65535u);
    EXPECT_EQ(long_line.original().longest_line, one_line.size());
    EXPECT_EQ(long_line.slice_to_string(CharIndex(200000), CharIndex(200003)), "yyy");
}

TEST(LargeIndex, SharesGiveTheSameTextAsOneShare)
{
    std::mt19937 rng(5);
    std::string bytes;
    const char* words[] = {"alpha ", "中文 ", "😀", "\r\n", "\n", "b"};
    while (bytes.size() < 600 * 1024)
        bytes += words[rng() % std::size(words)];
    // A single invalid byte at the very end makes only the last share invalid, which shows that
    // the flag is merged and not taken from the first share.
    bytes += "\xFF";
    LargeText single = index_bytes(bytes).value();

    InlineExecutor inline_executor;
    ThreadExecutor threads(8);
    for (JobExecutor* executor : std::initializer_list<JobExecutor*>{&inline_executor, &threads}) {
        std::atomic<std::uint64_t> done{0};
        IndexOptions options;
        options.executor = executor;
        options.max_workers = 8;
        // More than 600 KiB in shares of 64 KiB would allow 9, so the limit of 8 workers decides.
        // Cuts land at arbitrary bytes and must move to a line start, or a char could be split
        // between shares.
        options.share_min_bytes = 64 * 1024;
        options.progress.bytes_done = &done;
        LargeText shared = index_bytes(bytes, options).value();
        // An exact match shows that each byte is counted in one share, and that bytes read again
        // at a block edge do not add up twice.
        EXPECT_EQ(done.load(), bytes.size());
        EXPECT_EQ(shared.len_chars(), single.len_chars());
        EXPECT_EQ(shared.len_lines(), single.len_lines());
        EXPECT_EQ(shared.original().longest_line, single.original().longest_line);
        EXPECT_FALSE(shared.original().valid_utf8);
        EXPECT_EQ(shared.original().first_line_ending, single.original().first_line_ending);
        for (int probe = 0; probe < 50; ++probe) {
            LineIndex line(rng() % single.len_lines());
            EXPECT_EQ(shared.line_to_char(line).chr, single.line_to_char(line).chr);
            EXPECT_EQ(shared.line_text(line).to_string(), single.line_text(line).to_string());
        }
    }
}

TEST(LargeIndex, CancelledIndexFails)
{
    IndexOptions options;
    // Cancelled before the start, so the check ahead of the first block already ends the index.
    options.progress.cancel.cancel();
    Result<LargeText> text = index_bytes(std::string(100000, 'z'), options);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.failure().id(), "editor-read-cancelled");
}

TEST(LargeIndex, ReadsALocalFile)
{
    char path[] = "/tmp/quorv-large-index-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string bytes = "one\ntwo\nthree";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // The file's name is removed right after opening; on POSIX systems the open descriptor still
    // reads the data, and nothing is left behind if a later check fails.
    Result<std::shared_ptr<FdByteSource>> source = FdByteSource::open(path);
    ::unlink(path);
    ASSERT_TRUE(source.ok());
    LargeText text = large_index_file(*source).value();
    EXPECT_EQ(text.len_lines(), 3u);
    EXPECT_EQ(text.line_text(LineIndex(2)).to_string(), "three");

    Result<std::shared_ptr<FdByteSource>> missing = FdByteSource::open("/nonexistent/quorv");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().id(), "editor-large-open-failed");
}

} // namespace
} // namespace quorv::core
