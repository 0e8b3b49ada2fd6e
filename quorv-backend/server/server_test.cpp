/*
 * Tests the server by running it as a child process that sees the same files as the test, so that
 * what is done through a remote path can be checked through the local one and the other way round.
 * One half uses the RemoteServer fixture, which goes through the client library's backend calls
 * and checks results, error kinds, progress and what happens when the server is stopped or killed
 * with signals. The other half uses RawServer, which writes request frames straight into the
 * server's input and parses the reply frames itself, so that it can send reused ids, unfinished
 * saves and oversized continuations. The tests share no files, since each makes its own temporary
 * folder and its own server.
 */
#include "quorv-backend/server/server.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/change.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/fs/save.h"
#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/testing/helpers.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
using testing::content;
using testing::eventually;
using testing::read_text;
using testing::ServerConnection;
namespace fs = std::filesystem;

// Makes content in which a lost, repeated or misplaced block shows up. The step of 7 runs through
// all 26 letters before repeating, and i / 4096 shifts the sequence by one more letter in each
// 4096-byte block. Index 0 gives 'a', index 1 gives 'h' and index 4 gives 28 % 26 = 2, so 'c'.
// Without the block term the text would repeat every 26 bytes, and a shift by a multiple of 26
// would go unnoticed.
std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return out;
}

// Holds one running server and a folder that both sides can reach. Tests write and check with
// local paths and pass the same paths through remote() to go over the connection.
class RemoteServer : public ::testing::Test {
protected:
    // Default timing suits the tests that never wait for a stall; a test that needs other timing
    // calls start() again with its own.
    void SetUp() override { start({}); }

    void start(KeepAliveTiming timing)
    {
        // The old connection is dropped before the new one is made, because both use the name
        // "testhost" and a second start() would otherwise overlap the first.
        server.reset();
        auto started = ServerConnection::start("testhost", timing);
        ASSERT_TRUE(started.ok()) << started.failure().debug_string();
        server = std::move(started).value();
    }

    fs::path remote(const fs::path& local) const { return server->remote(local); }

    // Declared before the server so that it is destroyed after it: the folder is still there while
    // the connection shuts down.
    TempDir dir;
    std::unique_ptr<ServerConnection> server;
};

