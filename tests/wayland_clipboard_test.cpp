// The Wayland clipboard against other clients of a compositor nested in the X display: each
// client of the test has a window (the compositor gives the selection only to the client with
// the keyboard focus) and some run the clipboard service on their connection, the way the
// editor runs it on SDL's. Drags are made with the X display's pointer (xdotool). Needs an X
// display and weston; skipped without them.
#include "quorv-app/clipboard/wayland_clipboard.h"

#include "tests/x11_probe.h"

#include "quorv-backend/unique_fd.h"
#include "quorv-core/testing/temp_dir.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using app::ClipboardKind;
using app::ClipboardReadResult;
using app::ClipboardReadStatus;
using app::ClipboardSelection;

constexpr auto k_wait = 20s;
/// The window the service clients' windows take drops for.
constexpr std::uint32_t k_drop_window = 7;

/// Waits until `name` exists in `dir`, on inotify events; false at the deadline.
bool wait_for_file(const std::filesystem::path& dir, const std::string& name,
                   std::chrono::milliseconds timeout)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    const Clock::time_point deadline = Clock::now() + timeout;
    bool found = std::filesystem::exists(dir / name);
    while (!found && Clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&fd, 1, int(std::max<std::int64_t>(left.count(), 0))) <= 0)
            break;
        std::array<char, 4096> events{};
        while (read(watch, events.data(), events.size()) > 0) {
        }
        found = std::filesystem::exists(dir / name);
    }
    close(watch);
    return found;
}

/// A compositor of the test's own, in a window of the X display, with a runtime folder of its
/// own; stopped when the test ends.
class Compositor {
public:
    static std::unique_ptr<Compositor> start()
    {
        auto compositor = std::make_unique<Compositor>();
        std::filesystem::permissions(compositor->m_runtime.path(),
                                     std::filesystem::perms::owner_all);
        compositor->m_pid = testing::spawn_program(
            {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600",
             "--idle-time=0", "--socket=quorv-test"},
            {{"XDG_RUNTIME_DIR", compositor->m_runtime.path().string()}});
        if (compositor->m_pid <= 0 ||
            !wait_for_file(compositor->m_runtime.path(), "quorv-test", k_wait))
            return nullptr;
        return compositor;
    }
    ~Compositor()
    {
        if (m_pid > 0 && kill(m_pid, SIGTERM) == 0 && !testing::wait_exit(m_pid, k_wait)) {
            kill(m_pid, SIGKILL);
            testing::wait_exit(m_pid, k_wait);
        }
    }
    std::string socket() const { return (m_runtime.path() / "quorv-test").string(); }

private:
    testing::TempDir m_runtime;
    pid_t m_pid = -1;
};

/// One reply of the clipboard service, handed over from its thread; the descriptor becomes
/// readable when it arrived. The state outlives the test's wait, in case the reply is late.
class Answer {
public:
    Answer()
        : m_state(std::make_shared<State>())
    {
    }

    app::ClipboardReply reply()
    {
        return [state = m_state](ClipboardReadResult result) {
            std::lock_guard guard(state->lock);
            state->result = std::move(result);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(state->fd, &one, sizeof(one));
        };
    }
    bool ready() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->result.has_value();
    }
    ClipboardReadResult take()
    {
        std::lock_guard guard(m_state->lock);
        return m_state->result.value_or(
            ClipboardReadResult{ClipboardReadStatus::Unavailable, ClipboardKind::Text, {}, {}});
    }
    int fd() const { return m_state->fd; }

private:
    struct State {
        State()
            : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        {
        }
        ~State() { close(fd); }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        std::mutex lock;
        std::optional<ClipboardReadResult> result;
        int fd = -1;
    };
    std::shared_ptr<State> m_state;
};

