#include "quorv-app/workspace/portal_file_chooser.h"

#include "quorv-core/testing/temp_dir.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace quorv::app {
namespace {

/// A private session bus for the test, ended with the object.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& dir)
    {
        const std::string address = "unix:path=" + (dir / "bus").string();
        const std::string address_arg = "--address=" + address;
        // The daemon prints its address on descriptor 3 once it listens.
        int ready[2];
        // Returning here leaves the address empty, which the test takes as the sign to skip.
        if (pipe(ready) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        const char* argv[] = {"dbus-daemon",       "--session",         "--nofork", "--nopidfile",
                              address_arg.c_str(), "--print-address=3", nullptr};
        const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr,
                                         const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before the read. Otherwise a daemon that
        // exits without printing would leave the read waiting for an end of file that cannot come.
        close(ready[1]);
        char line[512];
        // Blocks until the daemon reports. The text itself is not used, as the address was chosen
        // above; its arrival shows that the daemon is listening.
        const ssize_t got = spawned == 0 ? read(ready[0], line, sizeof line) : -1;
        close(ready[0]);
        // After a failed spawn the pid has no dependable value, and 0 keeps the destructor from
        // signalling some other process.
        if (spawned != 0)
            m_pid = 0;
        if (got > 0)
            m_address = address;
    }
    ~PrivateBus()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child, so it does not stay behind as a zombie.
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = 0;
    std::string m_address;
};

/// Sets an environment variable for the scope.
class ScopedEnv {
public:
    // Keeps the name as a pointer, so it must outlive the object, as a string literal does. The
    // old value is copied, because setenv may replace the text getenv points to.
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again, not left as an empty string.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

/// What the stand-in portal answers and what it was asked.
struct PortalScript {
    std::uint32_t code = 0;
    std::vector<std::string> uris;
    std::string title;
    std::string folder;
};

// Handles OpenFile: records the request, replies with the request path and at once sends the
// Response signal from that path. The user data is the PortalScript given when the vtable was
// registered.
int open_file(sd_bus_message* m, void* user, sd_bus_error* /*error*/)
{
    auto& script = *static_cast<PortalScript*>(user);
    const char* parent = nullptr;
    const char* title = nullptr;
    if (sd_bus_message_read(m, "ss", &parent, &title) < 0)
        return -EINVAL;
    script.title = title;
    std::string token = "t";
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::string_view(key) == "handle_token") {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            token = value;
        } else if (std::string_view(key) == "current_folder") {
            sd_bus_message_enter_container(m, 'v', "ay");
            const void* data = nullptr;
            std::size_t size = 0;
            sd_bus_message_read_array(m, 'y', &data, &size);
            // Assigned with its length, so the trailing NUL byte is kept and the test can check
            // for it.
            script.folder.assign(static_cast<const char*>(data), size);
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    std::string sender = sd_bus_message_get_sender(m);
    // Builds the path the chooser predicts for itself: ":1.5" loses its colon and becomes "1_5".
    sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    sd_bus* bus = sd_bus_message_get_bus(m);
    const int r = sd_bus_reply_method_return(m, "o", path.c_str());
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(bus, &signal, path.c_str(), "org.freedesktop.portal.Request",
                              "Response");
    sd_bus_message_append(signal, "u", script.code);
    sd_bus_message_open_container(signal, 'a', "{sv}");
    sd_bus_message_open_container(signal, 'e', "sv");
    sd_bus_message_append(signal, "s", "uris");
    sd_bus_message_open_container(signal, 'v', "as");
    sd_bus_message_open_container(signal, 'a', "s");
    for (const std::string& uri : script.uris)
        sd_bus_message_append(signal, "s", uri.c_str());
    // Closed from the inside out: string array, variant, dictionary entry, dictionary.
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_message_close_container(signal);
    sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
    return r;
}

const sd_bus_vtable k_chooser_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", open_file, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

/// Serves the file chooser on the private bus from a thread of its own.
class FakePortal {
public:
    explicit FakePortal(PortalScript& script)
    {
        if (sd_bus_open_user(&m_bus) < 0)
            return;
        sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser", k_chooser_vtable, &script);
        // The object is registered before the name is claimed, so a caller who finds the name also
        // finds the file chooser. If the claim fails, no thread starts and serving() stays false.
        if (sd_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", 0) < 0)
            return;
        m_thread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                if (sd_bus_process(m_bus, nullptr) > 0)
                    continue;
                // Waits at most 20 ms at a time, so a stop request is noticed soon even on an idle
                // bus.
                sd_bus_wait(m_bus, 20'000);
            }
        });
    }
    ~FakePortal()
    {
        // Replacing the jthread asks it to stop and joins it. This has to come before the bus it
        // uses is released.
        m_thread = {};
        sd_bus_flush_close_unref(m_bus);
    }
    bool serving() const { return m_thread.joinable(); }

private:
    sd_bus* m_bus = nullptr;
    std::jthread m_thread;
};

TEST(PortalFileChooser, AsksThePortalAndReadsItsAnswer)
{
    quorv::testing::TempDir dir;
    // Destruction runs in reverse: the environment is restored first, then the daemon ends, then
    // its folder goes.
    PrivateBus bus(dir.path());
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon";
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    PortalFileRequest request;
    request.title = "Open";
    request.current_folder = "/srv/some folder";

    // Nobody serves the portal yet.
    EXPECT_EQ(portal_file_chooser(request).kind, PortalFileAnswer::Kind::Unavailable);

    PortalScript script;
    FakePortal portal(script);
    ASSERT_TRUE(portal.serving());
    // The escaped space is decoded, the https address has no local path and is dropped, and the
    // order of the others is kept.
    script.uris = {"file:///tmp/a%20b.txt", "https://example.invalid/x", "file:///tmp/c"};
    const PortalFileAnswer chosen = portal_file_chooser(request);
    EXPECT_EQ(chosen.kind, PortalFileAnswer::Kind::Chosen);
    EXPECT_EQ(chosen.paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"}));
    EXPECT_EQ(script.title, "Open");
    // The folder has 16 characters, and the NUL makes 17.
    EXPECT_EQ(script.folder, std::string("/srv/some folder\0", 17)) << "bytes ending in NUL";

    script.code = 1;
    EXPECT_EQ(portal_file_chooser(request).kind, PortalFileAnswer::Kind::Cancelled);
    script.code = 2;
    EXPECT_EQ(portal_file_chooser(request).kind, PortalFileAnswer::Kind::Failed);
}

TEST(PortalFileChooser, WithoutASessionBusTheChooserIsUnavailable)
{
    quorv::testing::TempDir dir;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "none").string());
    EXPECT_EQ(portal_file_chooser(PortalFileRequest{}).kind, PortalFileAnswer::Kind::Unavailable);
}

} // namespace
} // namespace quorv::app
