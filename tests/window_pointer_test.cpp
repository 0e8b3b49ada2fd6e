// The editor used with the pointer as a user would, under a private X server with a window
// manager: clicks place the caret and select words and lines, drags select text and column
// blocks, the scrollbar thumb scrolls, and the sidebar's strip resizes the sidebar and stores
// its width. The text is read back from the editor's hot-exit backup. Needs Xvfb, openbox and
// xdotool.
#include "tests/kept_texts.h"
#include "tests/x11_probe.h"

#include "quorv-config/state/store.h"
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
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

constexpr auto k_wait = 30s;

/// Rows of the editor's text: its top below the tab row and the row height of the default
/// font size.
constexpr int k_text_top = 46;
constexpr int k_row = 18;

int row_y(int row)
{
    return k_text_top + row * k_row + k_row / 2;
}

/// A started program that is ended (SIGKILL) and reaped however the test ends.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          int keep_fd = -1)
    {
        std::vector<std::string> env_text = testing::child_environment(env);
        std::vector<char*> env_list = testing::c_string_list(env_text);
        std::vector<std::string> arg_text = args;
        std::vector<char*> argv = testing::c_string_list(arg_text);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (keep_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), env_list.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            (void)wait(k_wait);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }

    /// Waits for the end on the process descriptor; the exit status, none at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (fd >= 0) {
            pollfd ready{fd, POLLIN, 0};
            const int got = poll(&ready, 1, static_cast<int>(timeout.count()));
            close(fd);
            if (got <= 0)
                return std::nullopt;
        }
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_ended = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

bool xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child run(argv, {});
    const std::optional<int> status = run.pid() > 0 ? run.wait(k_wait) : std::nullopt;
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

/// An X server of the test's own with a window manager that binds nothing to the pointer (its
/// usual Alt+drag would move windows instead of reaching the editor).
class PrivateDesktop {
public:
    explicit PrivateDesktop(const std::filesystem::path& folder)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]),
                                                  "-screen", "0", "1600x1000x24", "-nolisten",
                                                  "tcp"},
                         std::map<std::string, std::string>{}, ready[1]);
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char chunk[32];
        while (m_server->pid() > 0 && number.find('\n') == std::string::npos &&
               poll(&wait, 1, int(std::chrono::milliseconds(k_wait).count())) > 0) {
            const ssize_t got = read(ready[0], chunk, sizeof(chunk));
            if (got <= 0)
                break;
            number.append(chunk, std::size_t(got));
        }
        close(ready[0]);
        if (number.find('\n') == std::string::npos)
            return;
        m_name = ":" + number.substr(0, number.find('\n'));
        const std::filesystem::path rc = folder / "rc.xml";
        std::ofstream(rc) << "<?xml version=\"1.0\"?>\n"
                             "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                             "<focus><followMouse>no</followMouse></focus>\n"
                             "<keyboard></keyboard><mouse></mouse>\n"
                             "</openbox_config>\n";
        const std::filesystem::path started = folder / "manager-ready";
        if (mkfifo(started.c_str(), 0600) != 0)
            return;
        const int started_fd = open(started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_manager.emplace(
            std::vector<std::string>{"openbox", "--sm-disable", "--config-file", rc.string(),
                                     "--startup", "sh -c 'echo > " + started.string() + "'"},
            std::map<std::string, std::string>{{"DISPLAY", m_name}, {"HOME", folder.string()}});
        pollfd done{started_fd, POLLIN, 0};
        m_manager_ready = m_manager->pid() > 0 &&
                          poll(&done, 1, int(std::chrono::milliseconds(k_wait).count())) > 0;
        close(started_fd);
    }

    /// ":N", or empty when the server did not start.
    const std::string& name() const { return m_name; }
    bool manager_ready() const { return m_manager_ready; }

private:
    std::optional<Child> m_server;
    std::optional<Child> m_manager;
    std::string m_name;
    bool m_manager_ready = false;
};

