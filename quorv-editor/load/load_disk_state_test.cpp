/*
 * Checks change detection on real files, first on bare states and then through a document's
 * conflict mark. Modification times are set by hand in the first test, so that time and size can
 * each be varied alone.
 */
#include "quorv-editor/load/load_disk_state.h"

#include "quorv-core/testing/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds)
{
    // The first entry is the access time, the second the modification time; both get the same
    // value.
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(LoadDiskState, ChangedByTimeOrSize)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("a.txt", "abc");
    set_mtime(path, 1000, 5);
    std::optional<DiskState> state = disk_state_of(path);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->size, 3u);
    EXPECT_EQ(state->modified, (backend::FileTime{1000, 5}));
    EXPECT_FALSE(disk_state_changed(path, *state));

    // Same time, another size: changed; another nanosecond: changed.
    dir.write("a.txt", "abcd");
    // Puts the old time back after the write, leaving the size, 3 against 4, as the only
    // difference.
    set_mtime(path, 1000, 5);
    std::optional<DiskState> grown = disk_state_changed(path, *state);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->size, 4u);
    set_mtime(path, 1000, 6);
    // Compared with the grown state, so the size is equal and only nanosecond 6 against 5 differs.
    EXPECT_TRUE(disk_state_changed(path, *grown));

    // A file that cannot be read counts as unchanged.
    EXPECT_FALSE(disk_state_changed(dir.path() / "gone.txt", *state));
    EXPECT_FALSE(disk_state_of(dir.path() / "gone.txt"));
}

TEST(LoadDiskState, DocumentMarksAConflictOnce)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("d.txt", "one");
    Document doc = doc_new(1, core::Rope("one"));
    EXPECT_FALSE(doc_disk_changed(doc)); // no path
    doc.path = path.string();
    doc_refresh_disk_state(doc);
    EXPECT_EQ(doc.disk_size, 3u);
    EXPECT_FALSE(doc_disk_changed(doc));

    // The size goes from 3 to 7, so the change shows even if both writes got the same time.
    dir.write("d.txt", "one two");
    EXPECT_TRUE(doc_disk_changed(doc));
    EXPECT_TRUE(doc.disk_conflict);
    EXPECT_EQ(doc.disk_size, 7u);
    // The mark answers until the state is refreshed.
    EXPECT_TRUE(doc_disk_changed(doc));
    doc_refresh_disk_state(doc);
    EXPECT_FALSE(doc.disk_conflict);
    EXPECT_FALSE(doc_disk_changed(doc));
}

} // namespace
} // namespace quorv::editor