/// A client of the compositor with windows, a keyboard and (for owners the test writes
/// itself) a data device. Its events are dispatched on the test's thread, as SDL dispatches
/// the editor's; a clipboard service may share the connection from its own thread.
class Client {
public:
    /// With `Device::Own`, the client gets a data device for owners the test writes itself.
    /// A client that runs the service has none: the compositor (weston) serves only the offer
    /// it made last for a source, which goes to the client's oldest data device, so a second
    /// device of the test's own would make the service's offers useless.
    enum class Device : std::uint8_t {
        None,
        Own,
    };
    static std::unique_ptr<Client> connect(const std::string& socket, Device device)
    {
        auto client = std::make_unique<Client>();
        client->m_display = wl_display_connect(socket.c_str());
        if (client->m_display == nullptr)
            return nullptr;
        wl_registry* registry = wl_display_get_registry(client->m_display);
        wl_registry_add_listener(registry, &registry_listener, client.get());
        wl_display_roundtrip(client->m_display);
        wl_registry_destroy(registry);
        if (client->m_compositor == nullptr || client->m_shm == nullptr ||
            client->m_wm_base == nullptr || client->m_seat == nullptr)
            return nullptr;
        xdg_wm_base_add_listener(client->m_wm_base, &wm_base_listener, nullptr);
        wl_seat_add_listener(client->m_seat, &seat_listener, client.get());
        wl_display_roundtrip(client->m_display);
        if (client->m_manager != nullptr && device == Device::Own) {
            client->m_device =
                wl_data_device_manager_get_data_device(client->m_manager, client->m_seat);
            wl_data_device_add_listener(client->m_device, &device_listener, client.get());
        }
        return client;
    }

    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client()
    {
        if (m_display == nullptr)
            return;
        for (Window& window : m_windows) {
            xdg_toplevel_destroy(window.toplevel);
            xdg_surface_destroy(window.xdg);
            wl_surface_destroy(window.surface);
            wl_buffer_destroy(window.buffer);
        }
        for (wl_data_offer* offer : m_offers)
            wl_data_offer_destroy(offer);
        if (m_source != nullptr)
            wl_data_source_destroy(m_source);
        if (m_device != nullptr)
            wl_data_device_destroy(m_device);
        if (m_keyboard != nullptr)
            wl_keyboard_destroy(m_keyboard);
        if (m_pointer != nullptr)
            wl_pointer_destroy(m_pointer);
        wl_seat_destroy(m_seat);
        if (m_manager != nullptr)
            wl_data_device_manager_destroy(m_manager);
        xdg_wm_base_destroy(m_wm_base);
        wl_shm_destroy(m_shm);
        wl_compositor_destroy(m_compositor);
        wl_display_disconnect(m_display);
    }

    wl_display* display() const { return m_display; }

    /// How much of the screen a window takes.
    enum class Size : std::uint8_t {
        Small,
        /// The whole output, on top of every window that is not.
        FullScreen,
    };

    /// Maps a new window, which the compositor activates, and waits for the keyboard focus.
    /// `made` learns of the surface before the compositor does.
    bool map_window(Size size = Size::Small, const std::function<void(wl_surface*)>& made = {})
    {
        Window window;
        window.surface = wl_compositor_create_surface(m_compositor);
        if (made)
            made(window.surface);
        window.xdg = xdg_wm_base_get_xdg_surface(m_wm_base, window.surface);
        xdg_surface_add_listener(window.xdg, &surface_listener, this);
        window.toplevel = xdg_surface_get_toplevel(window.xdg);
        xdg_toplevel_add_listener(window.toplevel, &toplevel_listener, this);
        if (size == Size::FullScreen)
            xdg_toplevel_set_fullscreen(window.toplevel, nullptr);
        m_windows.push_back(window);
        wl_surface_commit(window.surface);
        m_configured = false;
        m_configured_width = 0;
        m_configured_height = 0;
        if (!pump_until([&] { return m_configured; }, -1))
            return false;
        const int width = m_configured_width > 0 ? m_configured_width : 64;
        const int height = m_configured_height > 0 ? m_configured_height : 64;
        const int memory = memfd_create("quorv-test-buffer", MFD_CLOEXEC);
        if (memory < 0 || ftruncate(memory, width * height * 4) != 0)
            return false;
        wl_shm_pool* pool = wl_shm_create_pool(m_shm, memory, width * height * 4);
        m_windows.back().buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(memory);
        wl_surface_attach(window.surface, m_windows.back().buffer, 0, 0);
        wl_surface_commit(window.surface);
        return pump_until([&] { return m_focus == window.surface; }, -1);
    }