/// The unsaved text the editor keeps in its hot-exit backup of the one open file.
std::optional<std::string> kept_text(const std::filesystem::path& backups)
{
    const std::map<std::string, std::string> kept = quorv::testing::kept_texts(backups);
    if (kept.empty())
        return std::nullopt;
    return kept.begin()->second;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class WindowPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        desktop = std::make_unique<PrivateDesktop>(home.path());
        if (desktop->name().empty())
            GTEST_SKIP() << "no Xvfb";
        if (!desktop->manager_ready())
            GTEST_SKIP() << "no window manager to run";
        if (const char* outer = std::getenv("DISPLAY"))
            outer_display = outer;
        setenv("DISPLAY", desktop->name().c_str(), 1);
        if (!xdotool({"version"}))
            GTEST_SKIP() << "no xdotool";
        probe = testing::X11Probe::open();
        if (probe == nullptr)
            GTEST_SKIP() << "no X display with the damage extension";
        ASSERT_TRUE(probe->wait_for_window_manager(k_wait));
        std::filesystem::create_directory(home.path() / "run");
        std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
        // Without breadcrumbs the text starts right below the tab row.
        home.write("config/quorv/config.json",
                   R"({"editor": {"hotExit": true, "breadcrumbs": false},)"
                   R"( "files": {"insertFinalNewline": false, "trimTrailingWhitespace": false}})");
    }

    void TearDown() override
    {
        if (outer_display)
            setenv("DISPLAY", outer_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DISPLAY", desktop->name()},
                {"HOME", home.path().string()},
                {"XDG_STATE_HOME", (home.path() / "state").string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }

    /// Starts the editor on the files and waits for its window; the window id as xdotool
    /// takes it.
    std::optional<std::string> start(std::optional<Child>& editor,
                                     const std::vector<std::filesystem::path>& files)
    {
        std::vector<std::string> args{QUORV_PROGRAM};
        for (const std::filesystem::path& file : files)
            args.push_back(file.string());
        editor.emplace(args, environment());
        if (editor->pid() <= 0)
            return std::nullopt;
        const std::optional<unsigned long> window = probe->wait_for_client(editor->pid(), k_wait);
        if (!window)
            return std::nullopt;
        window_id = *window;
        const std::string id = std::to_string(*window);
        if (!xdotool({"windowactivate", "--sync", id}))
            return std::nullopt;
        return id;
    }

    std::optional<std::string> start(std::optional<Child>& editor,
                                     const std::filesystem::path& file)
    {
        return start(editor, std::vector<std::filesystem::path>{file});
    }

    /// A drag with the left button from one window point to another.
    bool drag(const std::string& id, int x0, int y0, int x1, int y1)
    {
        return xdotool({"mousemove", "--window", id, std::to_string(x0), std::to_string(y0),
                        "mousedown", "1", "mousemove", "--window", id, std::to_string(x0 + 6),
                        std::to_string(y0 + (y1 > y0 ? 6 : 0)), "mousemove", "--window", id,
                        std::to_string(x1), std::to_string(y1), "mouseup", "1"});
    }

    /// The remembered sidebar width once the state file holds `expected`.
    std::optional<float> stored_width(float expected)
    {
        const std::filesystem::path state = home.path() / "state/quorv";
        return quorv::testing::wait_in_folder<std::optional<float>>(
            state, k_wait,
            [&] { return config::state_read_or_default(state / "state.json").panel_width; },
            [&](const std::optional<float>& width) { return width == expected; });
    }

    quorv::testing::TempDir home;
    std::unique_ptr<PrivateDesktop> desktop;
    std::optional<std::string> outer_display;
    std::unique_ptr<testing::X11Probe> probe;
    unsigned long window_id = 0;
};

// The sidebar's strip at its right edge (300 px by default) follows a drag, and the width is
// stored for the next start, which shows the sidebar that wide: its strip is found there.
TEST_F(WindowPointer, SidebarWidthIsStored)
{
    const std::filesystem::path file = home.write("plain.txt", "text\n");
    std::optional<Child> editor;
    const std::optional<std::string> id = start(editor, file);
    ASSERT_TRUE(id) << "the window never showed";
    ASSERT_TRUE(drag(*id, 300, 300, 400, 300));
    EXPECT_EQ(stored_width(400), 400);
    probe->request_close(window_id);
    ASSERT_TRUE(editor->wait(k_wait));

    // The server may hand the new window the id the old one had, which the probe has seen
    // already: a fresh probe waits for it.
    probe = testing::X11Probe::open();
    ASSERT_TRUE(probe);
    std::optional<Child> again;
    const std::optional<std::string> second = start(again, file);
    ASSERT_TRUE(second) << "the window never showed after the restart";
    ASSERT_TRUE(drag(*second, 400, 300, 450, 300));
    EXPECT_EQ(stored_width(450), 450);
    probe->request_close(window_id);
    EXPECT_TRUE(again->wait(k_wait));
}

// Tabs act as a user expects: a click activates a tab, a middle click or the close button
// closes it when the button comes up over the same tab (a modified one asks first and is
// saved on Enter), and a press that moves off the tab before the release closes nothing.
TEST_F(WindowPointer, TabsActivateAndClose)
{
    // Three names of one width: the tabs stand in fixed slots after the 300-px sidebar.
    std::vector<std::filesystem::path> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        files.push_back(home.write(name, std::string(1, name[0]) + " text\n"));
    std::optional<Child> editor;
    const std::optional<std::string> id = start(editor, files);
    ASSERT_TRUE(id) << "the window never showed";
    const auto at = [&](int x) {
        return std::vector<std::string>{"mousemove", "--window", *id, std::to_string(x), "25"};
    };
    const auto then = [](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    constexpr int k_slot[] = {350, 440, 527};
    constexpr int k_close = 468;
    // A tab closes once its save has written it: the slot it leaves shows one colour only.
    const auto slot_empties = [&](int slot) {
        const auto empty = [&](const testing::WindowImage& image) {
            const std::uint32_t first = image.at(std::uint32_t(slot - 20), 18);
            for (std::uint32_t y = 18; y < 32; ++y) {
                for (std::uint32_t x = std::uint32_t(slot - 20); x < std::uint32_t(slot + 20);
                     ++x) {
                    if (image.at(x, y) != first)
                        return false;
                }
            }
            return true;
        };
        const std::optional<testing::WindowImage> image =
            probe->capture_until(window_id, empty, k_wait);
        return image && empty(*image);
    };

    // b is clicked, edited and closed with the middle button: the question's Enter saves it.
    ASSERT_TRUE(xdotool(then(at(k_slot[1]), {"click", "1", "type", "B"})));
    ASSERT_TRUE(xdotool(then(at(k_slot[1]), {"click", "2"})));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(slot_empties(k_slot[2])) << "b never closed";
    // c now stands in the second slot. Its close button pressed, then left for the first tab
    // before the release: nothing closes.
    ASSERT_TRUE(xdotool(
        then(then(at(k_close), {"mousedown", "1"}), then(at(k_slot[0]), {"mouseup", "1"}))));
    // c is clicked, edited and closed with its close button.
    ASSERT_TRUE(xdotool(then(at(k_slot[1]), {"click", "1", "type", "C"})));
    ASSERT_TRUE(xdotool(then(at(k_close), {"click", "1"})));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(slot_empties(k_slot[1])) << "c never closed";
    // Only a is left to type into.
    ASSERT_TRUE(xdotool({"type", "A"}));

    const std::filesystem::path backups = home.path() / "state/quorv/backups";
    const std::optional<std::string> kept =
        quorv::testing::wait_in_folder<std::optional<std::string>>(
            backups, k_wait, [&] { return kept_text(backups); },
            [](const std::optional<std::string>& text) { return text.has_value(); });
    EXPECT_EQ(kept, "Aa text\n");
    for (const auto& [file, saved] :
         {std::pair(files[1], "Bb text\n"), std::pair(files[2], "Cc text\n")}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(quorv::testing::wait_in_folder<std::string>(
                      home.path(), k_wait, [&] { return read_file(file); },
                      [&](const std::string& text) { return text == saved; }),
                  saved);
    }
}

// A drag on the free space of the window's own title band moves the window. The window
// manager takes the move over only after the press: the pointer keeps moving until the
// window follows, then goes to its end point.
TEST_F(WindowPointer, TitleBarDragMovesTheWindow)
{
    const std::filesystem::path file = home.write("plain.txt", "text\n");
    std::optional<Child> editor;
    const std::optional<std::string> id = start(editor, file);
    ASSERT_TRUE(id) << "the window never showed";
    const std::optional<std::pair<int, int>> before = probe->position(window_id);
    ASSERT_TRUE(before);
    const int x = before->first + 800;
    const int y = before->second + 20;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
    const auto deadline = std::chrono::steady_clock::now() + k_wait;
    bool followed = false;
    for (int step = 0; !followed && std::chrono::steady_clock::now() < deadline; ++step) {
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(x + 50 + step % 2), std::to_string(y + 40)}));
        followed = probe->position(window_id) != before;
    }
    ASSERT_TRUE(followed) << "the window never followed the pointer";
    ASSERT_TRUE(
        xdotool({"mousemove", std::to_string(x + 100), std::to_string(y + 80), "mouseup", "1"}));
    const std::pair<int, int> expected{before->first + 100, before->second + 80};
    std::optional<std::pair<int, int>> after = probe->position(window_id);
    while (after != expected && std::chrono::steady_clock::now() < deadline)
        after = probe->position(window_id);
    EXPECT_EQ(after, expected);
    probe->request_close(window_id);
    EXPECT_TRUE(editor->wait(k_wait));
}

