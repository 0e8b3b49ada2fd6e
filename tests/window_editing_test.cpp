// The editor used as a user would: the program opens a file named on its command line, keys
// typed through the X server edit it (typing, keyboard selection, cut, copy and paste, undo and
// redo, typing at several carets), and the unsaved text it keeps in its hot-exit backup is
// compared. Needs an X display and xdotool.
#include "tests/kept_texts.h"
#include "tests/x11_probe.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/backup/backup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

constexpr auto k_wait = 30s;

using testing::run_xdotool;
using testing::spawn_program;
using testing::wait_exit;

/// Reads the kept texts each time a file lands in the backup folders, until one of them is
/// `expected` or the deadline passes; the last texts read.
std::map<std::string, std::string> wait_for_kept_text(const std::filesystem::path& backups,
                                                      const std::string& expected)
{
    return quorv::testing::wait_in_folder<std::map<std::string, std::string>>(
        backups, k_wait, [&] { return quorv::testing::kept_texts(backups); },
        [&](const std::map<std::string, std::string>& kept) {
            return std::any_of(kept.begin(), kept.end(),
                               [&](const auto& entry) { return entry.second == expected; });
        });
}

TEST(WindowEditing, KeyboardEditingThroughTheWindowSystem)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    if (!run_xdotool({"version"}))
        GTEST_SKIP() << "no xdotool";
    std::unique_ptr<testing::X11Probe> probe = testing::X11Probe::open();
    if (probe == nullptr)
        GTEST_SKIP() << "no X display with the damage extension";
    quorv::testing::TempDir home;
    std::filesystem::create_directory(home.path() / "run");
    std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
    home.write("config/quorv/config.json",
               R"({"keyboard": {"keymap": "vscode"}, "editor": {"hotExit": true},)"
               R"( "files": {"insertFinalNewline": false, "trimTrailingWhitespace": false}})");
    const std::filesystem::path file = home.write("notes.txt", "alpha beta\ngamma\n");
    const std::map<std::string, std::string> env{
        {"HOME", home.path().string()},
        {"XDG_STATE_HOME", (home.path() / "state").string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"XDG_DATA_HOME", (home.path() / "data").string()},
        {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    const pid_t pid = spawn_program({QUORV_PROGRAM, file.string()}, env);
    ASSERT_GT(pid, 0);
    // However the test ends, the editor goes with it: left running it would hold the test's
    // output open and keep the runner waiting.
    struct EndEditor {
        pid_t pid;
        ~EndEditor()
        {
            if (kill(pid, SIGKILL) == 0)
                wait_exit(pid, k_wait);
        }
    } end_editor{pid};
    const std::optional<unsigned long> window = probe->wait_for_map(pid, k_wait);
    if (!window)
        FAIL() << "the window never showed";
    const std::string id = std::to_string(*window);

    // Each step: keys, then typed text where there is one.
    const std::vector<std::vector<std::string>> steps{
        // Type at the end of the text.
        {"key", "ctrl+End"},
        {"type", "delta"},
        // Select "alpha" with the keyboard, cut it and paste it after " beta".
        {"key", "ctrl+Home", "shift+Right", "shift+Right", "shift+Right", "shift+Right",
         "shift+Right", "ctrl+x", "End", "ctrl+v"},
        // Undo the paste, then redo it.
        {"key", "ctrl+z", "ctrl+shift+z"},
        // Copy "gamma" and paste it after "delta ".
        {"key", "Down", "Home", "shift+End", "ctrl+c", "Down", "End"},
        {"type", " "},
        {"key", "ctrl+v"},
        // Two more carets below the first, then type at all three.
        {"key", "ctrl+Home", "shift+alt+Down", "shift+alt+Down"},
        {"type", "* "},
    };
    ASSERT_TRUE(run_xdotool({"windowfocus", "--sync", id}));
    for (const std::vector<std::string>& step : steps) {
        std::vector<std::string> args{step[0], "--delay", "20"};
        args.insert(args.end(), step.begin() + 1, step.end());
        ASSERT_TRUE(run_xdotool(args));
    }

    // The backup follows the text in the background; each write is a rename into its folder.
    const std::filesystem::path backups = home.path() / "state/quorv/backups";
    const std::string expected = "*  betaalpha\n* gamma\n* delta gamma";
    std::map<std::string, std::string> kept = wait_for_kept_text(backups, expected);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept.begin()->second, expected);
    std::ifstream original(file);
    const std::string on_disk((std::istreambuf_iterator<char>(original)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, "alpha beta\ngamma\n") << "nothing was saved";
}

} // namespace
} // namespace quorv
