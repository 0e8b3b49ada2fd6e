/*
 * Checks saving, temporary file names, link resolution and the low-level file helpers against real
 * files in a temporary folder. A typical save test prepares a target, runs `local_save_atomic`
 * with a producer, then reads back the result or failure kind, the bytes on disk and the number of
 * folder entries. That count is what reveals a forgotten temporary or old-content file. A second
 * hard link or another owner on the target steers a save away from the rename, to a refusal or,
 * with `in_place_fallback`, into the existing file. Cases that need a second user depend on root
 * and are skipped or reduced without it.
 */
#include "quorv-backend/fs/local_save.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/testing/helpers.h"
#include "quorv-core/testing/temp_dir.h"

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
using testing::content;
using testing::read_text;
namespace fs = std::filesystem;

// Counts the direct entries of `dir`, hidden names and links included, "." and ".." not. Temporary
// names start with a dot, so a leftover one raises the count. Subfolders count as one entry and
// are not entered.
std::size_t entry_count(const fs::path& dir)
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(LocalSave, CreatesMissingFoldersAndNewFileWithUmaskMode)
{
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the save has to create both before a temporary file can
    // be placed beside the target.
    fs::path target = dir.path() / "a" / "b" / "c.txt";
    // `umask` can only be read by setting it, so a value is set and the old one put back at once.
    // The mask belongs to the whole process; leaving 022 behind would change the modes of files
    // made by later tests.
    mode_t mask = ::umask(022);
    ::umask(mask);
    Result<BackendMetadata> saved = local_save_atomic(target, {}, content("hello"));
    ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
    EXPECT_EQ(read_text(target), "hello");
    EXPECT_EQ(saved->size, 5u);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // A new file gets 0666 less the mask: with a mask of 022 that is 0644. A temporary file
    // created with 0600 and renamed without a mode change would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(entry_count(target.parent_path()), 1u);
}

TEST(LocalSave, KeepsModeAndWritesBom)
{
    TempDir dir;
    fs::path target = dir.write("f.txt", "old");
    // 0640 differs from what a mask of 022 would give a new file (0644), so the check below can
    // tell a kept mode from a fresh one.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    Result<BackendMetadata> saved = local_save_atomic(target, {.bom = true}, content("new"));
    ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
    EXPECT_EQ(read_text(target), "\xEF\xBB\xBFnew");
    ASSERT_TRUE(saved->identity.has_value());
    EXPECT_EQ(saved->identity->mode & 0777, 0640u);
}

TEST(LocalSave, ThroughSymlinkReplacesTheTargetAndKeepsTheLink)
{
    TempDir dir;
    fs::path real = dir.write("real/notes.txt", "old");
    fs::path link = dir.path() / "notes.txt";
    // The link's text is relative and counts from the folder of the link, so it leads to
    // real/notes.txt below the temporary folder, not below the working directory.
    fs::create_symlink("real/notes.txt", link);
    ASSERT_TRUE(local_save_atomic(link, {}, content("new")).ok());
    // A rename onto the path as given would turn the link into a plain file and leave the real
    // file old; this and the next check rule out both.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(real), "new");
}