TEST_F(WindowPointer, ClicksDragsAndScrollbar)
{
    const std::string long_a(120, 'a');
    std::string text = "one\n" + long_a + "\n" + std::string(120, 'b') + "\n";
    for (const char c : {'c', 'd', 'e'})
        text += std::string(60, c) + "\n";
    text += "two\nthree\nfour\nfive\n";
    for (int i = 11; i < 300; ++i)
        text += "row " + std::to_string(i) + "\n";
    const std::filesystem::path file = home.write("pointer.txt", text);
    std::optional<Child> editor;
    const std::optional<std::string> id = start(editor, file);
    ASSERT_TRUE(id) << "the window never showed";

    // A click at the far right of a line puts the caret at its end.
    ASSERT_TRUE(xdotool({"mousemove", "--window", *id, "1000", std::to_string(row_y(0)), "click",
                         "1", "type", "X"}));
    // Two clicks select the word under the pointer, three the whole line.
    ASSERT_TRUE(xdotool({"mousemove", "--window", *id, "700", std::to_string(row_y(1)), "click",
                         "--repeat", "2", "--delay", "60", "1", "type", "W"}));
    ASSERT_TRUE(xdotool({"mousemove", "--window", *id, "700", std::to_string(row_y(2)), "click",
                         "--repeat", "3", "--delay", "60", "1", "type", "T"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // Alt with a drag makes a column block over three lines; typing replaces it on each.
    ASSERT_TRUE(xdotool({"keydown", "alt"}));
    ASSERT_TRUE(drag(*id, 600, row_y(3), 660, row_y(5)));
    ASSERT_TRUE(xdotool({"keyup", "alt", "type", "C"}));
    // A drag from the end of one line to the end of another selects what lies between.
    ASSERT_TRUE(drag(*id, 1000, row_y(6), 1000, row_y(8)));
    ASSERT_TRUE(xdotool({"type", "D"}));

    const std::filesystem::path backups = home.path() / "state/quorv/backups";
    const std::optional<std::string> edited =
        quorv::testing::wait_in_folder<std::optional<std::string>>(
            backups, k_wait, [&] { return kept_text(backups); },
            [](const std::optional<std::string>& kept) {
                return kept && kept->find("twoD\nfive\n") != std::string::npos;
            });
    ASSERT_TRUE(edited);
    const std::vector<std::string> lines = split_lines(*edited);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "oneX");
    EXPECT_EQ(lines[1], "W");
    EXPECT_EQ(lines[2], "T");
    std::size_t column = std::string::npos;
    for (std::size_t i = 3; i < 6; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::size_t at = lines[i].find('C');
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(lines[i].size(), 60u);
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), 'C'), 1);
        if (column == std::string::npos)
            column = at;
        EXPECT_EQ(at, column);
    }
    EXPECT_EQ(lines[6], "twoD");
    EXPECT_EQ(lines[7], "five");

    // The thumb dragged to the bottom of its track scrolls the text to its end: a click on
    // the top row then lands far down.
    std::optional<int> width;
    std::optional<int> height;
    {
        // The window's size: the manager may have changed the asked-for one.
        const std::optional<testing::WindowImage> image = probe->capture_until(
            window_id, [](const testing::WindowImage&) { return true; }, k_wait);
        ASSERT_TRUE(image);
        width = int(image->width);
        height = int(image->height);
    }
    const int strip_x = *width - 6 - 6;
    ASSERT_TRUE(drag(*id, strip_x, k_text_top + 10, strip_x, *height - 20));
    ASSERT_TRUE(xdotool({"mousemove", "--window", *id, "1000", std::to_string(row_y(1)), "click",
                         "1", "type", "S"}));
    const std::optional<std::string> scrolled =
        quorv::testing::wait_in_folder<std::optional<std::string>>(
            backups, k_wait, [&] { return kept_text(backups); },
            [](const std::optional<std::string>& kept) {
                return kept && kept->find("S\n") != std::string::npos;
            });
    ASSERT_TRUE(scrolled);
    const std::size_t mark = scrolled->find("S\n");
    ASSERT_NE(mark, std::string::npos);
    const std::size_t start = scrolled->rfind('\n', mark) + 1;
    const std::string marked = scrolled->substr(start, mark - start);
    ASSERT_TRUE(marked.starts_with("row ")) << marked;
    EXPECT_GT(std::stoi(marked.substr(4)), 150) << marked;
}

