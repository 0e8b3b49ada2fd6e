/*
 * Checks the exact text of an entry, then writes real files under the temporary folder to check
 * the size limit and the permissions.
 */
#include "quorv-app/instance/crash_log.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(CrashLog, EntryCutsTheMessageToItsFirstCharacters)
{
    const std::string entry =
        crash_log_entry(7, "quorv-blocking", "a.cpp:3:1", std::string(5000, 'x'));
    EXPECT_EQ(entry, "time: 7\nversion: 0.0.042\nsystem: linux x86_64\nthread: quorv-blocking\n"
                     "location: a.cpp:3:1\nmessage: " +
                         std::string(2000, 'x') + "\n\n");
    EXPECT_NE(crash_log_entry(0, "", "l", "")
                  .find("thread: (unnamed)\nlocation: l\nmessage: (no message)"),
              std::string::npos);
    // The 2000 one-byte letters use up the limit, so the three-byte character after them is left
    // out whole, lead byte included.
    const std::string wide = crash_log_entry(0, "t", "l", std::string(2000, 'y') + "\xe4\xb8\xad");
    EXPECT_EQ(wide.find("\xe4"), std::string::npos);
}

TEST(CrashLog, RotatesAboveTheLimitAndKeepsFilesPrivate)
{
    // The process id keeps parallel runs apart, and the nested folder makes the append create two
    // levels.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quorv-crash-" + std::to_string(::getpid())) / "state";
    const std::filesystem::path log = dir / "crash.log";
    // Exactly 65,536 bytes is not above the limit, so "b" still joins this log. At 65,537 the next
    // append moves it and "c" starts a new one.
    crash_log_append(log, std::string(65'536, 'a'));
    crash_log_append(log, "b");
    EXPECT_EQ(std::filesystem::file_size(log), 65'537U);
    EXPECT_FALSE(std::filesystem::exists(dir / "crash.log.old"));
    crash_log_append(log, "c");
    EXPECT_EQ(std::filesystem::file_size(log), 1U);
    EXPECT_EQ(std::filesystem::file_size(dir / "crash.log.old"), 65'537U);
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    std::filesystem::remove_all(dir.parent_path());
}

} // namespace
} // namespace quorv::app