TEST(LocalSave, LinkLoopFailsAndLeavesTheLink)
{
    TempDir dir;
    fs::path a = dir.path() / "a";
    fs::path b = dir.path() / "b";
    fs::create_symlink("b", a);
    fs::create_symlink("a", b);
    Result<BackendMetadata> saved = local_save_atomic(a, {}, content("x"));
    ASSERT_FALSE(saved.ok());
    // A loop is reported as an I/O error and not as one of the save's own refusals, so the same
    // failure has no `SaveFailureKind`.
    EXPECT_EQ(saved.failure().kind<SaveFailureKind>(), std::nullopt);
    EXPECT_EQ(saved.failure().kind<IoErrorKind>(), IoErrorKind::FilesystemLoop);
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST(LocalSave, ReadOnlyAndHardLinkedTargets)
{
    TempDir dir;
    fs::path locked = dir.write("locked.txt", "old");
    // The refusal goes by the mode bits, not by whether opening for writing would work, so the
    // test also holds for root, whom 0444 does not stop.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    Result<BackendMetadata> read_only = local_save_atomic(locked, {}, content("new"));
    ASSERT_FALSE(read_only.ok());
    EXPECT_EQ(read_only.failure().kind<SaveFailureKind>(), SaveFailureKind::ReadOnly);
    EXPECT_EQ(IoError::from_failure(read_only.failure()).text(), "the file is read-only");

    fs::path first = dir.write("first.txt", "old");
    fs::path second = dir.path() / "second.txt";
    fs::create_hard_link(first, second);
    Result<BackendMetadata> refused = local_save_atomic(first, {}, content("new"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().kind<SaveFailureKind>(), SaveFailureKind::IdentityChange);
    EXPECT_EQ(read_text(first), "old");
    // The three entries are locked.txt, first.txt and second.txt; neither refused save left a file
    // behind.
    EXPECT_EQ(entry_count(dir.path()), 3u);

    Result<BackendMetadata> in_place =
        local_save_atomic(first, {.in_place_fallback = true}, content("newer"));
    ASSERT_TRUE(in_place.ok()) << in_place.failure().debug_string();
    // Read through the other name on purpose: a rename over first.txt would leave "old" here, so
    // "newer" proves that the shared file itself was written.
    EXPECT_EQ(read_text(second), "newer");
    EXPECT_EQ(in_place->identity->links, 2u);
    EXPECT_EQ(entry_count(dir.path()), 3u);
}

TEST(LocalSave, AnotherOwnerIsAnIdentityChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    TempDir dir;
    fs::path target = dir.write("theirs.txt", "old");
    // The process runs as root here, so user 65534 is another owner. Root could write the file,
    // yet the save must refuse, since a rename would put a file of root's in its place.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    Result<BackendMetadata> refused = local_save_atomic(target, {}, content("new"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().kind<SaveFailureKind>(), SaveFailureKind::IdentityChange);
    Result<BackendMetadata> in_place =
        local_save_atomic(target, {.in_place_fallback = true}, content("new"));
    ASSERT_TRUE(in_place.ok());
    // The in-place write leaves the owner as it was, which is why the fallback is allowed where
    // the rename was not.
    EXPECT_EQ(in_place->identity->owner, 65534u);
    EXPECT_EQ(read_text(target), "new");
}

// Runs `body` in a child process as the unprivileged user 65534; its result is the exit code.
int run_as_nobody(const std::function<int()>& body)
{
    // The user switch happens in a child because it cannot be undone; the test process has to stay
    // root for the remaining tests.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: after `setuid` the process has lost the right to change it. Exit
        // code 100 reports a failed switch, apart from the small codes of the body.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 101 stands for a child that did not exit by itself, for instance one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(LocalSave, UnprivilegedUserCases)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    TempDir dir;
    // The child must be able to pass through this folder to reach the files below it; as another
    // user it depends on the last digit of the mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // A hard-linked file of the user in a folder the user may not write: the in-place write
    // keeps the old content in memory and puts it back when the new content fails.
    fs::path first = dir.write("locked-dir/first.txt", "old content");
    fs::create_hard_link(first, dir.path() / "locked-dir/second.txt");
    // Owner and mode belong to the file, not to a name, so this one call covers second.txt too.
    // The folder stays root's, so the child can write the file but create nothing beside it.
    ASSERT_EQ(::chown(first.c_str(), 65534, 65534), 0);
    // A file behind a folder the user may not search cannot be examined.
    fs::path hidden = dir.write("closed/x.txt", "kept");
    // 0700 keeps every user but the owner and root from looking up names inside, so the child
    // cannot even learn whether x.txt exists.
    ASSERT_EQ(::chmod((dir.path() / "closed").c_str(), 0700), 0);

    // Failed expectations in a child would not reach the parent's test result, so each step
    // returns its own number and the parent expects 0. The captured paths are usable because the
    // child starts with a copy of the parent's memory.
    int code = run_as_nobody([&] {
        ContentProducer failing = [](ByteSink& sink) -> IoResult<void> {
            // Some bytes are handed over before the failure, so the check for code 2 covers a file
            // that may already have been partly overwritten.
            QUORV_TRY_VOID(sink.write("partial"));
            return IoError(IoErrorKind::Other, "stopped");
        };
        if (local_save_atomic(first, {.in_place_fallback = true}, failing).ok())
            return 1;
        if (read_text(first) != "old content")
            return 2;
        if (!local_save_atomic(first, {.in_place_fallback = true}, content("new")).ok())
            return 3;
        if (read_text(dir.path() / "locked-dir/second.txt") != "new")
            return 4;
        Result<BackendMetadata> hidden_save = local_save_atomic(hidden, {}, content("x"));
        // The failure must carry the plain I/O kind: a set `SaveFailureKind` would mean that the
        // unreadable target was taken for a refusal such as read-only.
        if (hidden_save.ok() || hidden_save.failure().kind<SaveFailureKind>() ||
            hidden_save.failure().kind<IoErrorKind>() != IoErrorKind::PermissionDenied)
            return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_text(hidden), "kept");
    // Only the two hard links remain: the in-place saves left neither a temporary nor an
    // old-content file.
    EXPECT_EQ(entry_count(dir.path() / "locked-dir"), 2u);
}

TEST(LocalSave, InPlaceFailureKeepsTheOldContent)
{
    TempDir dir;
    fs::path first = dir.write("first.txt", "the old content that is long");
    fs::create_hard_link(first, dir.path() / "second.txt");
    ContentProducer failing = [](ByteSink& sink) -> IoResult<void> {
        // 3 MiB is far more than the 28 bytes of old content, so putting the old content back must
        // also cut the file to its former length.
        QUORV_TRY_VOID(sink.write(std::string(3 << 20, 'x')));
        return IoError(IoErrorKind::Interrupted);
    };
    Result<BackendMetadata> saved = local_save_atomic(first, {.in_place_fallback = true}, failing);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind<IoErrorKind>(), IoErrorKind::Interrupted);
    // Compared inside `EXPECT_TRUE` so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(read_text(first) == "the old content that is long");
    // The two names are the hard links; once the old content is back, the copy of it kept beside
    // the file has to be gone as well.
    EXPECT_EQ(entry_count(dir.path()), 2u);

    // A shorter new content is not padded with the old tail.
    ASSERT_TRUE(local_save_atomic(first, {.in_place_fallback = true}, content("short")).ok());
    EXPECT_EQ(read_text(first), "short");
}

TEST(LocalSave, ProducerFailureRemovesTheTemporaryFile)
{
    TempDir dir;
    fs::path target = dir.write("f.txt", "old");
    ContentProducer failing = [](ByteSink&) -> IoResult<void> {
        return IoError(IoErrorKind::Other, "producer gave up");
    };
    Result<BackendMetadata> saved = local_save_atomic(target, {}, failing);
    ASSERT_FALSE(saved.ok());
    // The producer's own error comes out with its text intact, so a caller can show why the
    // content could not be made.
    EXPECT_EQ(IoError::from_failure(saved.failure()).text(), "producer gave up");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

// Content handed over in pieces of every size, some larger than the write slices, arrives
// whole and in order, through a temporary file and in place.
TEST(LocalSave, WritesPiecesOfEverySizeInOrder)
{
    TempDir dir;
    // The sizes are 4, 9437187, 1, 1048575, 1048576 and 4 bytes, 11534347 in all: far above, just
    // below and exactly at 1 MiB, with tiny pieces between. Different letters make a lost or
    // swapped piece visible.
    std::vector<std::string> pieces = {"head",
                                       std::string((9 << 20) + 3, 'b'),
                                       "x",
                                       std::string((1 << 20) - 1, 'c'),
                                       std::string(1 << 20, 'd'),
                                       "tail"};
    std::string expected;
    for (const std::string& piece : pieces)
        expected += piece;
    // The producer runs once per save and starts again from the first piece each time; it holds
    // `pieces` by reference, which outlives both saves.
    ContentProducer producer = [&pieces](ByteSink& sink) -> IoResult<void> {
        for (const std::string& piece : pieces)
            QUORV_TRY_VOID(sink.write(piece));
        return {};
    };
    fs::path target = dir.write("f.bin", "old");
    fs::path linked = dir.write("linked.bin", std::string(1 << 20, 'o'));
    // The second link is what sends linked.bin down the in-place path, while f.bin with its single
    // link is renamed over, under the same options.
    fs::create_hard_link(linked, dir.path() / "second.bin");
    for (const fs::path& path : {target, linked}) {
        SCOPED_TRACE(path.filename().string());
        Result<BackendMetadata> saved =
            local_save_atomic(path, {.in_place_fallback = true}, producer);
        ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
        EXPECT_EQ(saved->size, expected.size());
        EXPECT_TRUE(read_text(path) == expected);
    }
}

TEST(LocalSave, FolderTargetIsRefusedAsAFolder)
{
    TempDir dir;
    fs::path folder = dir.path() / "folder";
    fs::create_directories(folder / "inside");
    fs::create_symlink("folder", dir.path() / "link");
    for (const fs::path& path : {folder, dir.path() / "link"}) {
        // The in-place option is tried both ways because a folder must not reach the fallback and
        // be opened for writing either.
        for (bool in_place : {false, true}) {
            SCOPED_TRACE(path.filename().string() + (in_place ? " in place" : ""));
            Result<BackendMetadata> saved =
                local_save_atomic(path, {.in_place_fallback = in_place}, content("x"));
            ASSERT_FALSE(saved.ok());
            EXPECT_EQ(saved.failure().kind<SaveFailureKind>(), std::nullopt);
            EXPECT_EQ(saved.failure().kind<IoErrorKind>(), IoErrorKind::IsADirectory);
            // The system's error number survives next to the kind, so callers can still tell a
            // folder from other failures by `EISDIR`.
            EXPECT_EQ(save_failure_os_code(saved.failure()), EISDIR);
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST(LocalSave, PathWithNulIsRefused)
{
    TempDir dir;
    fs::path kept = dir.write("important.txt", "keep");
    // The length 5 is needed: built from the literal alone, the string would end at its leading
    // NUL. System calls would likewise see only ".../important.txt", so an unchecked save would
    // overwrite that file.
    std::string raw = kept.native() + std::string("\0.bak", 5);
    Result<BackendMetadata> saved = local_save_atomic(fs::path(raw), {}, content("overwritten"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    EXPECT_EQ(read_text(kept), "keep");
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(LocalSave, ForeignLinkInSharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    TempDir dir;
    fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    // 01777 lets everybody create entries, with the sticky bit, as is usual for /tmp. This makes
    // the folder one where another user could have placed a link.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::path victim = dir.write("victim.txt", "keep");
    fs::path planted = shared / "planted";
    fs::create_symlink(victim, planted);
    // `lchown` changes the link itself; `chown` would follow it and give away victim.txt, leaving
    // the link owned by the caller.
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    Result<BackendMetadata> saved = local_save_atomic(planted, {}, content("x"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind<SaveFailureKind>(), SaveFailureKind::UnsafeLink);
    ASSERT_NE(saved.failure().find_arg("path"), nullptr);
    // The failure names the link that was not followed, not the file it leads to.
    EXPECT_EQ(*saved.failure().find_arg("path")->find_string(), planted.string());
    EXPECT_EQ(save_failure_io_error(saved.failure()).kind(), IoErrorKind::PermissionDenied);
    EXPECT_EQ(read_text(victim), "keep");
}

// What killed saves left beside a file goes at its next save: only our own temporary names of
// that file, only regular files of ours, only when nobody touched them for a while.
TEST(LocalSave, RemovesStaleTemporaryFilesOfTheSameFile)
{
    TempDir dir;
    fs::path target = dir.write("notes.txt", "old");
    // Each name below differs from a removable one in a single respect: age, base name, ending,
    // letter case, digit count (15 instead of 16) or file type. Only `stale` meets every
    // condition.
    std::string stale = temp_file_name("notes.txt", 0x1111);
    std::string fresh = temp_file_name("notes.txt", 0x2222);
    std::string other_file = temp_file_name("other.txt", 0x3333);
    std::string kept_copy = temp_file_name("notes.txt", 0x4444, BesideFile::OldContent);
    std::string upper = ".notes.txt.quorv-00000000000ABCDE.tmp";
    std::string short_digits = ".notes.txt.quorv-000000000000abc.tmp";
    std::string folder = temp_file_name("notes.txt", 0x5555);
    std::string link = temp_file_name("notes.txt", 0x6666);
    fs::path link_target = dir.write("link-target", "kept");
    for (const std::string& name : {stale, fresh, other_file, kept_copy, upper, short_digits})
        dir.write(name, "left over");
    fs::create_directory(dir.path() / folder);
    fs::create_symlink(link_target, dir.path() / link);
    // Sets access and modification time an hour back, well beyond the few minutes a leftover must
    // have rested. `AT_SYMLINK_NOFOLLOW` ages the link itself, so that its type and not its age is
    // what keeps it.
    auto age = [&dir](const std::string& name) {
        timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / name).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
    };
    // `fresh` is left out, so its recent time is the one thing that protects it.
    for (const std::string& name :
         {stale, other_file, kept_copy, upper, short_digits, folder, link})
        age(name);
    // Stays empty without root, where no file can be given to another user; the loop below lets an
    // empty name pass.
    std::string foreign;
    if (::geteuid() == 0) {
        foreign = temp_file_name("notes.txt", 0x7777);
        dir.write(foreign, "theirs");
        age(foreign);
        ASSERT_EQ(::chown((dir.path() / foreign).c_str(), 65534, 65534), 0);
    }

    ASSERT_TRUE(local_save_atomic(target, {}, content("new")).ok());
    EXPECT_FALSE(fs::exists(dir.path() / stale));
    for (const std::string& name :
         {fresh, other_file, kept_copy, upper, short_digits, folder, link, foreign}) {
        SCOPED_TRACE(name);
        // `symlink_status` looks at the entry itself, so a link counts as present whatever it
        // leads to.
        EXPECT_TRUE(name.empty() ||
                    fs::symlink_status(dir.path() / name).type() != fs::file_type::not_found);
    }
    EXPECT_EQ(read_text(link_target), "kept");
    EXPECT_EQ(read_text(target), "new");
}

TEST(TempFileName, CutsLongNamesAtCharacterBoundaries)
{
    std::string ascii(300, 'a');
    // 1 for the dot + 227 + 7 for ".quorv-" + 16 digits + 4 for the ending = 255 bytes, the usual
    // limit for one file name.
    EXPECT_EQ(temp_file_name(ascii, 0x1234).size(), 255u);
    EXPECT_TRUE(temp_file_name("x", 0x1234).ends_with(".quorv-0000000000001234.tmp"));
    // A two-byte character at bytes 226..227 straddles the limit and is left out whole.
    std::string straddling = std::string(226, 'a') + "\xC3\xA9" + "tail";
    // Cutting at 227 would keep the first byte of the character alone, so the cut moves back to
    // 226 and the name is 254 bytes long.
    std::string name = temp_file_name(straddling, 1);
    EXPECT_EQ(name, "." + std::string(226, 'a') + ".quorv-0000000000000001.tmp");
    EXPECT_EQ(temp_file_name("x", 2, BesideFile::OldContent), ".x.quorv-0000000000000002.old");
}

TEST(TempFileBeside, CreatesDistinctRestrictedFiles)
{
    TempDir dir;
    IoResult<TempFile> first = create_temp_file_beside(dir.path(), "f.txt", true);
    // The first file still exists at this point, so the second call must arrive at another name
    // for the same target.
    IoResult<TempFile> second = create_temp_file_beside(dir.path(), "f.txt", true);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first->path, second->path);
    struct stat status {};
    ASSERT_EQ(::stat(first->path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(ResolveSymlinkTarget, FollowsChainsUpToTheLimit)
{
    TempDir dir;
    EXPECT_FALSE(resolve_symlink_target(dir.write("plain", "x")).has_value());
    fs::create_symlink("missing", dir.path() / "dangling");
    // A missing end is no failure: the chain stops at the first path that is not a link, whether
    // or not it exists. The relative text is joined to the link's folder.
    EXPECT_EQ(resolve_symlink_target(dir.path() / "dangling"), dir.path() / "missing");

    // link0 -> link1 -> ... -> link{n-1} -> file: n reads.
    auto chain = [&dir](int n, const std::string& prefix) {
        dir.write(prefix + "file", "x");
        for (int i = 0; i < n; ++i) {
            std::string next = i + 1 == n ? prefix + "file" : prefix + std::to_string(i + 1);
            fs::create_symlink(next, dir.path() / (prefix + std::to_string(i)));
        }
        return dir.path() / (prefix + "0");
    };
    // 39 reads are the most that still succeed; a 40th gives no result, even though the chain does
    // end in a file.
    EXPECT_EQ(resolve_symlink_target(chain(39, "a")), dir.path() / "afile");
    EXPECT_FALSE(resolve_symlink_target(chain(40, "b")).has_value());
}

TEST(LocalFiles, WriteAllAtKeepsThePositionAndExtends)
{
    TempDir dir;
    fs::path path = dir.write("f", "abc");
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    // Position 1 is neither the start nor the end of the file, so a helper that moves the
    // descriptor's position, or resets it, is noticed below.
    ASSERT_EQ(::lseek(fd.get(), 1, SEEK_SET), 1);
    // Offset 5 lies two bytes beyond the end of "abc"; the gap reads as zero bytes, which makes
    // the file 7 bytes long.
    ASSERT_TRUE(file_write_all_at(fd.get(), 5, "xy").ok());
    ASSERT_TRUE(file_write_all_at(fd.get(), 0, "").ok());
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 1);
    // The explicit length 7 keeps the comparison from stopping at the first zero byte.
    EXPECT_EQ(read_text(path), std::string("abc\0\0xy", 7));
    EXPECT_TRUE(file_sync_fd(fd.get()).ok());
}

TEST(LocalFiles, ScratchFilesHaveNoName)
{
    TempDir dir;
    // Neither folder exists beforehand; the helper has to create both levels.
    fs::path where = dir.path() / "scratch" / "deep";
    IoResult<UniqueFd> first = create_unlinked_scratch_file(where);
    IoResult<UniqueFd> second = create_unlinked_scratch_file(where);
    ASSERT_TRUE(first.ok() && second.ok());
    // Both files are open while the folder is empty: they live only through their descriptors, and
    // the system frees them when these close.
    EXPECT_EQ(entry_count(where), 0u);
    EXPECT_TRUE(file_write_all_at(first->get(), 0, "data").ok());
}

TEST(LocalFiles, MetadataReadOnlyFollowsTheWriteBits)
{
    TempDir dir;
    struct Case {
        mode_t mode;
        bool read_only;
    };
    // One write bit for anyone is enough: 0020 gives it to the group only and still counts as
    // writable, even if the caller could not write.
    for (Case c : {Case{0444, true}, Case{0020, false}, Case{0600, false}}) {
        SCOPED_TRACE(c.mode);
        // The mode is put into the name in decimal, so 0444 becomes "m292", the name the link
        // further down relies on.
        fs::path path = dir.write("m" + std::to_string(c.mode), "x");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        IoResult<BackendMetadata> metadata = local_metadata(path, true);
        ASSERT_TRUE(metadata.ok());
        EXPECT_EQ(metadata->read_only, c.read_only);
        EXPECT_EQ(metadata->kind, FileKind::File);
        // The stored mode includes the file type: 0100000 marks a regular file, so 0444 appears as
        // 0100444.
        EXPECT_EQ(metadata->identity->mode, 0100000u | c.mode);
    }
    fs::create_symlink("m292", dir.path() / "link");
    // With false the link itself is described; with true, as in the loop above, the file behind a
    // link would be.
    EXPECT_EQ(local_metadata(dir.path() / "link", false)->kind, FileKind::Symlink);
    EXPECT_EQ(local_metadata(dir.path() / "nothing", true).failure().kind<IoErrorKind>(),
              IoErrorKind::NotFound);
}

TEST(LocalFiles, ReadFileHonoursTheCap)
{
    TempDir dir;
    fs::path path = dir.write("f", "0123456789");
    EXPECT_EQ(*local_read_file(path), "0123456789");
    // Ten bytes against a cap of nine fail as a whole; the caller does not get a shortened content
    // that could pass for the full file.
    EXPECT_EQ(local_read_file(path, 9).failure().kind<IoErrorKind>(), IoErrorKind::FileTooLarge);
    EXPECT_EQ(local_read_file(dir.path()).failure().kind<IoErrorKind>(), IoErrorKind::IsADirectory);
}

} // namespace
} // namespace quorv::backend
