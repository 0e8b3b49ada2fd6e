/*
 * Checks atomic_write_file on real files and is_remote_path_form on bare paths. The writing tests
 * each prepare a TempDir of their own, write, and then inspect the disk with the helpers: content
 * through read_file, permission bits through mode_of, folder listings through expect_entries. The
 * listing matters as much as the content, since a write that left a temporary file behind would
 * still read back correctly.
 */
#include "quorv-config/atomic_write.h"

#include "quorv-core/testing/temp_dir.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    // A file that cannot be opened also yields an empty string, so the test of an empty write asks
    // for the file size instead.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

mode_t mode_of(const fs::path& path)
{
    // stat follows links, so a link gives its target's mode. The mask drops the file type bits; if
    // stat fails, the zeroed struct gives 0.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Only the expected names remain: no temporary file outlives a write.
void expect_entries(const fs::path& directory, std::vector<std::string> expected)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so both lists are sorted before comparing.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(AtomicWrite, ReplacesContentAndKeepsPermissions)
{
    testing::TempDir dir;
    fs::path file = dir.write("state.json", "old content that is longer");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);

    ASSERT_TRUE(atomic_write_file(file, "new").ok());
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(mode_of(file), 0640u);

    ASSERT_TRUE(atomic_write_file(file, "").ok());
    EXPECT_EQ(fs::file_size(file), 0u);
    expect_entries(dir.path(), {"state.json"});
}

TEST(AtomicWrite, NewFileGetsDefaultModeAndMissingFolders)
{
    testing::TempDir dir;
    // The umask belongs to the whole process. With 022 a new file gets 0644 (from 0666) and a
    // folder 0755 (from 0777); the old mask is put back before an ASSERT can leave the test.
    mode_t mask = umask(022);
    fs::path file = dir.path() / "a" / "b" / "config.json";
    Result<void> written = atomic_write_file(file, "{}\n");
    umask(mask);
    ASSERT_TRUE(written.ok()) << written.failure().debug_string();
    EXPECT_EQ(read_file(file), "{}\n");
    EXPECT_EQ(mode_of(file), 0644u);
    EXPECT_EQ(mode_of(dir.path() / "a"), 0755u);
}

TEST(AtomicWrite, WritesThroughSymbolicLink)
{
    testing::TempDir dir;
    fs::path real = dir.write("real/settings.json", "old");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    fs::path link = dir.path() / "link.json";
    fs::create_symlink(real, link);

    ASSERT_TRUE(atomic_write_file(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(mode_of(real), 0600u);
    expect_entries(dir.path(), {"link.json", "real"});
    expect_entries(dir.path() / "real", {"settings.json"});
}

TEST(AtomicWrite, FailedRenameReportsAndLeavesNoTemporaryFile)
{
    testing::TempDir dir;
    // A regular file cannot be renamed over a folder, hence the EISDIR expected below.
    fs::create_directories(dir.path() / "target" / "inside");

    Result<void> written = atomic_write_file(dir.path() / "target", "bytes");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().id(), "common-file-write-failed");
    ASSERT_NE(written.failure().find_arg("code"), nullptr);
    EXPECT_NE(*written.failure().find_arg("code")->find_int(), 0);
    ASSERT_NE(written.failure().find_arg("error"), nullptr);
    EXPECT_FALSE(written.failure().find_arg("error")->find_string()->empty());
    expect_entries(dir.path(), {"target"});
    EXPECT_EQ(*written.failure().find_arg("code")->find_int(), EISDIR);
}

// Settings and state are ours alone: neither a cleared write bit nor a second hard link stops
// the write, and the file keeps its mode.
TEST(AtomicWrite, ReplacesReadOnlyAndHardLinkedFiles)
{
    testing::TempDir dir;
    fs::path locked = dir.write("locked.json", "old");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    fs::path linked = dir.write("linked.json", "old");
    fs::create_hard_link(linked, dir.path() / "second.json");
    for (const fs::path& file : {locked, linked}) {
        SCOPED_TRACE(file.filename().string());
        Result<void> written = atomic_write_file(file, "new");
        ASSERT_TRUE(written.ok()) << written.failure().debug_string();
        EXPECT_EQ(read_file(file), "new");
    }
    EXPECT_EQ(mode_of(locked), 0444u);
    // The other name still shows the old bytes: the write replaced one name and did not change the
    // file both names shared.
    EXPECT_EQ(read_file(dir.path() / "second.json"), "old");
}

TEST(AtomicWrite, RefusesNulAndRemovesStaleTemporaryFiles)
{
    testing::TempDir dir;
    fs::path file = dir.write("state.json", "old");
    std::string stale = ".state.json.quorv-00000000000000aa.tmp";
    fs::path left = dir.write(stale, "left by a killed write");
    // Both times are set an hour back, so the file looks like a leftover and not like a write
    // still in progress.
    timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, left.c_str(), times, 0), 0);

    // The explicit length 5 keeps the NUL, where a plain C string would end. A system call would
    // see only state.json, so its content is checked too.
    Result<void> refused = atomic_write_file(file.native() + std::string("\0.bak", 5), "x");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().id(), "common-file-write-failed");
    EXPECT_EQ(read_file(file), "old");

    ASSERT_TRUE(atomic_write_file(file, "new").ok());
    expect_entries(dir.path(), {"state.json"});
}

TEST(AtomicWrite, RecognisesRemotePathForm)
{
    // The full prefix must match from its leading slash, and at least one character must follow
    // the colon.
    EXPECT_TRUE(is_remote_path_form("/dev/null/quorv-remote:user@host/home/me/a.txt"));
    EXPECT_TRUE(is_remote_path_form("/dev/null/quorv-remote:host"));
    EXPECT_FALSE(is_remote_path_form("/dev/null/quorv-remote:"));
    EXPECT_FALSE(is_remote_path_form("/dev/null/other"));
    EXPECT_FALSE(is_remote_path_form("dev/null/quorv-remote:host"));
    EXPECT_FALSE(is_remote_path_form("/dev/quorv-remote:host"));
}

} // namespace
} // namespace quorv::config
