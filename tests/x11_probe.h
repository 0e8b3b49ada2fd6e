#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quorv::testing {

/// The environment a started program gets: the test's own without QUORV_BENCH and
/// WAYLAND_DISPLAY (the programs are to use the X display), with `added` set over it; as
/// "NAME=value" texts.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& added);

/// Pointers to the texts followed by the null pointer, as exec and spawn calls take them.
std::vector<char*> c_string_list(std::vector<std::string>& texts);

/// Starts a program with `child_environment(env)` and its standard output thrown away; -1
/// when it could not start.
pid_t spawn_program(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {});

/// Waits for the process to end within the deadline (on its process descriptor, no polling
/// loop); its exit status, or none at the deadline.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout);

/// Runs xdotool with the arguments; true when it ended well within the deadline (it is
/// killed at the deadline).
bool run_xdotool(const std::vector<std::string>& args,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// A window's pixels as the X server holds them (0xRRGGBB).
struct WindowImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

/// Watches the X server from the outside, as a user would see the windows: which windows
/// map, what they show, and asks them things the way a window manager does. Xlib stays
/// inside its source file. Event-driven: every wait ends on an X event or its deadline.
class X11Probe {
public:
    /// None without a display or without the damage extension.
    static std::unique_ptr<X11Probe> open();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    /// The next top-level window of the process to be mapped; the probe listens from its
    /// opening on, so a window mapped before this call is found too.
    std::optional<unsigned long> wait_for_map(pid_t pid, std::chrono::milliseconds timeout);

    /// Captures the window until `accept` holds, waiting for the window's next damage between
    /// captures; the last capture (which may not be accepted at the deadline).
    std::optional<WindowImage> capture_until(unsigned long window,
                                             const std::function<bool(const WindowImage&)>& accept,
                                             std::chrono::milliseconds timeout);

    /// Resizes the window and waits until the server reports the new size.
    bool resize(unsigned long window, std::uint32_t width, std::uint32_t height,
                std::chrono::milliseconds timeout);

    /// Asks the window to close, as the close button of a window manager does.
    void request_close(unsigned long window);

    /// The window's top-left corner on the screen.
    std::optional<std::pair<int, int>> position(unsigned long window);

    /// A text property of the window (UTF-8 or Latin-1 strings); none when unset.
    std::optional<std::string> text_property(unsigned long window, const char* name);

    /// The next startup notification message sent to the root window, assembled from its
    /// pieces (without the terminating zero).
    std::optional<std::string> wait_startup_message(std::chrono::milliseconds timeout);

    /// Waits until a window manager has announced itself on the root window.
    bool wait_for_window_manager(std::chrono::milliseconds timeout);

    /// The next client window of the process that the window manager lists.
    std::optional<unsigned long> wait_for_client(pid_t pid, std::chrono::milliseconds timeout);

    /// Waits until the window's _NET_WM_STATE holds (or, with `present` false, lacks) the
    /// state atom `state`.
    bool wait_for_wm_state(unsigned long window, const char* state, bool present,
                           std::chrono::milliseconds timeout);

    /// Asks the window manager to activate the window, as a pager does.
    void activate(unsigned long window);

    /// Takes the keyboard focus away from every window, as a click elsewhere would, and parks
    /// the pointer in the screen's top-left corner.
    void focus_nowhere();

    struct State;
    /// Use `open`.
    explicit X11Probe(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> m_state;
};

} // namespace quorv::testing