// A line selected and dragged to the end of another line moves there; pressed again and
// dragged with Ctrl held before the release, it is copied back to the emptied first line.
TEST_F(WindowPointer, SelectedTextMovesAndCopiesByDrag)
{
    const std::string moved(100, 'a');
    const std::filesystem::path file =
        home.write("drag.txt", moved + "\n" + std::string(100, 'b') + "\nend\n");
    std::optional<Child> editor;
    const std::optional<std::string> id = start(editor, file);
    ASSERT_TRUE(id) << "the window never showed";
    ASSERT_TRUE(xdotool({"mousemove", "--window", *id, "1000", std::to_string(row_y(0)), "click",
                         "1", "key", "Home", "shift+End"}));
    ASSERT_TRUE(drag(*id, 600, row_y(0), 1000, row_y(2)));
    const auto move_to = [&](int x, int row) {
        return std::vector<std::string>{"mousemove", "--window", *id, std::to_string(x),
                                        std::to_string(row_y(row))};
    };
    const auto then = [](std::vector<std::string> first, std::vector<std::string> rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    ASSERT_TRUE(xdotool(then(move_to(600, 2), {"mousedown", "1"})));
    ASSERT_TRUE(xdotool(then(move_to(620, 1), {"keydown", "ctrl"})));
    ASSERT_TRUE(xdotool(then(move_to(600, 0), {"mouseup", "1", "keyup", "ctrl"})));

    const std::filesystem::path backups = home.path() / "state/quorv/backups";
    const std::string expected = moved + "\n" + std::string(100, 'b') + "\nend" + moved + "\n";
    const std::optional<std::string> edited =
        quorv::testing::wait_in_folder<std::optional<std::string>>(
            backups, k_wait, [&] { return kept_text(backups); },
            [&](const std::optional<std::string>& kept) { return kept == expected; });
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited, expected);
}

} // namespace
} // namespace quorv
