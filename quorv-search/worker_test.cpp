/*
 * Runs search_worker on real files made in a temporary directory and compares the hits with
 * expected lines, columns and snippets. context_for builds a fresh run with its own budget,
 * search_file wraps one search, and `hits` flattens the result for comparison. Encoded files come
 * from the iconv program, and sparse files reach gigabytes without writing that much. One test
 * also drives scan_stream_utf8 directly with a made-up reader to cancel between chunks, and
 * another goes through a server for remote paths.
 */
#include "quorv-search/worker.h"

#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-search/text_decode.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

// `line` counts from 0; the columns count chars, not bytes, and `end` is one past the match.
struct Hit {
    std::uint64_t line;
    std::uint64_t start;
    std::uint64_t end;
    std::string snippet;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// `value()` expects the query to compile. Each context gets its own run, so the count of delivered
// matches starts at 0.
SearchContext context_for(std::string_view query, SearchOptions options = {.match_case = true},
                          std::uint64_t limit = 20000)
{
    auto run = std::make_shared<SearchRunState>();
    run->match_limit = limit;
    return SearchContext{build_search_matcher(query, options).value(), {}, run};
}

std::vector<Hit> hits(const std::optional<FileMatches>& found)
{
    std::vector<Hit> out;
    if (found) {
        for (const SearchMatch& m : found->matches)
            out.push_back({m.line, m.start_column, m.end_column, m.snippet});
    }
    return out;
}

std::vector<Hit> search_file(const std::filesystem::path& path, std::string_view query,
                             SearchOptions options = {.match_case = true})
{
    SearchContext context = context_for(query, options);
    return hits(search_worker(context, path));
}

/// Converts UTF-8 text with iconv, as another program would have written the file.
std::string iconv_to(const testing::TempDir& dir, std::string_view text, std::string_view to)
{
    const std::filesystem::path in = dir.write("iconv-in.txt", text);
    const std::filesystem::path out = dir.path() / "iconv-out.bin";
    // The paths go into the shell command unquoted, so the directory must have no spaces or shell
    // characters. The output file is overwritten by the next call, which is why the bytes are
    // returned.
    const std::string command =
        "iconv -f UTF-8 -t " + std::string(to) + " " + in.string() + " > " + out.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::FILE* file = std::fopen(out.c_str(), "rb");
    std::string bytes;
    if (file != nullptr) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

/// A sparse file: `head` at the start, then nothing up to `size` bytes.
std::filesystem::path sparse_file(const testing::TempDir& dir, std::string_view name,
                                  std::string_view head, std::uint64_t size,
                                  std::string_view tail = {})
{
    const std::filesystem::path path = dir.write(name, head);
    const int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    // Extending with ftruncate leaves a hole that reads as zero bytes, so even a 4 GiB file takes
    // little disk space.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    if (!tail.empty()) {
        EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
                  static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
    return path;
}

/// Lines of text, so that a sparse file's first 8 KiB hold no NUL.
std::string text_head(std::string_view first_line)
{
    // Filling up to 16,384 bytes covers twice the window that is checked for NUL, so the zeros
    // that follow do not mark the file as binary.
    std::string head(first_line);
    head += '\n';
    while (head.size() < 16384)
        head += "filler line of plain text\n";
    return head;
}

TEST(SearchWorker, EncodedFilesFindWhatTheirUtf8TwinsFind)
{
    const testing::TempDir dir;
    const std::string latin =
        "first line\ncaf\xC3\xA9 needle na\xC3\xAFve\n\tneedle \xC3\xA0 la fin\n";
    std::string latin_long;
    for (int i = 0; i < 20; ++i)
        latin_long +=
            "Le th\xC3\xA9\xC3\xA2tre est ferm\xC3\xA9 \xC3\xA0 cause de la gr\xC3\xA8ve.\n";
    latin_long += latin;
    std::string japanese;
    for (int i = 0; i < 20; ++i)
        japanese += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0"
                    "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\n";
    japanese += "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 needle \xE6\x97\xA5\xE6\x9C\xAC\n";
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE4\xB8\xAA\xE4\xB8\xAD\xE6\x96\x87"
                   "\xE7\x9A\x84\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82\n";
    chinese += "\xE4\xB8\xAD\xE6\x96\x87 needle \xE6\xB5\x8B\xE8\xAF\x95\n";

    struct Case {
        std::string name;
        std::string twin;
        std::string bytes;
        bool properties = false;
    };
    // iconv writes no byte-order mark for UTF-16LE and UTF-16BE, so the marked cases put it in
    // front by hand. The `.properties` case spells é as an escape and is plain ASCII on disk.
    std::vector<Case> cases = {
        {"utf16le-bom.txt", latin, "\xFF\xFE" + iconv_to(dir, latin, "UTF-16LE")},
        {"utf16le.txt", latin, iconv_to(dir, latin, "UTF-16LE")},
        {"utf16be-bom.txt", latin, "\xFE\xFF" + iconv_to(dir, latin, "UTF-16BE")},
        {"utf16be.txt", latin, iconv_to(dir, latin, "UTF-16BE")},
        {"cp1252.txt", latin_long, iconv_to(dir, latin_long, "WINDOWS-1252")},
        {"sjis.txt", japanese, iconv_to(dir, japanese, "SHIFT_JIS")},
        {"gb18030.txt", chinese, iconv_to(dir, chinese, "GB18030")},
        {"crlf.txt", latin,
         "first line\r\ncaf\xC3\xA9 needle na\xC3\xAFve\r\n\tneedle \xC3\xA0 la fin\r\n"},
        {"cr.txt", latin,
         "first line\rcaf\xC3\xA9 needle na\xC3\xAFve\r\tneedle \xC3\xA0 la fin\r"},
        {"messages.properties", "key=caf\xC3\xA9 needle\n", "key=caf\\u00E9 needle\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path twin = dir.write("twin-" + c.name + ".utf8", c.twin);
        const std::filesystem::path encoded = dir.write(c.name, c.bytes);
        for (std::string_view query :
             {"needle", "caf\xC3\xA9 needle", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
            SCOPED_TRACE(query);
            EXPECT_EQ(search_file(encoded, query), search_file(twin, query));
        }
        // Two empty lists would also be equal above, as they are for a query the text lacks; this
        // makes sure that `needle` is really found.
        EXPECT_FALSE(search_file(encoded, "needle").empty());
    }
}

TEST(SearchWorker, LargeUtf16FilesAreDecodedAsAStream)
{
    const testing::TempDir dir;
    std::string text;
    while (text.size() < 9 * 1024 * 1024)
        text += "some filler text in a very large file\n";
    text += "\xC3\xA9 needle\n";
    const std::string bytes = iconv_to(dir, text, "UTF-16LE");
    // ASCII doubles in UTF-16, so 9 MiB of text becomes about 18 MiB and passes the 16 MiB limit
    // for whole reads.
    ASSERT_GT(bytes.size(), search_whole_read_size);
    const std::filesystem::path path = dir.write("big-utf16.txt", bytes);
    // The text ends in a line break, so the last line's number, counted from 0, is the number of
    // breaks minus 1.
    const std::uint64_t line =
        static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) - 1;
    // é takes one column and the space another, so `needle` spans 2 to 8 although é has two bytes.
    EXPECT_EQ(search_file(path, "needle"), (std::vector<Hit>{{line, 2, 8, "\xC3\xA9 needle"}}));
}

TEST(SearchWorker, BinaryEmptyAndSpentFiles)
{
    const testing::TempDir dir;
    std::string at_8191(10000, 'a');
    // Index 8191 is the last of the 8192 bytes checked, so this file is binary; moving the NUL to
    // 8192 below puts it just outside the window.
    at_8191[8191] = '\0';
    at_8191 += "\nneedle\n";
    std::string at_8192 = at_8191;
    at_8192[8191] = 'a';
    at_8192[8192] = '\0';
    EXPECT_TRUE(search_file(dir.write("nul-8191", at_8191), "needle").empty());
    EXPECT_EQ(search_file(dir.write("nul-8192", at_8192), "needle").size(), 1u);
    EXPECT_TRUE(search_file(dir.write("empty", ""), "needle").empty());
    EXPECT_TRUE(search_file(dir.path(), "needle").empty());
    EXPECT_TRUE(search_file(dir.path() / "missing", "needle").empty());

    SearchContext spent = context_for("needle", {.match_case = true}, 5);
    spent.run->delivered = 5;
    EXPECT_FALSE(search_worker(spent, dir.write("has-it", "needle\n")));
    SearchContext partly = context_for("needle", {.match_case = true}, 5);
    partly.run->delivered = 3;
    // A budget of 5 - 3 = 2 lets two of the three matches through.
    EXPECT_EQ(hits(search_worker(partly, dir.write("many", "needle needle needle\n"))).size(), 2u);
}

TEST(SearchWorker, MostlyUtf8FilesAreReadAgainAndMarkedLossy)
{
    const testing::TempDir dir;
    std::string text;
    while (text.size() < 1024 * 1024)
        text += "\xC3\xA9t\xC3\xA9 filler line\n";
    // The bad byte lies beyond the first 262,144 bytes, so the probe does not hold it; at about 1
    // MiB the file is still small enough to be decoded whole.
    text += "bad \xFF needle\n";
    SearchContext context = context_for("needle");
    const std::optional<FileMatches> found = search_worker(context, dir.write("lossy.txt", text));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->lossy);
    EXPECT_EQ(found->matches.back().snippet, "bad \xEF\xBF\xBD needle");
    // The word `bad` and its space fill columns 0 to 3, the replacement char 4 and the next space
    // 5; counted in bytes the start would be 8.
    EXPECT_EQ(found->matches.back().start_column, 6u);
}

TEST(SearchWorker, AFifoDoesNotBlock)
{
    const testing::TempDir dir;
    const std::filesystem::path fifo = dir.path() / "pipe";
    // With no writer, a blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(search_file(fifo, "needle").empty());
}

TEST(SearchWorker, SizeLimits)
{
    const testing::TempDir dir;
    // A file of exactly the largest size is searched; the budget of one match ends the scan
    // after its first lines, so the test does not read 4 GiB.
    const std::filesystem::path largest =
        sparse_file(dir, "largest", text_head("needle"), search_largest_file);
    SearchContext one = context_for("needle", {.match_case = true}, 1);
    EXPECT_EQ(hits(search_worker(one, largest)), (std::vector<Hit>{{0, 0, 6, "needle"}}));
    const std::filesystem::path beyond =
        sparse_file(dir, "beyond", text_head("needle"), search_largest_file + 1);
    EXPECT_TRUE(search_file(beyond, "needle").empty());

    // A line of 20 MiB is searched over its first 16 MiB; the next line keeps its number.
    std::string long_line(20 * 1024 * 1024, 'a');
    // The needle at 1 MiB lies in the searched part; the one at 18 MiB does not and is missing
    // from the hits.
    long_line.replace(1024 * 1024, 6, "needle");
    long_line.replace(18 * 1024 * 1024, 6, "needle");
    long_line += "\nneedle\n";
    // The snippet keeps 24 chars before the match and 130 after it: 24 + 6 + 130 = 160 chars
    // behind the ellipsis.
    EXPECT_EQ(
        search_file(dir.write("long-line", long_line), "needle"),
        (std::vector<Hit>{{0, 1024 * 1024, 1024 * 1024 + 6,
                           "\u2026" + std::string(24, 'a') + "needle" + std::string(130, 'a')},
                          {1, 0, 6, "needle"}}));

    // A query across lines reads the file whole, up to 16 MiB.
    std::string whole = "foo\nbar\n";
    whole.resize(search_whole_read_size, 'x');
    // The end column 7 counts the line break: 3 + 1 + 3. The snippet shows just the first line.
    const std::vector<Hit> across = {{0, 0, 7, "foo"}};
    EXPECT_EQ(search_file(dir.write("whole", whole), "foo\nbar"), across);
    whole.resize(search_whole_read_size - 1);
    EXPECT_EQ(search_file(dir.write("whole-less", whole), "foo\nbar"), across);
    whole.resize(search_whole_read_size + 1, 'x');
    EXPECT_TRUE(search_file(dir.write("whole-more", whole), "foo\nbar").empty());
}

TEST(SearchWorker, LargestFileReadToItsEnd)
{
    // Reads 4 GiB of a sparse file: opt in with QUORV_LONG_TESTS=1.
    if (std::getenv("QUORV_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "set QUORV_LONG_TESTS=1 to read a 4 GiB file";
    const testing::TempDir dir;
    // The tail's own line break ends the long run of zeros, so the second hit starts at column 0
    // of its line.
    const std::filesystem::path largest =
        sparse_file(dir, "largest", text_head("needle"), search_largest_file, "\nneedle\n");
    const std::vector<Hit> found = search_file(largest, "needle");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].start, 0u);
}

TEST(SearchWorker, ACancelStopsALargeFileWithinOneStretch)
{
    const testing::TempDir dir;
    const std::filesystem::path big =
        sparse_file(dir, "big", text_head("needle"), std::uint64_t{1} << 30, "\nneedle\n");
    SearchContext context = context_for("needle");
    context.run->stop.cancel();
    // The first hit is inside the stretch scanned before the cancel takes effect; the one at the
    // end of the file is not reached.
    EXPECT_EQ(hits(search_worker(context, big)), (std::vector<Hit>{{0, 0, 6, "needle"}}));

    // A cancel between two chunks: the scan stops after the stretch of the chunk just read.
    const SearchMatcher matcher = build_search_matcher("needle", {.match_case = true}).value();
    CancelToken cancel;
    int reads = 0;
    const ChunkReader reader = [&](std::span<char> out) -> Result<std::size_t> {
        if (++reads == 3)
            cancel.cancel();
        std::fill(out.begin(), out.end(), 'x');
        const std::string_view line = "\nneedle\n";
        // Each chunk ends with one complete `needle` line, so the number of results equals the
        // number of chunks scanned.
        std::copy(line.begin(), line.end(), out.end() - static_cast<std::ptrdiff_t>(line.size()));
        return out.size();
    };
    ScanState state(matcher, 1000);
    ReadBuffer buffer;
    Result<bool> finished =
        scan_stream_utf8(state, buffer, reader, std::uint64_t{1} << 30, true, cancel);
    ASSERT_TRUE(finished.ok());
    // A cancelled scan still reports true, with the chunk in hand searched: three reads, three
    // hits, no fourth read.
    EXPECT_TRUE(*finished);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(state.results.size(), 3u);
}

TEST(SearchWorker, ScanningInChunksKeepsLineNumbers)
{
    const testing::TempDir dir;
    // Lines straddle the 256 KiB chunks; a byte-order mark is not a char of the first line.
    std::string text = "\xEF\xBB\xBFneedle first\n";
    std::vector<Hit> expected = {{0, 0, 6, "needle first"}};
    std::uint64_t line = 1;
    while (text.size() < 3 * scan_chunk_size) {
        // The run of x changes its length from round to round, up to 976, so line ends fall at
        // varying places against the chunk borders. Both kinds of line break are mixed, and the
        // expected snippet holds no carriage return.
        text += "some text needle\r\n" + std::string(line % 977, 'x') + "\n";
        expected.push_back({line, 10, 16, "some text needle"});
        line += 2;
    }
    for (const auto& options : {SearchOptions{.match_case = true}, SearchOptions{},
                                SearchOptions{.match_case = true, .regex = true}}) {
        EXPECT_EQ(search_file(dir.write("chunks.txt", text), "needle", options), expected);
    }
    // In a normal file invalid UTF-8 in a later chunk sends the file to the whole decode.
    text += "\xFF needle\n";
    const std::vector<Hit> found = search_file(dir.write("chunks-bad.txt", text), "needle");
    ASSERT_EQ(found.size(), expected.size() + 1);
    // The invalid byte takes one column and the space another, so `needle` starts at 2.
    EXPECT_EQ(found.back().start, 2u);
}

TEST(SearchWorker, SearchesFilesOnAHost)
{
    const testing::TempDir dir;
    auto server = backend::testing::ServerConnection::start("searchhost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    const auto remote = [&](const std::filesystem::path& local) {
        return (*server)->remote(local);
    };
    EXPECT_EQ(search_file(remote(dir.write("small.txt", "a\nneedle\n")), "needle"),
              (std::vector<Hit>{{1, 0, 6, "needle"}}));
    // Beyond the bytes fetched with the metadata the reads go on to the host.
    std::string big = text_head("needle");
    // 3 MiB is well past the 262,144-byte probe yet below the whole-read limit, so the rest comes
    // in through the chunk reader.
    while (big.size() < 3 * 1024 * 1024)
        big += "more filler text\n";
    big += "\xC3\xA9 needle\n";
    const std::vector<Hit> found = search_file(remote(dir.write("big.txt", big)), "needle");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1],
              (Hit{static_cast<std::uint64_t>(std::count(big.begin(), big.end(), '\n')) - 1, 2, 8,
                   "\xC3\xA9 needle"}));
    // A UTF-16 file is read whole again from its start.
    EXPECT_EQ(search_file(remote(dir.write("wide.txt", iconv_to(dir, "x\nneedle\n", "UTF-16LE"))),
                          "needle"),
              (std::vector<Hit>{{1, 0, 6, "needle"}}));
    // A directory is not of the kind FileKind::File, and the missing path has no file to open;
    // both end as no result.
    EXPECT_TRUE(search_file(remote(dir.path()), "needle").empty());
    EXPECT_TRUE(search_file(remote(dir.path() / "missing"), "needle").empty());
}

} // namespace
} // namespace quorv::search
