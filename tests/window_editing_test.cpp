// The editor used as a user would: the program opens a file named on its command line, keys
// typed through the X server edit it (typing, keyboard selection, cut, copy and paste, undo and
// redo, typing at several carets), and the unsaved text it keeps in its hot-exit backup is
// compared. Needs an X display and xdotool.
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

/// The unsaved texts the editor kept in its hot-exit backups, by the file they belong to.
std::map<std::string, std::string> kept_texts(const std::filesystem::path& backups)
{
    std::map<std::string, std::string> out;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(backups, error)) {
        if (!item.is_regular_file())
            continue;
        const std::optional<editor::BackupEntry> entry = editor::backup_read_entry(item.path());
        if (!entry)
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The editor replaces backups as the text changes: a file gone between the two reads
        // is read again at the next change.
        if (bytes.size() < entry->content_offset)
            continue;
        out[entry->path.value_or("")] = bytes.substr(entry->content_offset);
    }
    return out;
}

/// Reads the kept texts each time a file lands in the backup folders, until one of them is
/// `expected` or the deadline passes; the last texts read.
std::map<std::string, std::string> wait_for_kept_text(const std::filesystem::path& backups,
                                                      const std::string& expected)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + k_wait;
    std::map<std::string, std::string> kept;
    for (;;) {
        std::error_code error;
        std::filesystem::create_directories(backups, error);
        inotify_add_watch(watch, backups.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        for (const auto& item : std::filesystem::directory_iterator(backups, error)) {
            if (item.is_directory())
                inotify_add_watch(watch, item.path().c_str(),
                                  IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        }
        kept = kept_texts(backups);
        const bool found = std::any_of(kept.begin(), kept.end(),
                                       [&](const auto& entry) { return entry.second == expected; });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (found || left.count() <= 0)
            break;
        pollfd wait{watch, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        char events[4096];
        while (read(watch, events, sizeof(events)) > 0) {
        }
    }
    close(watch);
    return kept;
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