TEST_F(RemoteServer, ListsADirectoryWithKinds)
{
    dir.write("x/a.txt", "a");
    dir.write("x/sub/b.txt", "b");
    fs::create_symlink("a.txt", dir.path() / "x" / "link");
    // The listing covers one level and does not follow links: b.txt inside sub must not appear,
    // and link must be reported as a symlink although it points to a regular file.
    IoResult<DirEntries> entries = backend_read_dir(remote(dir.path() / "x"));
    ASSERT_TRUE(entries.ok()) << entries.failure().debug_string();
    std::vector<std::pair<std::string, FileKind>> seen;
    while (auto entry = entries->next()) {
        ASSERT_TRUE(entry->ok());
        EXPECT_EQ(*(*entry)->dir, remote(dir.path() / "x"));
        seen.emplace_back((*entry)->name, (*entry)->kind);
    }
    // Directory order is up to the file system, so the entries are sorted before they are
    // compared.
    std::sort(seen.begin(), seen.end());
    std::vector<std::pair<std::string, FileKind>> expected = {
        {"a.txt", FileKind::File}, {"link", FileKind::Symlink}, {"sub", FileKind::Directory}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(backend_read_dir(remote(dir.path() / "missing")).failure().kind<IoErrorKind>(),
              IoErrorKind::NotFound);
}

TEST_F(RemoteServer, ListsLargeDirectoriesInSeveralBatches)
{
    // Each name is 40 letters plus one to four digits, which makes about 130 KB of names in all,
    // so that the listing is too big to be taken for a small one.
    for (int i = 0; i < 3000; ++i)
        dir.write("many/" + std::string(40, 'n') + std::to_string(i), "");
    IoResult<DirEntries> entries = backend_read_dir(remote(dir.path() / "many"));
    ASSERT_TRUE(entries.ok());
    int count = 0;
    // An entry that carries an error adds nothing, so reaching 3000 also shows that no entry
    // failed.
    while (auto entry = entries->next())
        count += entry->ok() ? 1 : 0;
    EXPECT_EQ(count, 3000);
}

TEST_F(RemoteServer, OpensSmallFilesInOneRoundTrip)
{
    fs::path file = dir.write("ten.txt", "0123456789");
    // The file's 10 bytes fit well inside the 4096 asked for, so the open alone brings the whole
    // content and marks the prefetch as complete.
    IoResult<OpenedFile> opened = backend_open_file(remote(file), 4096);
    ASSERT_TRUE(opened.ok()) << opened.failure().debug_string();
    EXPECT_EQ(opened->head, "0123456789");
    EXPECT_EQ(opened->prefetch, "0123456789");
    EXPECT_TRUE(opened->prefetch_complete);
    EXPECT_EQ(opened->metadata.size, 10u);
    // Reading it back needs no host: with the server stopped the reads still finish.
    ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
    auto reader = open_file_reader(*opened);
    ASSERT_TRUE(reader.ok());
    char buffer[64];
    // With the server stopped, a read that asked the host would get no answer. The first read
    // takes all 10 bytes from the prefetch, and the second must report the end from
    // prefetch_complete alone.
    EXPECT_EQ(*(*reader)->read(buffer), 10u);
    EXPECT_EQ(*(*reader)->read(buffer), 0u);
    ASSERT_EQ(::kill(server->pid(), SIGCONT), 0);

    // This open needs an answer from the host, so it has to come after the server has been
    // resumed.
    EXPECT_EQ(backend_open_file(remote(dir.path()), 16).failure().kind<IoErrorKind>(),
              IoErrorKind::IsADirectory);
}

TEST_F(RemoteServer, ReadsAThreeMebibyteFileToTheEnd)
{
    std::string data = pattern(3 << 20);
    fs::path file = dir.write("big.bin", data);
    // The head asked for is 8 MiB, more than the file holds, yet it comes back capped at
    // open_prefetch_max. The rest of the file therefore has to be fetched by the reader.
    IoResult<OpenedFile> opened = backend_open_file(remote(file), 8 << 20);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->head.size(), open_prefetch_max);
    EXPECT_FALSE(opened->prefetch_complete);
    auto reader = open_file_reader(*opened);
    ASSERT_TRUE(reader.ok());
    std::string got;
    std::vector<char> buffer(1 << 20);
    // A read may return less than the buffer holds, so the loop goes on until one returns 0, which
    // is the only sign of the end.
    for (;;) {
        IoResult<std::size_t> n = (*reader)->read(buffer);
        ASSERT_TRUE(n.ok()) << n.failure().debug_string();
        if (*n == 0)
            break;
        EXPECT_LE(*n, std::size_t{1} << 20);
        got.append(buffer.data(), *n);
    }
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a mismatch does not print
    // megabytes of text.
    EXPECT_TRUE(got == data);

    // Odd buffer sizes read the same bytes, with the read-ahead following along.
    auto small_reader = open_file_reader(*opened);
    ASSERT_TRUE(small_reader.ok());
    std::string small;
    // 100,003 does not divide the file's 3,145,728 bytes: 31 full buffers leave 45,635 bytes over.
    // Reads therefore cross chunk boundaries at changing offsets and finish with a short one. This
    // second reader starts from the beginning again, although it comes from the same opened file.
    std::vector<char> odd(100'003);
    for (;;) {
        IoResult<std::size_t> n = (*small_reader)->read(odd);
        ASSERT_TRUE(n.ok());
        if (*n == 0)
            break;
        small.append(odd.data(), *n);
    }
    EXPECT_TRUE(small == data);

    IoResult<std::string> whole = backend_read_file(remote(file));
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(*whole == data);
    // The second argument is a size limit; 3 MiB against a limit of 2 MiB must fail as a whole
    // rather than return a shortened text.
    EXPECT_EQ(backend_read_file(remote(file), 2 << 20).failure().kind<IoErrorKind>(),
              IoErrorKind::FileTooLarge);

    // The opened file is moved from here, so this must stay its last use, after both readers have
    // been made.
    FileHandle handle = opened_file_into_handle(std::move(*opened));
    char tail[100];
    // Only 5 bytes remain from this offset, so a request for 100 returns 5 instead of failing;
    // only those 5 are compared.
    EXPECT_EQ(*file_handle_read_full_at(handle, data.size() - 5, tail), 5u);
    EXPECT_EQ(std::string(tail, 5), data.substr(data.size() - 5));
}

TEST_F(RemoteServer, SavesAtomicallyOnTheHost)
{
    std::string big = pattern(700'000);
    fs::path real = dir.write("real/notes.txt", "old");
    fs::create_symlink("real/notes.txt", dir.path() / "notes.txt");
    // The save goes through a symlink. The link must survive and the file behind it must get the
    // new content, so the link is resolved rather than replaced by a regular file.
    Result<BackendMetadata> saved =
        file_save_atomic(remote(dir.path() / "notes.txt"), {.bom = true}, content(big));
    ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "notes.txt"));
    EXPECT_TRUE(read_text(real) == "\xEF\xBB\xBF" + big);
    // The returned size counts the byte order mark too: 700,000 bytes of content plus 3.
    EXPECT_EQ(saved->size, big.size() + 3);

    fs::path locked = dir.write("locked.txt", "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    EXPECT_EQ(
        file_save_atomic(remote(locked), {}, content("new")).failure().kind<SaveFailureKind>(),
        SaveFailureKind::ReadOnly);

    fs::path first = dir.write("first.txt", "old");
    fs::create_hard_link(first, dir.path() / "second.txt");
    // Replacing a file that has a second hard link would leave the other name on the old content,
    // so the save is refused unless the caller allows writing in place. An in-place write keeps
    // the file itself, which is why second.txt then reads "new" as well.
    EXPECT_EQ(file_save_atomic(remote(first), {}, content("new")).failure().kind<SaveFailureKind>(),
              SaveFailureKind::IdentityChange);
    ASSERT_TRUE(file_save_atomic(remote(first), {.in_place_fallback = true}, content("new")).ok());
    EXPECT_EQ(read_text(dir.path() / "second.txt"), "new");

    // A producer that fails abandons the save and leaves the target alone.
    ContentProducer failing = [&big](ByteSink& sink) -> IoResult<void> {
        // The producer hands over all 700,000 bytes before it fails, so the save is abandoned
        // after content has already been sent, not before it began.
        QUORV_TRY_VOID(sink.write(big));
        return IoError(IoErrorKind::Other, "gave up");
    };
    Result<BackendMetadata> abandoned =
        file_save_atomic(remote(dir.path() / "first.txt"), {}, failing);
    ASSERT_FALSE(abandoned.ok());
    // The producer's own error text has to reach the caller unchanged, not be covered by one about
    // the abandoned save.
    EXPECT_EQ(IoError::from_failure(abandoned.failure()).text(), "gave up");
    EXPECT_EQ(read_text(first), "new");
}

