/*
 * Runs git_blob_to_fd against a real git repository that the suite builds once in a temporary
 * folder. The tests read blobs from HEAD into a file, /dev/null or a pipe, then compare the
 * returned byte count, the bytes that arrived and the failure ids. One test cancels a running
 * stream from a second thread, and another checks how progress reports and wake-ups relate.
 * Without a usable git, or when the commit fails, the shared folder stays null and the tests are
 * skipped.
 */
#include "quorv-editor/git/blob_to_fd.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;

// The path goes between single quotes for the shell, so it may hold spaces but not a single quote.
// A failed cd also gives false, because the command is chained to it with &&.
bool run(const fs::path& repo, const std::string& command)
{
    const std::string line = "cd '" + repo.string() + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CountingSink : public WakeSink {
public:
    bool post_wake(std::uint32_t, AppMessageKind, std::uint64_t) override
    {
        ++wakes;
        return true;
    }
    long wakes = 0;
};

// A repository with a small text file (checked out with CRLF line endings by its attributes)
// and a 200 MB binary file, committed once for all tests.
class GitBlob : public ::testing::Test {
protected:
    // Leaving s_dir null is how this function reports failure; SetUp turns that into a skip. The
    // early return covers a missing git, and the reset at the end covers a repository that could
    // not be made.
    static void SetUpTestSuite()
    {
        if (std::system("git --version >/dev/null 2>&1") != 0)
            return;
        s_dir = std::make_unique<quorv::testing::TempDir>();
        const fs::path repo = s_dir->path() / "repo";
        s_dir->write("repo/text.txt", "one\ntwo\n");
        s_dir->write("repo/.gitattributes", "*.txt text eol=crlf\n");
        {
            // An ofstream does not create folders, so "repo" has to exist by now; the two writes
            // above come first.
            std::ofstream big(repo / "big.bin", std::ios::binary);
            std::string block(1 << 20, '\0');
            // The pattern includes zero bytes and repeats every 256 bytes. Written 200 times, the
            // 1 MiB block makes 209,715,200 bytes, the total that later tests expect.
            for (std::size_t k = 0; k < block.size(); ++k)
                block[k] = static_cast<char>(k * 7 + 3);
            for (int k = 0; k < 200; ++k)
                big.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // Compression is turned off because deflating 200 MB would dominate the setup time.
        // Identity and signing are set on the command line, so the commit does not depend on the
        // user's git configuration.
        const bool made =
            run(repo, "git init -q . && git -c core.compression=0 -c core.looseCompression=0 "
                      "add . && git -c user.name=t -c user.email=t@e -c commit.gpgSign=false "
                      "commit -q -m one");
        // The tests read the blob from HEAD, so the working copy can go and its 200 MB of disk
        // space with it.
        fs::remove(repo / "big.bin");
        if (!made)
            s_dir.reset();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        if (!s_dir)
            GTEST_SKIP() << "git is not available";
    }

    static fs::path repo() { return s_dir->path() / "repo"; }

    // Joins the file name to the repository, which keeps the path inside it; a test that needs an
    // outside path overwrites the field afterwards. Progress reporting is left unset here.
    static GitBlobRequest request(std::string file, RepoTrust trust)
    {
        return GitBlobRequest{GitExecutable{}, repo(), "HEAD", repo() / file, trust, {}, {}};
    }

    static inline std::unique_ptr<quorv::testing::TempDir> s_dir;
};

TEST_F(GitBlob, StreamsTheFileWithFiltersOnlyWhenTrusted)
{
    struct Case {
        RepoTrust trust;
        const char* expected;
    };
    // The blob is stored with LF. Untrusted delivers those 8 bytes as they are, while Trusted
    // applies the eol=crlf attribute and delivers 10, so the returned count must be that of the
    // converted output.
    for (const Case& c :
         {Case{RepoTrust::Untrusted, "one\ntwo\n"}, Case{RepoTrust::Trusted, "one\r\ntwo\r\n"}}) {
        SCOPED_TRACE(c.expected);
        const fs::path out = s_dir->path() / "out.txt";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        Result<std::uint64_t> written = git_blob_to_fd(request("text.txt", c.trust), fd, {});
        ::close(fd);
        ASSERT_TRUE(written) << written.failure().id() << written.failure().text();
        EXPECT_EQ(read_file(out), c.expected);
        EXPECT_EQ(*written, std::string_view(c.expected).size());
    }
}

TEST_F(GitBlob, FailuresCarryGitsMessage)
{
    // One descriptor serves all the calls below and is closed by the test at the end, since it
    // stays the caller's to close.
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Result<std::uint64_t> missing =
        git_blob_to_fd(request("absent.txt", RepoTrust::Trusted), fd, {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.failure().text().find("absent.txt"), std::string::npos)
        << missing.failure().text();

    // The path lies beside "repo" in the same temporary folder, so it is a plausible path that
    // still falls outside the repository.
    GitBlobRequest outside = request("x", RepoTrust::Untrusted);
    outside.file = s_dir->path() / "elsewhere.txt";
    EXPECT_EQ(git_blob_to_fd(outside, fd, {}).failure().id(), "git-file-outside-repository");

    // A revision that looks like an option stays a revision.
    GitBlobRequest option = request("text.txt", RepoTrust::Untrusted);
    option.revision = "--output=/tmp/x";
    Result<std::uint64_t> refused = git_blob_to_fd(option, fd, {});
    ASSERT_FALSE(refused);
    // The refusal comes without an id, unlike the named failures this test expects for an outside
    // file, a missing program and a cancelled token.
    EXPECT_TRUE(refused.failure().id().empty());

    GitBlobRequest no_git = request("text.txt", RepoTrust::Untrusted);
    no_git.git.program = "/nonexistent/git";
    EXPECT_EQ(git_blob_to_fd(no_git, fd, {}).failure().id(), "git-run-spawn-failed");

    // The request itself is valid and the token is cancelled before the call, so the cancellation
    // is what must make it fail.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(
        git_blob_to_fd(request("text.txt", RepoTrust::Untrusted), fd, cancelled).failure().id(),
        "editor-process-cancelled");
    ::close(fd);
}

TEST_F(GitBlob, CancelEndsALargeStream)
{
    int ends[2];
    // Close-on-exec matters here: a child process that inherited the write end would hold the pipe
    // open, and the read loop below would not see end of file when the worker closes its own copy.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    CancelToken cancel;
    // The worker writes result and returned without a lock. The test reads them after join(),
    // which orders those writes before the reads.
    Result<std::uint64_t> result = std::uint64_t{0};
    std::chrono::steady_clock::time_point returned;
    Result<std::jthread> worker = spawn_thread("quorv-test-blob", [&] {
        result = git_blob_to_fd(request("big.bin", RepoTrust::Untrusted), ends[1], cancel);
        returned = std::chrono::steady_clock::now();
        ::close(ends[1]);
    });
    ASSERT_TRUE(worker);
    // Once the first bytes arrive git is streaming; cancel then, and read on until the worker
    // has returned and closed its end.
    std::string buffer(1 << 16, '\0');
    ASSERT_GT(::read(ends[0], buffer.data(), buffer.size()), 0);
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel.cancel();
    std::uint64_t after = 0;
    // Reading on also frees a writer blocked on a full pipe; stopping here could leave the worker
    // stuck and join() waiting for it.
    for (ssize_t got; (got = ::read(ends[0], buffer.data(), buffer.size())) > 0;)
        after += static_cast<std::uint64_t>(got);
    worker->join();
    ::close(ends[0]);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().id(), "editor-process-cancelled");
    EXPECT_LT(after, std::uint64_t{200} << 20);
    std::printf("cancel of a 200 MB blob stream returned after %.2f ms\n",
                std::chrono::duration<double, std::milli>(returned - cancelled_at).count());
}

TEST_F(GitBlob, StreamsTheWholeLargeBlob)
{
    const fs::path out = s_dir->path() / "big.out";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    GitBlobRequest big = request("big.bin", RepoTrust::Trusted);
    std::vector<std::uint64_t> reports;
    // The callback receives the running total, not the size of the latest chunk, which is why the
    // last report must equal the returned count.
    big.on_progress = [&](std::uint64_t total) {
        reports.push_back(total);
    };
    auto wakes = std::make_shared<CountingSink>();
    big.progress_wake = WakeHandle(wakes, 1, AppMessageKind::WakeOnly);
    const auto started = std::chrono::steady_clock::now();
    Result<std::uint64_t> written = git_blob_to_fd(big, fd, {});
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(fd);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, std::uint64_t{200} << 20);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), *written);
    // Every chunk is reported, but the event loop is woken at most once per 50 ms.
    EXPECT_GE(wakes->wakes, 1);
    // The division gives whole 50 ms periods, and two more wakes are allowed on top. A run of 320
    // ms gives 6 periods and a limit of 8.
    EXPECT_LE(wakes->wakes, 2 + took / std::chrono::milliseconds(50));
    EXPECT_LT(wakes->wakes, static_cast<long>(reports.size()));
    EXPECT_EQ(fs::file_size(out), std::uint64_t{200} << 20);
    fs::remove(out);
}

} // namespace
} // namespace quorv::editor