    /// The surface of the window mapped last.
    wl_surface* surface() const { return m_windows.back().surface; }

    /// Starts a drag of `content` as `type` at the next button press on a window of this
    /// client; what the source hears lands in `drag`.
    void drag_on_press(std::string type, std::string content)
    {
        m_drag_list = std::move(content);
        m_on_press = [this, type = std::move(type)](std::uint32_t serial) {
            m_source = wl_data_device_manager_create_data_source(m_manager);
            wl_data_source_add_listener(m_source, &source_listener, this);
            wl_data_source_offer(m_source, type.c_str());
            wl_data_source_set_actions(m_source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
            m_on_send = [this](const std::string&, int fd) {
                backend::UniqueFd pipe(fd);
                [[maybe_unused]] const ssize_t n =
                    write(fd, m_drag_list.data(), m_drag_list.size());
            };
            wl_data_device_start_drag(m_device, m_source, surface(), nullptr, serial);
            drag.started = true;
            drag.x = pointer_x;
            drag.y = pointer_y;
        };
    }

    /// The pointer is over one of this client's windows, at (`pointer_x`, `pointer_y`).
    bool pointer_in = false;
    double pointer_x = 0;
    double pointer_y = 0;

    /// What the source of a drag has been told.
    struct DragState {
        bool started = false;
        /// Where the press that started it was.
        double x = 0;
        double y = 0;
        /// The type the target accepted last ("" for none), and how often it was told.
        std::string target;
        int targets = 0;
        std::uint32_t action = 0;
        bool dropped = false;
        bool finished = false;
        bool cancelled = false;
    };
    DragState drag;

    /// Takes the clipboard with a source of the test's own that offers `types`; `on_send`
    /// answers (or does not answer) each request.
    void offer(const std::vector<std::string>& types,
               std::function<void(const std::string& type, int fd)> on_send)
    {
        m_on_send = std::move(on_send);
        m_source = wl_data_device_manager_create_data_source(m_manager);
        wl_data_source_add_listener(m_source, &source_listener, this);
        for (const std::string& type : types)
            wl_data_source_offer(m_source, type.c_str());
        wl_data_device_set_selection(m_device, m_source, m_serial);
        wl_display_roundtrip(m_display);
    }

    /// Dispatches this connection's events until `done` holds (checked after every batch and
    /// whenever `extra_fd` becomes readable); false at the deadline.
    bool pump_until(const std::function<bool()>& done, int extra_fd)
    {
        const Clock::time_point deadline = Clock::now() + k_wait;
        while (!done()) {
            while (wl_display_prepare_read(m_display) != 0)
                wl_display_dispatch_pending(m_display);
            wl_display_flush(m_display);
            std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(m_display), POLLIN, 0},
                                      pollfd{extra_fd, POLLIN, 0}};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int ready =
                poll(fds.data(), fds.size(), int(std::max<std::int64_t>(left.count(), 0)));
            if (ready > 0 && (fds[0].revents & POLLIN) != 0)
                wl_display_read_events(m_display);
            else
                wl_display_cancel_read(m_display);
            wl_display_dispatch_pending(m_display);
            if (ready <= 0 && Clock::now() >= deadline)
                return done();
        }
        return true;
    }

    /// Waits for the service's answer while this connection's events are served.
    ClipboardReadResult wait(Answer& answer)
    {
        pump_until([&] { return answer.ready(); }, answer.fd());
        return answer.take();
    }

    /// Every request the compositor sent before now has been read.
    void round_trip() { wl_display_roundtrip(m_display); }

    std::vector<std::string> sent_types;