TEST_F(RemoteServer, ChangesFilesAndDirectories)
{
    fs::path base = dir.path();
    // The flag asks for missing parents to be made. Without it, a folder that is already there is
    // an error, as the next check shows.
    ASSERT_TRUE(backend_create_dir(remote(base / "a/b"), true).ok());
    EXPECT_EQ(backend_create_dir(remote(base / "a/b"), false).failure().kind<IoErrorKind>(),
              IoErrorKind::AlreadyExists);
    ASSERT_TRUE(backend_create_new_file(remote(base / "a/b/new.txt"), "one").ok());
    EXPECT_EQ(
        backend_create_new_file(remote(base / "a/b/new.txt"), "two").failure().kind<IoErrorKind>(),
        IoErrorKind::AlreadyExists);
    ASSERT_TRUE(backend_write_file(remote(base / "a/w.txt"), "written").ok());
    ASSERT_TRUE(backend_rename(remote(base / "a/w.txt"), remote(base / "a/moved.txt")).ok());
    // A rename cannot move a file between the local side and a host. The refusal must also leave
    // moved.txt where it is, since the copy below reads it.
    EXPECT_EQ(
        backend_rename(base / "a/moved.txt", remote(base / "x")).failure().kind<IoErrorKind>(),
        IoErrorKind::Unsupported);
    IoResult<std::uint64_t> copied =
        backend_copy_file(remote(base / "a/moved.txt"), remote(base / "a/copy.txt"), {});
    ASSERT_TRUE(copied.ok());
    // The copy returns the number of bytes copied, here the 7 of "written".
    EXPECT_EQ(*copied, 7u);
    // The link text is stored exactly as given and is not turned into a remote path, so reading it
    // back yields "../x".
    ASSERT_TRUE(backend_create_symlink("../x", remote(base / "a/link")).ok());
    EXPECT_EQ(*backend_read_link(remote(base / "a/link")), "../x");
    ASSERT_TRUE(backend_copy_symlink(remote(base / "a/link"), base / "local-link").ok());
    EXPECT_EQ(fs::read_symlink(base / "local-link"), "../x");
    ASSERT_TRUE(backend_set_permissions(remote(base / "a/copy.txt"), 0600).ok());
    EXPECT_EQ(fs::status(base / "a/copy.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(backend_remove_file(remote(base / "a/copy.txt")).ok());
    ASSERT_TRUE(backend_remove_all(remote(base / "a")).ok());
    EXPECT_FALSE(fs::exists(base / "a"));
    // local-link lies outside the removed folder, so it is still there. The query must describe
    // the link itself and not go on to its target.
    EXPECT_EQ(backend_symlink_metadata(remote(base / "local-link"))->kind, FileKind::Symlink);
}

TEST_F(RemoteServer, CopiesBetweenHostsWithProgressAndCancel)
{
    std::string data = pattern(3 << 20);
    fs::path local = dir.write("local.bin", data);
    // This mode is checked only on down.bin, at the end of the way up and back, so both copies
    // have to carry it over.
    ASSERT_EQ(::chmod(local.c_str(), 0755), 0);
    std::uint64_t reported = 0;
    auto count = [&reported](std::uint64_t bytes) {
        reported += bytes;
        return true;
    };
    IoResult<std::uint64_t> up = file_copy_atomic(local, remote(dir.path() / "up.bin"), count);
    ASSERT_TRUE(up.ok()) << up.failure().debug_string();
    EXPECT_EQ(*up, data.size());
    // The progress callback receives the size of each chunk, not a running total, so the sum must
    // equal the file size.
    EXPECT_EQ(reported, data.size());
    EXPECT_TRUE(read_text(dir.path() / "up.bin") == data);

    IoResult<std::uint64_t> down =
        file_copy_atomic(remote(dir.path() / "up.bin"), dir.path() / "down.bin", {});
    ASSERT_TRUE(down.ok()) << down.failure().debug_string();
    EXPECT_TRUE(read_text(dir.path() / "down.bin") == data);
    EXPECT_EQ(fs::status(dir.path() / "down.bin").permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));

    // Stopping after the first chunk leaves neither destination behind.
    CopyProgressRecord record;
    // Cancels from within the first progress report and then passes that report on, so the chunk
    // is still counted although the copy stops there.
    auto stop_after_first = [&record](std::uint64_t bytes) {
        record.cancel.cancel();
        return tree_copy_progress(record, bytes);
    };
    // A folder of its own, so that the emptiness check sees just what the two cancelled copies
    // leave, temporary files included.
    fs::path cancelled = dir.path() / "cancelled";
    ASSERT_TRUE(fs::create_directory(cancelled));
    EXPECT_EQ(file_copy_atomic(remote(local), cancelled / "down.bin", stop_after_first)
                  .failure()
                  .kind<IoErrorKind>(),
              IoErrorKind::Interrupted);
    EXPECT_EQ(file_copy_atomic(local, remote(cancelled / "up.bin"), stop_after_first)
                  .failure()
                  .kind<IoErrorKind>(),
              IoErrorKind::Interrupted);
    EXPECT_TRUE(fs::is_empty(cancelled));
    // A remote source's first chunk is what the open fetched; a local one's is 1 MiB.
    EXPECT_EQ(record.bytes.load(), open_prefetch_max + (1u << 20));
}

TEST_F(RemoteServer, TreeCopyFromAHostSkipsLinksThatLeaveTheTree)
{
    dir.write("tree/file.txt", "content");
    dir.write("tree/sub/inner.txt", "inner");
    // Whether a link stays inside is judged from the folder that holds it. "../file.txt" in
    // tree/sub leads to tree/file.txt and is kept, while "../outside" in tree itself climbs out
    // and is skipped, as is an absolute target.
    fs::create_symlink("file.txt", dir.path() / "tree/inside");
    fs::create_symlink("../file.txt", dir.path() / "tree/sub/up-inside");
    fs::create_symlink("../outside", dir.path() / "tree/climbs");
    fs::create_symlink("/etc/passwd", dir.path() / "tree/sub/absolute");
    IoResult<CopyTreeReport> report =
        backend_copy_tree(remote(dir.path() / "tree"), dir.path() / "copy", {});
    ASSERT_TRUE(report.ok()) << report.failure().debug_string();
    EXPECT_EQ(read_text(dir.path() / "copy/sub/inner.txt"), "inner");
    EXPECT_EQ(fs::read_symlink(dir.path() / "copy/inside"), "file.txt");
    EXPECT_EQ(fs::read_symlink(dir.path() / "copy/sub/up-inside"), "../file.txt");
    // symlink_status looks at the link itself. A plain exists would follow it, and a copied link
    // with a missing target would pass for absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "copy/climbs")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "copy/sub/absolute")));
    std::vector<fs::path> skipped = report->skipped_links;
    std::sort(skipped.begin(), skipped.end());
    // Skipped links are reported by their source paths in remote form, not by where they would
    // have gone in the copy.
    std::vector<fs::path> expected = {remote(dir.path() / "tree/climbs"),
                                      remote(dir.path() / "tree/sub/absolute")};
    EXPECT_EQ(skipped, expected);
}

TEST_F(RemoteServer, MetadataOfManyPathsKeepsOrderAndErrors)
{
    std::vector<fs::path> paths;
    // Even places hold an existing folder and odd ones a missing path, so a result that slips by
    // one place is caught by its neighbour's kind.
    for (int i = 0; i < 5000; ++i)
        paths.push_back(remote(i % 2 == 0 ? dir.path() : dir.path() / "missing"));
    // The last two entries mix in a local path and a host with no connection. Each must get its
    // own result without spoiling the answers for the connected host.
    paths.push_back(dir.path());
    paths.push_back(remote_path_build("otherhost", "/x"));
    std::vector<IoResult<BackendMetadata>> results = backend_metadata_many(paths);
    ASSERT_EQ(results.size(), paths.size());
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0)
            ASSERT_EQ(results[i]->kind, FileKind::Directory) << i;
        else
            ASSERT_EQ(results[i].failure().kind<IoErrorKind>(), IoErrorKind::NotFound) << i;
    }
    EXPECT_TRUE(results[5000].ok());
    EXPECT_EQ(results[5001].failure().kind<IoErrorKind>(), IoErrorKind::NotConnected);
    EXPECT_EQ(IoError::from_failure(results[5001].failure()).text(), "not connected to the host");
}

