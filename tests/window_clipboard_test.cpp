// The clipboard against real X11 selection owners and readers: xclip on one side, and a small
// client of the test's own that owns a selection and answers (or never answers) requests the
// way the test chooses. First the clipboard service in this process, then the editor program
// pasting and copying with keys typed through the X server. Needs an X display and xclip
// (and xdotool for the editor).
#include "tests/x11_probe.h"

#include "quorv-app/clipboard/x11_clipboard.h"
#include "quorv-core/testing/temp_dir.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto k_wait = 30s;
constexpr xcb_atom_t atom_none = XCB_ATOM_NONE;
constexpr xcb_atom_t atom_atom = XCB_ATOM_ATOM;
constexpr xcb_atom_t atom_primary = XCB_ATOM_PRIMARY;

using testing::run_xdotool;
using testing::spawn_program;
using testing::wait_exit;

/// A started program that is killed when the test leaves, however it leaves.
struct Child {
    pid_t pid = -1;
    explicit Child(pid_t id)
        : pid(id)
    {
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid > 0 && kill(pid, SIGKILL) == 0)
            wait_exit(pid, k_wait);
    }
    /// The exit status, once the program ended within the time.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        std::optional<int> status = wait_exit(pid, timeout);
        if (status)
            pid = -1;
        return status;
    }
};

/// What a program printed on its standard output, once it ended within the deadline.
std::optional<std::string> program_output(const std::vector<std::string>& args)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> env_text = testing::child_environment({});
    std::vector<char*> env_list = testing::c_string_list(env_text);
    std::vector<std::string> arg_text = args;
    std::vector<char*> argv = testing::c_string_list(arg_text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env_list.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    const auto deadline = Clock::now() + k_wait;
    std::array<char, 65536> buffer{};
    while (started) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{pipe_fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0)
            break;
        const ssize_t got = read(pipe_fds[0], buffer.data(), buffer.size());
        if (got <= 0)
            break;
        out.append(buffer.data(), std::size_t(got));
    }
    close(pipe_fds[0]);
    if (!started)
        return std::nullopt;
    Child child(pid);
    const std::optional<int> status = child.wait(k_wait);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return out;
}

/// A selection owner of the test's own: it takes a selection and hands the test every
/// request for it, to be answered, answered late or never.
class TestOwner {
public:
    static std::unique_ptr<TestOwner> open()
    {
        auto owner = std::unique_ptr<TestOwner>(new TestOwner());
        if (xcb_connection_has_error(owner->m_connection) != 0)
            return nullptr;
        const xcb_screen_t* screen =
            xcb_setup_roots_iterator(xcb_get_setup(owner->m_connection)).data;
        owner->m_window = xcb_generate_id(owner->m_connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(owner->m_connection, XCB_COPY_FROM_PARENT, owner->m_window, screen->root,
                          0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        return owner;
    }
    ~TestOwner() { xcb_disconnect(m_connection); }
    TestOwner(const TestOwner&) = delete;
    TestOwner& operator=(const TestOwner&) = delete;

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection,
                xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply != nullptr ? reply->atom : atom_none;
    }

    /// Takes the selection with a time the server gave; true once the server confirmed it.
    bool take(xcb_atom_t selection)
    {
        const xcb_atom_t stamp = atom("TEST_STAMP");
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, stamp, XCB_ATOM_STRING, 8,
                            0, nullptr);
        std::optional<Event> event = next([&](const Event& e) {
            return e.type == XCB_PROPERTY_NOTIFY && e.property.atom == stamp;
        });
        if (!event)
            return false;
        xcb_set_selection_owner(m_connection, m_window, selection, event->property.time);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &std::free);
        return reply != nullptr && reply->owner == m_window;
    }

    /// The next request for a selection the test owns; none at the deadline.
    std::optional<xcb_selection_request_event_t> request(std::chrono::milliseconds timeout = k_wait)
    {
        std::optional<Event> event =
            next([](const Event& e) { return e.type == XCB_SELECTION_REQUEST; }, timeout);
        return event ? std::optional(event->request) : std::nullopt;
    }

    /// Waits until another client took the selection away.
    bool lost()
    {
        return next([](const Event& e) { return e.type == XCB_SELECTION_CLEAR; }).has_value();
    }

    /// Answers a request with data of the given type (8-bit, or 32-bit atoms).
    void answer(const xcb_selection_request_event_t& request, xcb_atom_t type,
                const std::string& bytes, std::uint8_t format = 8)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor,
                            request.property, type, format,
                            std::uint32_t(bytes.size() / (format / 8)), bytes.data());
        notify(request, request.property);
    }

    void refuse(const xcb_selection_request_event_t& request) { notify(request, atom_none); }

