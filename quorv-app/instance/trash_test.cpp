/*
 * Checks the choice of the home trash and the moves done by trash_into, using real files in a
 * folder under the system's temporary directory. The process id in the folder's name keeps
 * parallel runs apart. Each trash folder lies beside the file it takes, so the rename stays on one
 * file system, and the whole folder is removed at the end of the test.
 */
#include "quorv-app/instance/trash.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison.
std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Trash, HomeTrashNeedsAnAbsoluteFolder)
{
    EXPECT_EQ(home_trash_dir("/d", "/h"), std::filesystem::path("/d/Trash"));
    EXPECT_EQ(home_trash_dir("rel", "/h"), std::filesystem::path("/h/.local/share/Trash"));
    EXPECT_EQ(home_trash_dir(nullptr, nullptr), std::nullopt);
}

TEST(Trash, SecondEntryOfANameGetsANumber)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-trash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path trash = dir / "Trash";
    const std::filesystem::path file = dir / "a b.txt";
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before it is moved.
    std::ofstream(file) << "1";
    const Result<std::filesystem::path> first = trash_into(trash, file);
    std::ofstream(file) << "2";
    const Result<std::filesystem::path> second = trash_into(trash, file);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value(), trash / "files" / "a b.txt");
    EXPECT_EQ(second.value(), trash / "files" / "a b 2.txt");
    EXPECT_EQ(read(second.value()), "2");
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string info = read(trash / "info" / "a b 2.txt.trashinfo");
    // Searching backwards from position 0 can match only there, so this tests for a prefix. The
    // record keeps the original name, "a b.txt", with its blank encoded, and not the numbered one.
    EXPECT_EQ(
        info.rfind("[Trash Info]\nPath=" + (dir / "a%20b.txt").string() + "\nDeletionDate=", 0), 0U)
        << info;
    // 13 characters for "DeletionDate=", 19 for the date and one for the line end: nothing follows
    // the date.
    EXPECT_EQ(info.size(), info.find("DeletionDate=") + 13 + 19 + 1);

    // A trash folder that is a link is not used.
    const std::filesystem::path linked = dir / "Linked";
    // The target is a folder that was accepted above, so being a link is the only reason to refuse
    // it.
    std::filesystem::create_directory_symlink(trash, linked);
    std::ofstream(file) << "3";
    EXPECT_FALSE(trash_into(linked, file).ok());
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

// The trash folder is the one other programs read: the command-line trash tools list both
// entries with their original path.
TEST(Trash, EntriesReadBackWithTheCommandLineTrashTools)
{
    if (std::system("command -v trash-list >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "trash-list is not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-trash-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "a.txt";
    // The same path is created and trashed twice, so the second entry is stored as "a 2.txt" while
    // both records name a.txt.
    for (const char* text : {"1", "2"}) {
        std::ofstream(file) << text;
        ASSERT_TRUE(trash_into(dir / "Trash", file).ok());
    }
    // With this variable set, the tool's home trash is the "Trash" folder filled above.
    const std::string command = "XDG_DATA_HOME='" + dir.string() + "' trash-list 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        listing += buffer;
    ::pclose(pipe);
    std::size_t entries = 0;
    // Counts how often the original path occurs in the listing; each search starts one past the
    // last match.
    for (std::size_t at = listing.find(file.string()); at != std::string::npos;
         at = listing.find(file.string(), at + 1))
        ++entries;
    EXPECT_EQ(entries, 2U) << listing;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace quorv::app
