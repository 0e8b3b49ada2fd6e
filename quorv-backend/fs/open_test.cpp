/*
 * Checks listing, opening and reading through the shared interface on local paths in a temporary
 * folder. The second test follows one file through its whole life: opened with a head, read from
 * the start, turned into a bare handle, read at offsets and cloned.
 */
#include "quorv-backend/fs/open.h"

#include "quorv-core/testing/temp_dir.h"

#include <algorithm>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
namespace fs = std::filesystem;

TEST(LocalOpen, ListsEntriesWithKindsAndTheSharedDirectory)
{
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("sub/b.txt", "b");
    fs::create_symlink("sub", dir.path() / "link");
    IoResult<DirEntries> entries = backend_read_dir(dir.path());
    ASSERT_TRUE(entries.ok());
    std::vector<std::pair<std::string, FileKind>> seen;
    while (auto entry = dir_entries_next(*entries)) {
        ASSERT_TRUE(entry->ok());
        // Compares pointers, not paths: the entries must share the one directory object.
        EXPECT_EQ((*entry)->dir.get(), entries->dir().get());
        seen.emplace_back((*entry)->name, (*entry)->kind);
    }
    // The system lists a folder in no fixed order. The link stays a symlink in the result although
    // it points to a folder.
    std::sort(seen.begin(), seen.end());
    std::vector<std::pair<std::string, FileKind>> expected = {
        {"a.txt", FileKind::File}, {"link", FileKind::Symlink}, {"sub", FileKind::Directory}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(backend_read_dir(dir.path() / "a.txt").failure().kind<IoErrorKind>(),
              IoErrorKind::NotADirectory);
}

TEST(LocalOpen, OpensWithHeadAndReadsAtOffsets)
{
    TempDir dir;
    fs::path file = dir.write("f.txt", "0123456789");
    IoResult<OpenedFile> opened = backend_open_file(file, 4);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->head, "0123");
    EXPECT_TRUE(opened->prefetch.empty());
    EXPECT_EQ(opened->metadata.size, 10u);

    // The reader starts again from the first byte after the head was read.
    auto reader = open_file_reader(*opened);
    ASSERT_TRUE(reader.ok());
    char buffer[100];
    EXPECT_EQ(*(*reader)->read(buffer), 10u);

    FileHandle handle = opened_file_into_handle(std::move(*opened));
    // The buffer has room for 100 bytes but only 5 remain after offset 5, so a short total is a
    // success, not an error.
    EXPECT_EQ(*file_handle_read_full_at(handle, 5, buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(*file_handle_read_at(handle, 10, buffer), 0u);
    EXPECT_EQ(file_handle_metadata(handle)->size, 10u);

    IoResult<FileHandle> clone = file_handle_clone(handle);
    ASSERT_TRUE(clone.ok());
    EXPECT_GE(clone->local_fd(), 3);
    EXPECT_NE(clone->local_fd(), handle.local_fd());
    EXPECT_EQ(::fcntl(clone->local_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    // The head length decides for a local folder: 16 forces a read, which fails, while 0 below
    // reads nothing and opens.
    EXPECT_EQ(backend_open_file(dir.path(), 16).failure().kind<IoErrorKind>(),
              IoErrorKind::IsADirectory);
    EXPECT_TRUE(backend_open_file(dir.path(), 0).ok());
    EXPECT_EQ(backend_open_file(dir.path() / "missing", 0).failure().kind<IoErrorKind>(),
              IoErrorKind::NotFound);
}

} // namespace
} // namespace quorv::backend