private:
    struct Event {
        std::uint8_t type = 0;
        xcb_selection_request_event_t request{};
        xcb_property_notify_event_t property{};
    };

    TestOwner()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &event, sizeof(event));
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes.data());
        xcb_flush(m_connection);
    }

    /// The first event (kept ones first) that `wanted` accepts; others are kept for later.
    template <typename Fn>
    std::optional<Event> next(Fn wanted, std::chrono::milliseconds timeout = k_wait)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto found = std::find_if(m_kept.begin(), m_kept.end(), wanted);
            if (found != m_kept.end()) {
                Event event = *found;
                m_kept.erase(found);
                return event;
            }
            xcb_flush(m_connection);
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> raw(
                xcb_poll_for_event(m_connection), &std::free);
            if (raw == nullptr) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                pollfd wait{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0)
                    return std::nullopt;
                continue;
            }
            Event event;
            event.type = raw->response_type & 0x7F;
            if (event.type == XCB_SELECTION_REQUEST)
                std::memcpy(&event.request, raw.get(), sizeof(event.request));
            else if (event.type == XCB_PROPERTY_NOTIFY)
                std::memcpy(&event.property, raw.get(), sizeof(event.property));
            else if (event.type != XCB_SELECTION_CLEAR)
                continue;
            m_kept.push_back(event);
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    std::deque<Event> m_kept;
};

/// One read through the service, waited for.
app::ClipboardReadResult read_now(app::ClipboardService& service, app::ClipboardRequest request)
{
    auto promise = std::make_shared<std::promise<app::ClipboardReadResult>>();
    std::future<app::ClipboardReadResult> answer = promise->get_future();
    service.read(request, [promise](app::ClipboardReadResult result) {
        promise->set_value(std::move(result));
    });
    if (answer.wait_for(k_wait) != std::future_status::ready)
        return app::ClipboardReadResult{
            app::ClipboardReadStatus::Unavailable, request.kind, {}, {}};
    return answer.get();
}

class WindowClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        if (!program_output({"xclip", "-version"}))
            GTEST_SKIP() << "no xclip";
        owner = TestOwner::open();
        ASSERT_NE(owner, nullptr);
        clipboard = owner->atom("CLIPBOARD");
    }

    /// Starts xclip serving the bytes on the selection as `target`, and waits until it owns
    /// it (the test's owner loses it to xclip).
    std::unique_ptr<Child> serve_with_xclip(xcb_atom_t selection, const std::string& target,
                                            const std::string& bytes)
    {
        const std::filesystem::path input = dir.write("xclip-input", bytes);
        if (!owner->take(selection))
            return nullptr;
        auto child = std::make_unique<Child>(spawn_program(
            {"xclip", "-quiet", "-selection", selection == atom_primary ? "primary" : "clipboard",
             "-target", target, input.string()}));
        if (child->pid <= 0 || !owner->lost())
            return nullptr;
        return child;
    }

    testing::TempDir dir;
    std::unique_ptr<TestOwner> owner;
    xcb_atom_t clipboard = atom_none;
};

struct ServedCase {
    const char* name;
    bool primary;
    const char* target;
    std::string bytes;
    app::ClipboardKind kind;
    app::ClipboardReadStatus status;
    std::string expected;
};