private:
    struct Window {
        wl_surface* surface = nullptr;
        xdg_surface* xdg = nullptr;
        xdg_toplevel* toplevel = nullptr;
        wl_buffer* buffer = nullptr;
    };

    static Client& of(void* data) { return *static_cast<Client*>(data); }

    static const wl_registry_listener registry_listener;
    static const xdg_wm_base_listener wm_base_listener;
    static const xdg_surface_listener surface_listener;
    static const xdg_toplevel_listener toplevel_listener;
    static const wl_keyboard_listener keyboard_listener;
    static const wl_pointer_listener pointer_listener;
    static const wl_seat_listener seat_listener;
    static const wl_data_device_listener device_listener;
    static const wl_data_source_listener source_listener;

    wl_display* m_display = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    xdg_wm_base* m_wm_base = nullptr;
    wl_seat* m_seat = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    wl_pointer* m_pointer = nullptr;
    std::function<void(std::uint32_t serial)> m_on_press;
    std::string m_drag_list;
    int m_configured_width = 0;
    int m_configured_height = 0;
    wl_data_device_manager* m_manager = nullptr;
    wl_data_device* m_device = nullptr;
    wl_data_source* m_source = nullptr;
    std::vector<wl_data_offer*> m_offers;
    std::vector<Window> m_windows;
    std::function<void(const std::string&, int)> m_on_send;
    bool m_configured = false;
    wl_surface* m_focus = nullptr;
    std::uint32_t m_serial = 0;
};

