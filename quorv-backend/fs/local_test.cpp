/*
 * Checks the local file functions against a real temporary folder. The first test feeds a table of
 * paths to the folder maker and compares both the error kind and what is left on disk. The second
 * hands pipes, devices and a folder to the open, copy, read and write functions, with a regular
 * file as the contrast.
 */
#include "quorv-backend/fs/local.h"

#include "quorv-backend/testing/helpers.h"
#include "quorv-core/testing/temp_dir.h"

#include <climits>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
using testing::read_text;
namespace fs = std::filesystem;

std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(LocalCreateDirAll, MakesEveryMissingFolderAndStopsAtTheFirstFailure)
{
    TempDir dir;
    dir.write("file", "x");
    fs::create_directories(dir.path() / "have");
    fs::create_directory_symlink("have", dir.path() / "to-have");
    std::string base = dir.path().native() + "/";
    std::size_t depth = 64;

    struct Case {
        std::string path;
        std::optional<IoErrorKind> failure;
        // The deepest folder that must exist afterwards, and the first that must not.
        std::string made;
        std::string absent;
    };
    for (const Case& c : {
             // The long "b/" path fails before its first folder is made, while the overlong name
             // fails only after "p" exists, so partial work stays. The NUL case passes the length
             // 4 because the plain C string constructor would stop after "n"; no folder "n" may
             // appear from a cut-off path.
             Case{base + repeat("a/", depth), std::nullopt, base + repeat("a/", depth), ""},
             Case{base + "./x//y/./z/", std::nullopt, base + "x/y/z", ""},
             Case{base + "to-have/sub", std::nullopt, base + "have/sub", ""},
             Case{base + "have", std::nullopt, base + "have", ""},
             Case{base + "file", IoErrorKind::AlreadyExists, "", ""},
             Case{base + "file/sub", IoErrorKind::AlreadyExists, "", base + "file/sub"},
             Case{base + "p/" + std::string(NAME_MAX + 1, 'n') + "/q", IoErrorKind::InvalidFilename,
                  base + "p", base + "p/" + std::string(NAME_MAX + 1, 'n')},
             Case{base + repeat("b/", PATH_MAX), IoErrorKind::InvalidFilename, "", base + "b"},
             Case{base + std::string("n\0/m", 4), IoErrorKind::InvalidInput, "", base + "n"},
         }) {
        // Drops the shared base and keeps at most 40 characters, since the "b/" case alone is
        // twice PATH_MAX long.
        SCOPED_TRACE(c.path.substr(base.size(), 40));
        IoResult<void> made = local_create_dir_all(c.path);
        if (c.failure) {
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.failure().kind<IoErrorKind>(), *c.failure);
        } else {
            EXPECT_TRUE(made.ok()) << made.failure().debug_string();
        }
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(c.made));
        }
        if (!c.absent.empty()) {
            // Looks at the entry itself without following a link. The overload with an error code
            // reports the overlong name as not existing, where the throwing one would end the
            // test.
            std::error_code error;
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.absent, error)));
        }
    }
}

TEST(LocalFiles, NamedPipesAndDevicesAreRefusedWithoutWaiting)
{
    TempDir dir;
    fs::path pipe = dir.path() / "pipe";
    // Nothing ever opens the other end, so a plain blocking open of this pipe would hang instead
    // of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::path file = dir.write("file.txt", "content");

    EXPECT_EQ(local_open_regular(pipe).failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    EXPECT_EQ(local_open_regular("/dev/null").failure().kind<IoErrorKind>(),
              IoErrorKind::InvalidInput);
    EXPECT_EQ(local_open_regular(dir.path()).failure().kind<IoErrorKind>(),
              IoErrorKind::IsADirectory);
    EXPECT_TRUE(local_open_regular(file).ok());

    EXPECT_EQ(local_copy_file(pipe, dir.path() / "copy").failure().kind<IoErrorKind>(),
              IoErrorKind::InvalidInput);
    EXPECT_FALSE(fs::exists(dir.path() / "copy"));
    EXPECT_EQ(local_copy_file(file, pipe).failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    EXPECT_EQ(local_write_file(pipe, "x").failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    // The refused copy and write must also leave the pipe in place, not replace it with a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(local_read_file(pipe).failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
    // This device has no end, so reading until the end would not return.
    EXPECT_EQ(local_read_file("/dev/zero").failure().kind<IoErrorKind>(),
              IoErrorKind::InvalidInput);
    EXPECT_EQ(*local_read_file(file), "content");
}

} // namespace
} // namespace quorv::backend