TEST_F(RemoteServer, EventLoopThreadIsRefusedUnlessTheMarkIsLifted)
{
    fs::path path = remote(dir.path());
    remote_mark_ui_thread(true);
    // The folder exists, but a marked thread is refused, and this call can only say false. The
    // metadata call next to it shows the real reason, WouldBlock.
    EXPECT_FALSE(backend_path_exists(path));
    EXPECT_EQ(backend_metadata(path).failure().kind<IoErrorKind>(), IoErrorKind::WouldBlock);
    {
        // The lift holds for this scope only; the check after the block confirms that the mark is
        // back.
        RemoteMarkerLift lift;
        EXPECT_TRUE(backend_path_exists(path));
    }
    EXPECT_TRUE(remote_ui_thread_marked());
    remote_mark_ui_thread(false);
    EXPECT_TRUE(backend_path_exists(path));
}

TEST_F(RemoteServer, KilledServerFailsPendingRequestsAndCallsTheLostHandlerOnce)
{
    std::atomic<int> lost_calls = 0;
    // The handler captures a local counter by reference, so it is taken off again at the end of
    // the test, before the counter goes out of scope.
    remote_conn_set_lost_handler(server->connection()->shared(), [&lost_calls] { ++lost_calls; });
    // Stopping the server first guarantees that the three requests are still unanswered when it is
    // killed; a running server could reply before the kill.
    ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
    std::vector<SentRequest> pending;
    for (int i = 0; i < 3; ++i) {
        WireWriter payload;
        payload.bytes(dir.path().native());
        auto sent =
            remote_send_request(server->connection()->shared(), Opcode::Metadata, payload.data());
        ASSERT_TRUE(sent.ok());
        pending.push_back(std::move(sent).value());
    }
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    // Each waiting receive must end with no reply rather than block for good once the connection
    // is lost.
    for (SentRequest& request : pending)
        EXPECT_FALSE(request.replies.receive().has_value());
    EXPECT_TRUE(eventually([&] { return lost_calls.load() == 1; }));
    IoError error = IoError::from_failure(backend_metadata(remote(dir.path())).failure());
    EXPECT_EQ(error.kind(), IoErrorKind::BrokenPipe);
    EXPECT_EQ(error.text(), "the connection was lost");
    EXPECT_FALSE(remote_is_connected(server->target()));
    // Loss does not remove the host's entry: the lookup still succeeds and the operating system
    // found earlier is still known, although the host no longer counts as connected.
    EXPECT_TRUE(remote_conn_lookup(server->target()).ok());
    EXPECT_EQ(remote_host_os(server->target()), HostOsKind::Posix);
    // Counted again after a further request has failed, so that a repeated call of the handler
    // would show.
    EXPECT_EQ(lost_calls.load(), 1);
    remote_conn_set_lost_handler(server->connection()->shared(), nullptr);
}