const wl_registry_listener Client::registry_listener{
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            Client& client = of(data);
            const std::string_view kind = interface;
            if (kind == wl_compositor_interface.name)
                client.m_compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (kind == wl_shm_interface.name)
                client.m_shm =
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (kind == xdg_wm_base_interface.name)
                client.m_wm_base = static_cast<xdg_wm_base*>(
                    wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            else if (kind == wl_seat_interface.name && client.m_seat == nullptr)
                client.m_seat = static_cast<wl_seat*>(wl_registry_bind(
                    registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 4)));
            else if (kind == wl_data_device_manager_interface.name)
                client.m_manager = static_cast<wl_data_device_manager*>(
                    wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const xdg_wm_base_listener Client::wm_base_listener{
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener Client::surface_listener{
    .configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            xdg_surface_ack_configure(surface, serial);
            of(data).m_configured = true;
        },
};

const xdg_toplevel_listener Client::toplevel_listener{
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            of(data).m_configured_width = width;
            of(data).m_configured_height = height;
        },
    .close = [](void*, xdg_toplevel*) {},
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const wl_keyboard_listener Client::keyboard_listener{
    .keymap = [](void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*) {
            of(data).m_serial = serial;
            of(data).m_focus = surface;
        },
    .leave = [](void* data, wl_keyboard*, std::uint32_t,
                wl_surface*) { of(data).m_focus = nullptr; },
    .key = [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t,
              std::uint32_t) { of(data).m_serial = serial; },
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_pointer_listener Client::pointer_listener{
    .enter =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
            of(data).pointer_in = true;
            of(data).pointer_x = wl_fixed_to_double(x);
            of(data).pointer_y = wl_fixed_to_double(y);
        },
    .leave = [](void* data, wl_pointer*, std::uint32_t,
                wl_surface*) { of(data).pointer_in = false; },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            of(data).pointer_x = wl_fixed_to_double(x);
            of(data).pointer_y = wl_fixed_to_double(y);
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t,
           std::uint32_t state) {
            if (state == WL_POINTER_BUTTON_STATE_PRESSED && of(data).m_on_press)
                std::exchange(of(data).m_on_press, nullptr)(serial);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_seat_listener Client::seat_listener{
    .capabilities =
        [](void* data, wl_seat* seat, std::uint32_t capabilities) {
            Client& client = of(data);
            if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && client.m_keyboard == nullptr) {
                client.m_keyboard = wl_seat_get_keyboard(seat);
                wl_keyboard_add_listener(client.m_keyboard, &keyboard_listener, data);
            }
            if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && client.m_pointer == nullptr) {
                client.m_pointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(client.m_pointer, &pointer_listener, data);
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_data_device_listener Client::device_listener{
    .data_offer = [](void* data, wl_data_device*,
                     wl_data_offer* offer) { of(data).m_offers.push_back(offer); },
    .enter = [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                wl_data_offer*) {},
    .leave = [](void*, wl_data_device*) {},
    .motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .drop = [](void*, wl_data_device*) {},
    .selection = [](void*, wl_data_device*, wl_data_offer*) {},
};

const wl_data_source_listener Client::source_listener{
    .target =
        [](void* data, wl_data_source*, const char* type) {
            of(data).drag.target = type != nullptr ? type : "";
            ++of(data).drag.targets;
        },
    .send =
        [](void* data, wl_data_source*, const char* type, int fd) {
            of(data).sent_types.emplace_back(type);
            of(data).m_on_send(type, fd);
        },
    .cancelled = [](void* data, wl_data_source*) { of(data).drag.cancelled = true; },
    .dnd_drop_performed = [](void* data, wl_data_source*) { of(data).drag.dropped = true; },
    .dnd_finished = [](void* data, wl_data_source*) { of(data).drag.finished = true; },
    .action = [](void* data, wl_data_source*,
                 std::uint32_t action) { of(data).drag.action = action; },
};

/// The drops the service delivered, handed over from its thread.
class DropBox {
public:
    DropBox()
        : m_state(std::make_shared<State>())
    {
    }

    std::function<void(app::WaylandDrop)> sink()
    {
        return [state = m_state](app::WaylandDrop drop) {
            std::lock_guard guard(state->lock);
            state->drops.push_back(std::move(drop));
        };
    }
    std::vector<app::WaylandDrop> drops() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->drops;
    }

private:
    struct State {
        std::mutex lock;
        std::vector<app::WaylandDrop> drops;
    };
    std::shared_ptr<State> m_state;
};

/// Moves the X pointer to (`x`, `y`) in the compositor's window, and presses or releases the
/// first button there when `button` says so.
bool pointer_in_compositor(int x, int y, const char* button = nullptr)
{
    std::vector<std::string> args{"search",
                                  "--sync",
                                  "--onlyvisible",
                                  "--class",
                                  "^Weston Compositor$",
                                  "mousemove",
                                  "--window",
                                  "%1",
                                  std::to_string(x),
                                  std::to_string(y)};
    if (button != nullptr) {
        args.emplace_back(button);
        args.emplace_back("1");
    }
    return testing::run_xdotool(args);
}

/// A client with the clipboard service on its connection.
struct ServiceClient {
    std::unique_ptr<Client> client;
    std::shared_ptr<app::WaylandClipboard> service;

    ClipboardReadResult read(ClipboardKind kind = ClipboardKind::Text)
    {
        Answer answer;
        service->read({ClipboardSelection::Clipboard, kind}, answer.reply());
        return client->wait(answer);
    }
};

class WaylandClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        if (std::system("command -v weston >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no weston";
        // The test's own owners write into pipes whose readers may have left.
        std::signal(SIGPIPE, SIG_IGN);
        compositor = Compositor::start();
        ASSERT_NE(compositor, nullptr) << "weston did not start";
    }

    /// Connects a client and starts the service on its connection before its first window,
    /// as the editor does; the window then has the keyboard focus.
    /// Its windows take drops as window `k_drop_window`.
    ServiceClient service_client(app::ClipboardLimits limits = {},
                                 std::function<void(app::WaylandDrop)> on_drop = {},
                                 Client::Size size = Client::Size::Small)
    {
        ServiceClient out;
        out.client = Client::connect(compositor->socket(), Client::Device::None);
        if (out.client == nullptr)
            return out;
        app::WaylandClipboardOptions options;
        options.limits = limits;
        options.on_drop = std::move(on_drop);
        Result<std::shared_ptr<app::WaylandClipboard>> opened =
            app::wayland_clipboard_open(out.client->display(), options);
        if (!opened.ok())
            return out;
        out.service = std::move(opened).value();
        // Answered once the service has its devices.
        (void)out.read();
        const auto add_target = [&](wl_surface* surface) {
            out.service->add_drop_target(surface, k_drop_window);
        };
        if (!out.client->map_window(size, add_target))
            out.service = nullptr;
        return out;
    }

    std::unique_ptr<Compositor> compositor;
};

TEST_F(WaylandClipboard, CopiesAndPastesBetweenTwoClients)
{
    ServiceClient first = service_client();
    ASSERT_NE(first.service, nullptr);
    ASSERT_TRUE(
        first.service->write_text(ClipboardSelection::Clipboard, "from the first \xC3\xA9"));
    // Answered after the write was handed to the connection, as the service takes its work in
    // order; the round trip then has the compositor take it.
    EXPECT_EQ(first.read().bytes, "from the first \xC3\xA9") << "its own copy";
    first.client->round_trip();

    ServiceClient second = service_client();
    ASSERT_NE(second.service, nullptr);
    second.client->round_trip();
    ClipboardReadResult pasted = second.read();
    EXPECT_EQ(int(pasted.status), int(ClipboardReadStatus::Ok));
    EXPECT_EQ(pasted.bytes, "from the first \xC3\xA9");
    EXPECT_EQ(int(second.read(ClipboardKind::Html).status), int(ClipboardReadStatus::Empty))
        << "only text is offered";

    ASSERT_TRUE(second.service->write_text(ClipboardSelection::Clipboard, "from the second"));
    EXPECT_EQ(second.read().bytes, "from the second");
    second.client->round_trip();
    ASSERT_TRUE(first.client->map_window()) << "the focus comes back with a new window";
    first.client->round_trip();
    pasted = first.read();
    EXPECT_EQ(int(pasted.status), int(ClipboardReadStatus::Ok));
    EXPECT_EQ(pasted.bytes, "from the second");
    EXPECT_FALSE(
        first.service->holds_text(ClipboardSelection::Clipboard, "from the first \xC3\xA9"))
        << "the other client took the clipboard";
    EXPECT_TRUE(second.service->holds_text(ClipboardSelection::Clipboard, "from the second"));
}

TEST_F(WaylandClipboard, ReadsTheBestOfferedTypeAndGivesUpOnSilentOrLargeOwners)
{
    ServiceClient reader = service_client(app::ClipboardLimits{500ms, 16 << 10});
    ASSERT_NE(reader.service, nullptr);
    std::unique_ptr<Client> owner = Client::connect(compositor->socket(), Client::Device::Own);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(owner->map_window());

    // Each request for the type the service picks is answered the way the next entry says; a
    // silent owner keeps the pipe. The compositor itself may ask for the first type, to keep
    // a copy of the clipboard: that is answered at once.
    std::vector<backend::UniqueFd> kept;
    std::vector<std::string> answers{"", std::string(32 << 10, 'x'), "caf\xC3\xA9", "\xFF"};
    std::size_t next = 0;
    owner->offer({"text/plain", "UTF8_STRING", "text/html"}, [&](const std::string& type, int fd) {
        backend::UniqueFd pipe(fd);
        const std::string& answer = type == "UTF8_STRING" ? answers.at(next++) : answers.at(2);
        if (answer.empty()) {
            kept.push_back(std::move(pipe));
            return;
        }
        (void)fcntl(fd, F_SETFL, O_NONBLOCK);
        [[maybe_unused]] const ssize_t n = write(fd, answer.data(), answer.size());
    });
    ASSERT_TRUE(reader.client->map_window());
    reader.client->round_trip();

    struct Case {
        const char* name;
        ClipboardReadStatus status;
        std::string text;
    };
    for (const Case& c : {Case{"silent owner", ClipboardReadStatus::TimedOut, ""},
                          Case{"above the cap", ClipboardReadStatus::TooLarge, ""},
                          Case{"next read still works", ClipboardReadStatus::Ok, "caf\xC3\xA9"},
                          Case{"not UTF-8", ClipboardReadStatus::Invalid, ""}}) {
        SCOPED_TRACE(c.name);
        Answer answer;
        reader.service->read({ClipboardSelection::Clipboard, ClipboardKind::Text}, answer.reply());
        // The owner's requests are served on this thread while the reader waits.
        owner->pump_until([&] { return answer.ready(); }, answer.fd());
        const ClipboardReadResult result = answer.take();
        EXPECT_EQ(int(result.status), int(c.status));
        EXPECT_EQ(result.bytes, c.text);
    }
    EXPECT_EQ(next, answers.size()) << "the X11 name before the bare MIME type";
}

TEST_F(WaylandClipboard, TakesFilesDroppedOnARegisteredWindowOnceAndRefusesText)
{
    if (!testing::run_xdotool({"version"}))
        GTEST_SKIP() << "no xdotool";
    // The button is let go whatever happens: a button held down would stay so for the next
    // tests on the display.
    struct ButtonRelease {
        ~ButtonRelease() { (void)testing::run_xdotool({"mouseup", "1"}); }
    } release;
    struct Case {
        const char* name;
        const char* type;
        std::vector<std::string> paths;
    };
    for (const Case& c : {Case{"a file list", "text/uri-list", {"/tmp/a b.txt", "/etc/hosts"}},
                          Case{"text", "text/plain;charset=utf-8", {}}}) {
        SCOPED_TRACE(c.name);
        // The source fills the compositor's output: the press lands on it wherever it is.
        std::unique_ptr<Client> source = Client::connect(compositor->socket(), Client::Device::Own);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->map_window(Client::Size::FullScreen));
        source->drag_on_press(c.type, "file:///tmp/a%20b.txt\r\n# a comment\r\n"
                                      "http://example.com/c\r\nfile://localhost/etc/hosts\r\n");
        ASSERT_TRUE(pointer_in_compositor(300, 200, "mouseup"));
        ASSERT_TRUE(source->pump_until([&] { return source->pointer_in; }, -1));
        ASSERT_TRUE(pointer_in_compositor(300, 200, "mousedown"));
        ASSERT_TRUE(source->pump_until([&] { return source->drag.started; }, -1));
        source->round_trip();

        // The target's window covers the source's during the drag; the pointer's next motion
        // brings the drag to it, and the source hears of the type and action taken.
        DropBox box;
        ServiceClient target = service_client({}, box.sink(), Client::Size::FullScreen);
        ASSERT_NE(target.service, nullptr);
        // The compositor moves its pointer by the X pointer's steps, from wherever it was.
        ASSERT_TRUE(pointer_in_compositor(305, 204));
        const bool taken = !c.paths.empty();
        ASSERT_TRUE(source->pump_until(
            [&] {
                return taken ? source->drag.target == "text/uri-list" &&
                                   source->drag.action == WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY
                             : source->drag.targets > 0;
            },
            -1));
        EXPECT_EQ(source->drag.target, taken ? c.type : "");
        ASSERT_TRUE(pointer_in_compositor(305, 204, "mouseup"));
        // The service finishes the drop only after handing it over.
        ASSERT_TRUE(source->pump_until(
            [&] { return source->drag.finished || source->drag.cancelled; }, -1));
        EXPECT_EQ(source->drag.finished, taken);
        EXPECT_EQ(source->drag.dropped, taken);
        target.client->round_trip();
        const std::vector<app::WaylandDrop> drops = box.drops();
        ASSERT_EQ(drops.size(), taken ? 1u : 0u);
        if (!taken)
            continue;
        EXPECT_EQ(drops[0].window, k_drop_window);
        EXPECT_EQ(drops[0].paths, c.paths);
        EXPECT_EQ(drops[0].x, source->drag.x + 5);
        EXPECT_EQ(drops[0].y, source->drag.y + 4);
    }
}

} // namespace
} // namespace quorv