TEST_F(WindowClipboard, ReadsWhatOtherProgramsServeAsUtf8)
{
    using K = app::ClipboardKind;
    using S = app::ClipboardReadStatus;
    const std::vector<ServedCase> cases{
        {"Latin-1 STRING", false, "STRING", "caf\xE9", K::Text, S::Ok, "caf\xC3\xA9"},
        {"UTF-8", false, "UTF8_STRING", "\xE4\xB8\xAD\xE6\x96\x87", K::Text, S::Ok,
         "\xE4\xB8\xAD\xE6\x96\x87"},
        {"primary selection", true, "UTF8_STRING", "sel", K::Text, S::Ok, "sel"},
        {"plain text MIME", false, "text/plain;charset=utf-8", "mime", K::Text, S::Ok, "mime"},
        {"invalid UTF-8", false, "UTF8_STRING", "caf\xE9", K::Text, S::Invalid, ""},
        {"HTML", false, "text/html", "<b>x</b>", K::Html, S::Ok, "<b>x</b>"},
        {"file list", false, "text/uri-list", "file:///tmp/a\r\n", K::UriList, S::Ok,
         "file:///tmp/a\r\n"},
        {"PNG", false, "image/png", std::string("\x89PNG\r\n\x1A\n\0", 9), K::Png, S::Ok,
         std::string("\x89PNG\r\n\x1A\n\0", 9)},
        {"no such kind", false, "STRING", "text", K::Png, S::Empty, ""},
    };
    Result<std::shared_ptr<app::ClipboardService>> service =
        app::x11_clipboard_open(app::X11ClipboardOptions{});
    ASSERT_TRUE(service.ok());
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_atom_t selection = c.primary ? atom_primary : clipboard;
        std::unique_ptr<Child> xclip = serve_with_xclip(selection, c.target, c.bytes);
        ASSERT_NE(xclip, nullptr);
        const app::ClipboardReadResult result =
            read_now(*service.value(), {c.primary ? app::ClipboardSelection::Primary
                                                  : app::ClipboardSelection::Clipboard,
                                        c.kind});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.bytes, c.expected);
    }
}

TEST_F(WindowClipboard, LargeContentArrivesInPiecesUpToTheCap)
{
    // xclip hands over anything larger than one request of the server in pieces.
    std::string big(3 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4093)
        big[i] = char('a' + i % 26);
    std::unique_ptr<Child> xclip = serve_with_xclip(clipboard, "UTF8_STRING", big);
    ASSERT_NE(xclip, nullptr);
    Result<std::shared_ptr<app::ClipboardService>> service =
        app::x11_clipboard_open(app::X11ClipboardOptions{});
    ASSERT_TRUE(service.ok());
    app::ClipboardReadResult result = read_now(*service.value(), {});
    EXPECT_EQ(result.status, app::ClipboardReadStatus::Ok);
    EXPECT_TRUE(result.bytes == big) << result.bytes.size() << " bytes";

    // Above the cap: announced for pieces, and in one answer. xclip serves one transfer at a
    // time, and a read that gives up leaves it waiting: each read gets an xclip of its own.
    const std::vector<std::pair<std::string, std::uint64_t>> capped{{big, 1 << 20},
                                                                    {std::string(4096, 'y'), 1024}};
    for (const auto& [content, cap] : capped) {
        SCOPED_TRACE(cap);
        xclip = serve_with_xclip(clipboard, "UTF8_STRING", content);
        ASSERT_NE(xclip, nullptr);
        app::X11ClipboardOptions options;
        options.limits.cap = cap;
        Result<std::shared_ptr<app::ClipboardService>> limited = app::x11_clipboard_open(options);
        ASSERT_TRUE(limited.ok());
        EXPECT_EQ(read_now(*limited.value(), {}).status, app::ClipboardReadStatus::TooLarge);
    }
}