TEST_F(RemoteServer, StoppedServerRaisesTheStallFlagAndResumingClearsIt)
{
    // Generous enough that a loaded sanitizer run never stalls before the stop.
    start({.interval = std::chrono::milliseconds(50), .stall_after = std::chrono::seconds(1)});
    std::atomic<int> stall_calls = 0;
    remote_conn_set_stall_handler(server->connection()->shared(),
                                  [&stall_calls] { ++stall_calls; });
    ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
    WireWriter payload;
    payload.bytes(dir.path().native());
    // Sent while the server is stopped, this request has to wait through the stall. Its reply
    // after the resume shows that a stall does not count as a lost connection.
    auto sent =
        remote_send_request(server->connection()->shared(), Opcode::Metadata, payload.data());
    ASSERT_TRUE(sent.ok());
    EXPECT_TRUE(eventually([&] { return remote_is_stalled(server->target()); }));
    EXPECT_EQ(stall_calls.load(), 1);
    ASSERT_EQ(::kill(server->pid(), SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return !remote_is_stalled(server->target()); }));
    // The handler runs on both changes, once when the flag goes up and once when it clears, hence
    // 2.
    EXPECT_TRUE(eventually([&] { return stall_calls.load() == 2; }));
    auto reply = sent->replies.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->kind, static_cast<std::uint8_t>(ReplyKind::Final));
    // The counter goes with this test; the connection outlives it until the fixture ends.
    remote_conn_set_stall_handler(server->connection()->shared(), nullptr);
}

// Paths under the test folder, local or in remote form, built from raw bytes so that they can
// hold a NUL byte.
struct PathMaker {
    // Null selects the local form of each path.
    const ServerConnection* server = nullptr;
    fs::path base;

    fs::path operator()(std::string_view relative) const
    {
        // Joined as a string, with the view's own length, so that bytes after a NUL are kept.
        std::string local = base.native() + "/" + std::string(relative);
        return server ? server->remote(local) : fs::path(local);
    }
};

// Success gives an empty optional, which never equals InvalidInput, so an operation that wrongly
// goes through fails the table check just as a wrong error kind does.
template <typename R>
std::optional<IoErrorKind> failure_kind(const R& result)
{
    if (result.ok())
        return std::nullopt;
    return io_error_kind(result.failure());
}

