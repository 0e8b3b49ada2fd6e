/*
 * Checks how copies are named, how paths are compared and how a paste runs, using real files and
 * links in a temporary folder because the code under test asks the disk. The naming tests fill the
 * folder so that the obvious names are taken and the search has to move on. The paste tests go
 * through the whole chain, from refusal and name choice to the progress record and the clean-up
 * after a cancel.
 */
#include "quorv-editor/files/copy_names.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/files/copy_into.h"
#include "quorv-editor/files/path_within.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The English copy names, formatted as the interface formats the messages.
std::string english_copy_name(std::uint64_t n)
{
    // The NUL is built by count because a plain literal would end at it. The first copy has no
    // number, so n = 1 gives "a copy.txt" and n = 2 "a copy 2.txt".
    if (n == 1)
        return std::string(1, '\0') + " copy/";
    return std::string(1, '\0') + " copy " + std::to_string(n) + "/";
}

TEST(CopyNames, SplitKeepsDotFilesAndFoldersWhole)
{
    struct Case {
        const char* name;
        ItemKind kind;
        const char* stem;
        const char* extension;
    };
    // The ".." row needs its own guard in the code: its last dot is at index 1, so the ordinary
    // split would give "." and ".".
    const Case cases[] = {
        {"a.txt", ItemKind::File, "a", ".txt"},
        {"archive.tar.gz", ItemKind::File, "archive.tar", ".gz"},
        {".bashrc", ItemKind::File, ".bashrc", ""},
        {"notes", ItemKind::File, "notes", ""},
        {"notes.d", ItemKind::Folder, "notes.d", ""},
        {"..", ItemKind::File, "..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NameParts parts = split_copy_name(c.name, c.kind);
        EXPECT_EQ(parts.stem, c.stem);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(CopyNames, PicksTheFirstFreeName)
{
    quorv::testing::TempDir dir;
    // "a.txt", "a copy.txt" and "a-1.txt" are all taken, so both the localised and the plain
    // naming have to reach number 2.
    dir.write("a.txt", "");
    dir.write("a copy.txt", "");
    dir.write("a-1.txt", "");
    dir.write("src/x", "");
    dir.write("notes.d/x", "");
    dir.write("odd/x", "");
    // The target does not exist, so a check that followed links would wrongly find this name free.
    std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "link copy");
    dir.write("link", "");
    const CopyNameTemplate english = english_copy_name;
    // An empty function tests as false, which selects the "-1", "-2" names.
    const CopyNameTemplate plain;
    struct Case {
        const char* name;
        ItemKind kind;
        const CopyNameTemplate* naming;
        const char* expected;
    };
    const Case cases[] = {
        {"a.txt", ItemKind::File, &english, "a copy 2.txt"},
        {"a.txt", ItemKind::File, &plain, "a-2.txt"},
        {"b.txt", ItemKind::File, &english, "b.txt"},
        {"src", ItemKind::Folder, &english, "src copy"},
        {"notes.d", ItemKind::Folder, &english, "notes.d copy"},
        // A dangling link holds its name.
        {"link", ItemKind::File, &english, "link copy 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(paste_copy_name(dir.path(), c.name, c.kind, *c.naming), dir.path() / c.expected);
    }
    // Stem and extension go in as they are, even when they hold the placeholders' characters
    // of other languages.
    const CopyNameTemplate ext_first = [](std::uint64_t) {
        // The explicit length keeps the trailing NUL in the string. For "x.y" the three characters
        // become ".y", "-" and "x".
        return std::string("/-\0", 3);
    };
    dir.write("x.y", "");
    EXPECT_EQ(paste_copy_name(dir.path(), "x.y", ItemKind::File, ext_first), dir.path() / ".y-x");
    // A translation without the number falls back to numbered names instead of looping.
    const CopyNameTemplate no_number = [](std::uint64_t) {
        // Seven characters counting the leading NUL. n = 1 gives "x copy.y", which is taken; n = 2
        // gives the same again and is replaced by "x-2.y", so "x-1.y" is not tried.
        return std::string("\0 copy/", 7);
    };
    dir.write("x copy.y", "");
    EXPECT_EQ(paste_copy_name(dir.path(), "x.y", ItemKind::File, no_number), dir.path() / "x-2.y");
}

TEST(CopyNames, FreeFolderForABranchName)
{
    quorv::testing::TempDir dir;
    EXPECT_EQ(free_folder_for_name(dir.path(), "feat/x/y"), dir.path() / "feat-x-y");
    // Taking the first answer makes the same call move on to "-2".
    std::filesystem::create_directory(dir.path() / "feat-x-y");
    EXPECT_EQ(free_folder_for_name(dir.path(), "feat/x/y"), dir.path() / "feat-x-y-2");
}

TEST(PathWithin, ComparesWholeComponents)
{
    quorv::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "p/a/b");
    // "p/ab" begins with the text "p/a" but is its sibling, which a plain prefix comparison would
    // get wrong.
    std::filesystem::create_directories(dir.path() / "p/ab");
    std::filesystem::create_directory_symlink(dir.path() / "p/a", dir.path() / "alias");
    const std::filesystem::path a = dir.path() / "p/a";
    EXPECT_TRUE(path_is_within(a / "b", a));
    EXPECT_TRUE(path_is_within(a, a));
    EXPECT_TRUE(path_is_within(a.string() + "/", a));
    EXPECT_FALSE(path_is_within(dir.path() / "p/ab", a));
    EXPECT_FALSE(path_is_within(dir.path() / "p", a));
    // The alias resolves to "p/a", so a path through it counts as within.
    EXPECT_TRUE(path_is_within(dir.path() / "alias/b", a));
    EXPECT_FALSE(path_is_within(a, "/dev/null/quorv-remote:host/p/a"));
}

TEST(PasteCopy, CopiesUnderAFreeNameAndRefusesItself)
{
    quorv::testing::TempDir dir;
    dir.write("p/a/b/file.txt", "one");
    dir.write("p/a/top.txt", "two");
    // A target that shares a name prefix with the source, to show that only real containment is
    // refused.
    std::filesystem::create_directory(dir.path() / "p/ab");
    const CopyNameTemplate english = english_copy_name;
    CopyProgress progress;

    // The target lies below the source, where a copy would have to include itself.
    auto into_itself =
        paste_copy_into_folder(dir.path() / "p/a", dir.path() / "p/a/b", english, progress);
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.failure().id(), "editor-paste-into-itself");
    EXPECT_EQ(backend::io_error_kind(into_itself.failure()), backend::IoErrorKind::InvalidInput);

    // "p/a/.." exists, so reading its metadata succeeds and it is the name ".." that gets refused.
    auto no_name =
        paste_copy_into_folder(dir.path() / "p/a/..", dir.path() / "p/ab", english, progress);
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.failure().id(), "editor-paste-cannot-copy");

    // The metadata is read before the name is checked, so a missing source fails as not found.
    auto missing = paste_copy_into_folder(dir.path() / "none", dir.path(), english, progress);
    ASSERT_FALSE(missing);
    EXPECT_EQ(backend::io_error_kind(missing.failure()), backend::IoErrorKind::NotFound);

    auto beside =
        paste_copy_into_folder(dir.path() / "p/a", dir.path() / "p/ab", english, progress);
    ASSERT_TRUE(beside) << beside.failure().id();
    EXPECT_EQ(*beside, dir.path() / "p/ab/a");
    // "p" already holds "a", the source itself, so the copy beside it takes the first localised
    // name.
    auto again = paste_copy_into_folder(dir.path() / "p/a", dir.path() / "p", english, progress);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, dir.path() / "p/a copy");
    std::ifstream copied(*again / "b/file.txt");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "one");
    // The same record served every call above, two of which copied 6 bytes ("one" and "two"). A
    // count of 6 and not 12 shows that each copy starts from zero. The item is the source's name,
    // not "a copy".
    progress.state.with_lock([](const CopyProgressState& state) {
        EXPECT_EQ(state.item, "a");
        EXPECT_FALSE(state.is_file);
        EXPECT_EQ(state.done, 6U);
    });
}

TEST(PasteCopy, CancelRemovesThePartialCopy)
{
    quorv::testing::TempDir dir;
    // Several files, so that work is left to stop after the first chunk.
    for (int k = 0; k < 8; ++k)
        dir.write("src/f" + std::to_string(k), std::string(1000, 'x'));
    std::filesystem::create_directory(dir.path() / "to");
    CopyProgress progress;
    int chunks = 0;
    // The interface cancels as the first chunk lands.
    progress.changed = [&] {
        ++chunks;
        progress.cancel.cancel();
    };
    // The empty template is enough here, as "src" is free in "to" and is used unchanged.
    auto copied = paste_copy_into_folder(dir.path() / "src", dir.path() / "to", {}, progress);
    ASSERT_FALSE(copied);
    EXPECT_EQ(backend::io_error_kind(copied.failure()), backend::IoErrorKind::Interrupted);
    // The cancel is seen right after the callback that made it, so no second chunk is reported.
    EXPECT_EQ(chunks, 1);
    // The partly made "to/src" has to be gone, while the source keeps its eight files.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "to"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "src"), {}), 8);
}

} // namespace
} // namespace quorv::editor