TEST_F(WindowClipboard, SilentOwnerTimesOutAndTheNextReadStillWorks)
{
    app::X11ClipboardOptions options;
    options.limits.timeout = 200ms;
    Result<std::shared_ptr<app::ClipboardService>> service = app::x11_clipboard_open(options);
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(owner->take(clipboard));
    auto first = std::make_shared<std::promise<app::ClipboardReadResult>>();
    std::future<app::ClipboardReadResult> first_answer = first->get_future();
    service.value()->read({}, [first](app::ClipboardReadResult r) { first->set_value(r); });
    const std::optional<xcb_selection_request_event_t> stuck = owner->request();
    ASSERT_TRUE(stuck);
    ASSERT_EQ(first_answer.wait_for(k_wait), std::future_status::ready);
    EXPECT_EQ(first_answer.get().status, app::ClipboardReadStatus::TimedOut);

    // The next read asks again; the late answer to the first one is not taken for it.
    auto second = std::make_shared<std::promise<app::ClipboardReadResult>>();
    std::future<app::ClipboardReadResult> second_answer = second->get_future();
    service.value()->read({}, [second](app::ClipboardReadResult r) { second->set_value(r); });
    const std::optional<xcb_selection_request_event_t> targets = owner->request();
    ASSERT_TRUE(targets);
    owner->answer(*stuck, owner->atom("UTF8_STRING"), "late");
    const std::array<xcb_atom_t, 2> offered{owner->atom("TARGETS"), owner->atom("UTF8_STRING")};
    owner->answer(*targets, atom_atom,
                  std::string(reinterpret_cast<const char*>(offered.data()), sizeof(offered)), 32);
    const std::optional<xcb_selection_request_event_t> text = owner->request();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->target, owner->atom("UTF8_STRING"));
    owner->answer(*text, owner->atom("UTF8_STRING"), "fresh");
    ASSERT_EQ(second_answer.wait_for(k_wait), std::future_status::ready);
    const app::ClipboardReadResult result = second_answer.get();
    EXPECT_EQ(result.status, app::ClipboardReadStatus::Ok);
    EXPECT_EQ(result.bytes, "fresh");
}

TEST_F(WindowClipboard, WrittenTextIsServedUntilAnotherProgramTakesIt)
{
    app::X11ClipboardOptions options;
    options.chunk = 64 << 10;
    Result<std::shared_ptr<app::ClipboardService>> service = app::x11_clipboard_open(options);
    ASSERT_TRUE(service.ok());
    app::ClipboardService& clip = *service.value();

    std::string big(300 << 10, 'z');
    for (std::size_t i = 0; i < big.size(); i += 997)
        big[i] = '\n';
    // Each text as UTF-8 and as Latin-1 (STRING); the large one goes in pieces.
    const std::vector<std::pair<std::string, std::string>> texts{{"caf\xC3\xA9", "caf\xE9"},
                                                                 {big, big}};
    for (const auto& [text, latin1] : texts) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(owner->take(clipboard));
        ASSERT_TRUE(clip.write_text(app::ClipboardSelection::Clipboard, text));
        ASSERT_TRUE(owner->lost());
        EXPECT_TRUE(clip.holds_text(app::ClipboardSelection::Clipboard, text));
        std::optional<std::string> out = program_output({"xclip", "-o", "-sel", "clip"});
        ASSERT_TRUE(out);
        EXPECT_TRUE(*out == text) << out->size() << " bytes";
        out = program_output({"xclip", "-o", "-sel", "clip", "-t", "STRING"});
        ASSERT_TRUE(out);
        EXPECT_TRUE(*out == latin1) << out->size() << " bytes";
    }

    // Another program's copy ends the service's claim, and reads ask that program.
    ASSERT_TRUE(owner->take(clipboard));
    const std::optional<xcb_selection_request_event_t> asked = [&] {
        auto reply = std::make_shared<std::promise<app::ClipboardReadResult>>();
        clip.read({}, [reply](app::ClipboardReadResult r) { reply->set_value(r); });
        return owner->request();
    }();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(clip.holds_text(app::ClipboardSelection::Clipboard, big));
}