TEST_F(RemoteServer, PathsWithANulByteAreRefusedLocallyAndOnTheHost)
{
    using namespace std::string_view_literals;
    for (bool on_host : {false, true}) {
        SCOPED_TRACE(on_host ? "on the host" : "local");
        // Made anew for each round, so that nothing left by the local round can affect the one on
        // the host.
        TempDir here;
        PathMaker at{on_host ? server.get() : nullptr, here.path()};
        fs::path important = here.write("important.txt", "keep");
        here.write("proj/build/out.o", "o");
        fs::create_symlink("important.txt", here.path() / "link");

        ProcessCommand nul_program;
        nul_program.program = "s\0h"sv;
        // Each path is chosen so that cutting it at the NUL, as a C string would be, does visible
        // harm: "proj\0/build" would remove all of proj, and "important.txt\0.bak" would overwrite
        // important.txt. The sv suffix is needed because it keeps the full length, NUL included.
        std::vector<std::pair<std::string, std::optional<IoErrorKind>>> results = {
            {"remove all", failure_kind(backend_remove_all(at("proj\0/build"sv)))},
            {"write", failure_kind(backend_write_file(at("important.txt\0.bak"sv), "new"))},
            {"create", failure_kind(backend_create_new_file(at("new\0.txt"sv), "new"))},
            {"folder", failure_kind(backend_create_dir(at("made\0/sub"sv), true))},
            {"rename", failure_kind(backend_rename(at("important.txt"), at("moved\0x"sv)))},
            {"copy", failure_kind(backend_copy_file(at("important.txt"), at("copy\0x"sv), {}))},
            {"link", failure_kind(backend_create_symlink("important.txt\0x"sv, at("new-link")))},
            {"read link", failure_kind(backend_read_link(at("link\0x"sv)))},
            {"metadata", failure_kind(backend_metadata(at("important.txt\0x"sv)))},
            {"list", failure_kind(backend_read_dir(at("proj\0x"sv)))},
            {"open", failure_kind(backend_open_file(at("important.txt\0x"sv), 16))},
            {"mode", failure_kind(backend_set_permissions(at("important.txt\0x"sv), 0))},
            {"remove", failure_kind(backend_remove_file(at("important.txt\0x"sv)))},
            {"process", on_host ? failure_kind(remote_run_process(at(""), nul_program, nullptr,
                                                                  prompt_answer_none))
                                : failure_kind(spawn_piped_child({nul_program.program}))},
        };
        for (const auto& [name, kind] : results) {
            SCOPED_TRACE(name);
            EXPECT_EQ(kind, IoErrorKind::InvalidInput);
        }
        Result<BackendMetadata> saved =
            file_save_atomic(at("important.txt\0.bak"sv), {}, content("new"));
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);

        EXPECT_EQ(read_text(important), "keep");
        // Mode 0 applied to the shortened path would have taken away the owner's read permission.
        EXPECT_EQ(fs::status(important).permissions() & fs::perms::owner_read,
                  fs::perms::owner_read);
        EXPECT_TRUE(fs::exists(here.path() / "proj/build/out.o"));
        // These are the names that the cut paths would have created, such as "new" from
        // "new\0.txt". The links themselves are looked at, so a dangling new-link would be found
        // too.
        for (const char* absent : {"new", "made", "moved", "copy", "new-link"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(here.path() / absent))) << absent;
    }
}

TEST_F(RemoteServer, CopyingAFileOntoItselfIsRefusedAndKeepsIt)
{
    fs::path file = dir.write("f.txt", "keep");
    fs::create_symlink("f.txt", dir.path() / "soft");
    fs::create_hard_link(file, dir.path() / "hard");
    for (bool on_host : {false, true}) {
        PathMaker at{on_host ? server.get() : nullptr, dir.path()};
        // Four ways to name one file. Comparing path text would catch only the first, and
        // resolving links would still miss the hard link. If the copy went ahead, emptying the
        // destination would also empty the source.
        for (const char* to : {"f.txt", "./f.txt", "soft", "hard"}) {
            SCOPED_TRACE(std::string(on_host ? "on the host, " : "local, ") + to);
            IoResult<std::uint64_t> copied = backend_copy_file(at("f.txt"), at(to), {});
            ASSERT_FALSE(copied.ok());
            EXPECT_EQ(copied.failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
            EXPECT_EQ(read_text(file), "keep");
        }
    }
}

// The server program driven frame by frame over its pipes, for input the client library never
// sends. Every wait ends after ten seconds; the server is killed if it is still running at the
// end.
class RawServer {
public:
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed
    // start is recorded with EXPECT. m_pid then stays -1 and m_input empty, which makes send()
    // fail and the destructor do nothing.
    RawServer()
    {
        IoResult<PipedChild> child = spawn_piped_child({testing::server_program().string()});
        EXPECT_TRUE(child.ok());
        if (!child.ok())
            return;
        m_pid = child->pid;
        m_input.emplace(std::move(child->stdin_pipe));
        m_output = std::move(child->stdout_pipe);
    }
    ~RawServer()
    {
        m_input.reset();
        // A child that has been waited for must not be signalled, since the system may have given
        // its process id to another process.
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            wait_child_exit(m_pid);
        }
    }
    // A copy would kill and wait for the same child a second time.
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    void send(Opcode opcode, std::uint32_t id, std::string_view payload = {})
    {
        ASSERT_TRUE(m_input.has_value());
        IoResult<void> written = m_input->write(static_cast<std::uint8_t>(opcode), id, payload);
        ASSERT_TRUE(written.ok()) << written.failure().debug_string();
    }

    /// The next frame; none at the end of the output or when none came in time.
    std::optional<Frame> receive()
    {
        for (;;) {
            // Bytes already held are tried before any wait, since one read may bring several
            // frames or only part of one.
            if (m_buffer.size() >= frame_header_size) {
                WireCursor header(m_buffer);
                std::uint32_t length = *header.u32();
                // The length field counts the kind (1 byte), the id (4) and the payload, but not
                // its own 4 bytes. A payload of 10 bytes thus has length 15 and takes 19 bytes in
                // the buffer.
                if (m_buffer.size() >= 4 + std::size_t{length}) {
                    Frame frame;
                    frame.kind = *header.u8();
                    frame.id = *header.u32();
                    // The payload is copied out before the erase, which moves the following frames
                    // to the front of the buffer.
                    frame.payload = m_buffer.substr(frame_header_size, length - 5);
                    m_buffer.erase(0, 4 + std::size_t{length});
                    return frame;
                }
            }
            pollfd ready{m_output.get(), POLLIN, 0};
            // The ten seconds apply to each wait, not to a whole frame. An ended pipe also counts
            // as ready, and the read below then returns 0.
            if (::poll(&ready, 1, 10'000) <= 0)
                return std::nullopt;
            char chunk[65536];
            ssize_t got = ::read(m_output.get(), chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    /// The final or error reply of every id in `ids`, by id, skipping other frames.
    std::map<std::uint32_t, Frame> replies(std::set<std::uint32_t> ids)
    {
        std::map<std::uint32_t, Frame> out;
        while (!ids.empty()) {
            std::optional<Frame> frame = receive();
            if (!frame)
                break;
            // Frames passed over here are gone for later calls as well, so a caller must list
            // every id whose answer it wants to see.
            if (frame->kind == static_cast<std::uint8_t>(ReplyKind::Partial) ||
                !ids.contains(frame->id))
                continue;
            // Once answered, an id is no longer wanted, so a second reply to it is ignored and the
            // first is kept.
            ids.erase(frame->id);
            out[frame->id] = std::move(*frame);
        }
        // After a timeout or the end of the output the map is smaller than the set asked for,
        // which is why callers check its size first.
        return out;
    }

    /// Closes the server's input and waits until it has exited: its exit status, or none when
    /// its output did not end in time.
    std::optional<int> close_and_wait()
    {
        // Closing the input is what tells the server to finish.
        m_input.reset();
        // The output is read to its end so that the server cannot block on a full pipe while it
        // shuts down.
        while (receive()) {
        }
        pollfd ended{m_output.get(), POLLIN, 0};
        // receive() returns nothing both at the end and after a timeout. An ended pipe is ready at
        // once and a silent one is not, so this tells them apart and avoids a wait without limit
        // below.
        if (::poll(&ended, 1, 0) != 1)
            return std::nullopt;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    // Optional so that the server's input can be closed on its own while its output is still being
    // read.
    std::optional<FrameWriter> m_input;
    UniqueFd m_output;
    // Bytes read from the server but not yet returned as frames; it may end in the middle of one.
    std::string m_buffer;
};

std::string path_payload(const fs::path& path)
{
    WireWriter out;
    out.bytes(path.native());
    return out.take();
}

std::string save_payload(const fs::path& path)
{
    WireWriter out;
    out.bytes(path.native()).flag(false).flag(false);
    return out.take();
}

IoErrorKind error_kind(const Frame& frame)
{
    // EXPECT lets the function go on and return a kind, which ASSERT could not do in a function
    // with a result.
    EXPECT_EQ(frame.kind, static_cast<std::uint8_t>(ReplyKind::Error));
    return remote_decode_error(frame.payload).kind();
}

// Takes in every entry of the folder, so temporary files left by a save or copy show up in
// comparisons.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(RawServer, AReusedProcessIdIsRefusedAndEveryChildEndsWithTheServer)
{
    RawServer server;
    ProcessCommand command;
    command.program = "sh";
    // The shell prints its own process id and then becomes sleep through exec, which keeps that
    // id. The number read below is therefore that of the long-running process itself.
    command.args = {"-c", "echo $$; exec sleep 60"};
    server.send(Opcode::StartProcess, 7, remote_encode_command(command));
    std::optional<Frame> output = server.receive();
    ASSERT_TRUE(output.has_value());
    ASSERT_EQ(output->kind, static_cast<std::uint8_t>(ReplyKind::Partial));
    WireCursor cursor(output->payload);
    ASSERT_TRUE(cursor.u8().ok());
    // A stream byte comes before the text in the payload, and stoi stops at the newline that echo
    // adds.
    pid_t child = std::stoi(std::string(*cursor.bytes()));

    // The first process still runs under id 7, so a second start with that id must be refused. The
    // ping shows that the server goes on serving, and signal 0 that the first child was left
    // alone.
    server.send(Opcode::StartProcess, 7, remote_encode_command(command));
    server.send(Opcode::Ping, 8);
    auto replies = server.replies({7, 8});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(error_kind(replies[7]), IoErrorKind::InvalidInput);
    EXPECT_EQ(replies[8].kind, static_cast<std::uint8_t>(ReplyKind::Final));
    EXPECT_EQ(::kill(child, 0), 0);

    std::optional<int> status = server.close_and_wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // Signal 0 still succeeds for an exited child that nobody has waited for, so ESRCH means that
    // the process is fully gone and not just ended.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(RawServer, ReadsOfNamedPipesFailAtOnceAndStarveNothing)
{
    TempDir dir;
    fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    RawServer server;
    std::set<std::uint32_t> refused;
    // Opening a named pipe normally blocks until the other end is opened, which never happens
    // here. Ten such requests would hold up the workers, and the metadata request sent last would
    // then get no answer.
    for (std::uint32_t id = 1; id <= 8; ++id) {
        WireWriter read;
        read.bytes(pipe.native()).u64(0).u32(16);
        server.send(Opcode::Read, id, read.data());
        refused.insert(id);
    }
    WireWriter copy;
    copy.bytes(pipe.native()).bytes((dir.path() / "copy").native());
    server.send(Opcode::CopyFile, 9, copy.data());
    WireWriter write;
    write.bytes(pipe.native()).bytes("x");
    server.send(Opcode::WriteFile, 10, write.data());
    refused.insert({9, 10});
    server.send(Opcode::Metadata, 11, path_payload(dir.path()));

    std::set<std::uint32_t> all = refused;
    all.insert(11);
    auto replies = server.replies(all);
    ASSERT_EQ(replies.size(), all.size());
    for (std::uint32_t id : refused)
        EXPECT_EQ(error_kind(replies[id]), IoErrorKind::InvalidInput) << id;
    EXPECT_EQ(replies[11].kind, static_cast<std::uint8_t>(ReplyKind::Final));
    // The refused copy must not have created its destination.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"pipe"});
}

TEST(RawServer, SavesWithoutAnEndOrUnderAReusedIdAreAbandoned)
{
    TempDir dir;
    fs::path reused = dir.write("reused.txt", "old");
    fs::path unended = dir.write("unended.txt", "old");
    RawServer server;
    // No end of the content is ever sent for this save or the eight below, so none of them may
    // replace its target.
    server.send(Opcode::Save, 1, save_payload(reused));
    server.send(Opcode::SaveData, 1, "new");
    // More saves than there are workers wait for their content, and other requests still go.
    for (std::uint32_t id = 10; id < 18; ++id) {
        server.send(Opcode::Save, id, save_payload(unended));
        server.send(Opcode::SaveData, id, "new");
    }
    server.send(Opcode::Metadata, 2, path_payload(dir.path()));
    auto listed = server.replies({2});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[2].kind, static_cast<std::uint8_t>(ReplyKind::Final));
    // Each save has made its temporary file.
    EXPECT_TRUE(testing::eventually([&] { return names_in(dir.path()).size() == 11; }));

    // Using id 1 again ends both saves: the new request is refused as invalid input and the one in
    // progress is interrupted.
    server.send(Opcode::Save, 1, save_payload(reused));
    std::vector<IoErrorKind> kinds;
    for (int i = 0; i < 2; ++i) {
        std::optional<Frame> frame = server.receive();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->id, 1u);
        kinds.push_back(error_kind(*frame));
    }
    // The two errors may come in either order, so they are sorted by enum value before the
    // comparison.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector{IoErrorKind::InvalidInput, IoErrorKind::Interrupted}));

    std::optional<int> status = server.close_and_wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // Closing the input abandons the eight saves still open, and their temporary files have to be
    // gone by the time the server exits.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"reused.txt", "unended.txt"}));
    EXPECT_EQ(read_text(reused), "old");
    EXPECT_EQ(read_text(unended), "old");
}

TEST(RawServer, ContinuationsBeyondTheLimitRefuseTheirRequest)
{
    TempDir dir;
    RawServer server;
    std::string piece(continuation_chunk, 'x');
    // These pieces have to fill the limit exactly. One byte too many would get request 1 itself
    // refused, and any space left would let in the single byte of request 2.
    for (std::size_t held = 0; held < server_continuation_pending_max; held += piece.size())
        server.send(Opcode::Continuation, 1, piece);
    // Past the limit: this request's pieces are dropped and the request refused.
    server.send(Opcode::Continuation, 2, "y");
    server.send(Opcode::Continuation, 2, "y");
    server.send(Opcode::Metadata, 2, path_payload(dir.path()));
    // The held pieces go with their request, which makes room again.
    server.send(Opcode::Ping, 1);
    // The payload is cut after 5 bytes, so neither part is a valid request alone. A final reply to
    // id 3 shows that the held piece was put in front of the request's own payload.
    std::string path = path_payload(dir.path());
    server.send(Opcode::Continuation, 3, std::string_view(path).substr(0, 5));
    server.send(Opcode::Metadata, 3, std::string_view(path).substr(5));
    auto replies = server.replies({1, 2, 3});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(error_kind(replies[2]), IoErrorKind::InvalidInput);
    EXPECT_EQ(replies[1].kind, static_cast<std::uint8_t>(ReplyKind::Final));
    EXPECT_EQ(replies[3].kind, static_cast<std::uint8_t>(ReplyKind::Final));
}

} // namespace
} // namespace quorv::backend