TEST_F(WindowClipboard, EditorPastesAndCopiesWithoutWaitingForOwners)
{
    if (!run_xdotool({"version"}))
        GTEST_SKIP() << "no xdotool";
    std::unique_ptr<testing::X11Probe> probe = testing::X11Probe::open();
    if (probe == nullptr)
        GTEST_SKIP() << "no X display with the damage extension";
    std::filesystem::create_directory(dir.path() / "run");
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
    dir.write("config/quorv/config.json", R"({"keyboard": {"keymap": "vscode"}})");
    const std::filesystem::path file = dir.write("notes.txt", "");
    Child editor(spawn_program({QUORV_PROGRAM, file.string()},
                               {{"HOME", dir.path().string()},
                                {"XDG_STATE_HOME", (dir.path() / "state").string()},
                                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                {"XDG_DATA_HOME", (dir.path() / "data").string()},
                                {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}}));
    ASSERT_GT(editor.pid, 0);
    const std::optional<unsigned long> window = probe->wait_for_map(editor.pid, k_wait);
    ASSERT_TRUE(window) << "the window never showed";
    ASSERT_TRUE(run_xdotool({"windowfocus", "--sync", std::to_string(*window)}));
    auto keys = [](std::vector<std::string> names) {
        names.insert(names.begin(), {"key", "--delay", "20"});
        return run_xdotool(names);
    };

    // The editor's whole text, as its own copy hands it to xclip: the test's owner takes the
    // clipboard, and loses it to the editor's copy. A paste lands as an event of its own, so
    // the copy is repeated until the text is `expected` or the time is up.
    auto text_becomes = [&](const std::string& expected) {
        std::optional<std::string> text;
        const auto deadline = Clock::now() + k_wait;
        while (text != expected && Clock::now() < deadline) {
            if (!owner->take(clipboard) || !keys({"ctrl+a", "ctrl+c", "ctrl+End"}) ||
                !owner->lost())
                return std::optional<std::string>();
            text = program_output({"xclip", "-o", "-sel", "clip"});
        }
        return text;
    };

    // Latin-1 text of a program that offers only STRING.
    std::unique_ptr<Child> xclip = serve_with_xclip(clipboard, "STRING", "caf\xE9");
    ASSERT_NE(xclip, nullptr);
    ASSERT_TRUE(keys({"ctrl+v"}));
    EXPECT_EQ(text_becomes("caf\xC3\xA9"), "caf\xC3\xA9");

    // An owner that never answers: typing and copying go on while the paste waits.
    ASSERT_TRUE(owner->take(clipboard));
    ASSERT_TRUE(keys({"ctrl+v"}));
    const std::optional<xcb_selection_request_event_t> stuck = owner->request();
    ASSERT_TRUE(stuck);
    const auto asked = Clock::now();
    ASSERT_TRUE(run_xdotool({"type", "!"}));
    EXPECT_EQ(text_becomes("caf\xC3\xA9!"), "caf\xC3\xA9!");

    // The next paste is asked for once the silent one gave up; the late answer to the silent
    // one is not pasted, the answer to the new one is, once.
    ASSERT_TRUE(owner->take(clipboard));
    ASSERT_TRUE(keys({"ctrl+v"}));
    const std::optional<xcb_selection_request_event_t> targets = owner->request();
    ASSERT_TRUE(targets);
    EXPECT_GE(Clock::now() - asked, 1500ms) << "the silent owner was given its two seconds";
    owner->answer(*stuck, owner->atom("UTF8_STRING"), "LATE");
    const std::array<xcb_atom_t, 2> offered{owner->atom("TARGETS"), owner->atom("UTF8_STRING")};
    owner->answer(*targets, atom_atom,
                  std::string(reinterpret_cast<const char*>(offered.data()), sizeof(offered)), 32);
    const std::optional<xcb_selection_request_event_t> text = owner->request();
    ASSERT_TRUE(text);
    owner->answer(*text, owner->atom("UTF8_STRING"), "Y");
    EXPECT_EQ(text_becomes("caf\xC3\xA9!Y"), "caf\xC3\xA9!Y");
}

} // namespace
} // namespace quorv
