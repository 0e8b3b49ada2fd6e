#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct wl_display;
struct wl_surface;

namespace quorv::app {

class SdlWaker;
class WaylandClipboard;
class WaylandDropInbox;
class WaylandTextFallback;

/// The window system on SDL's video subsystem: X11, or Wayland when WAYLAND_DISPLAY is set.
/// Nothing else of SDL is started, so waiting for events never turns into polling. One per
/// process, on the event-loop thread; its destruction shuts SDL down.
class SdlWindowSystem final : public WindowSystem {
public:
    /// Starts SDL's video subsystem with the hints a desktop editor needs (screensaver
    /// allowed, no quit on the last window, no mouse events made up from touches, a software
    /// framebuffer on X11). Fails when no display can be opened.
    static Result<std::unique_ptr<SdlWindowSystem>> create();

    SdlWindowSystem(std::uint32_t wake_type, bool wayland, double scale);
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    std::vector<ShellEvent> wait_events(std::optional<std::chrono::milliseconds> timeout) override;
    std::shared_ptr<LoopWaker> waker() override;
    std::vector<MonitorArea> monitors() override;
    Result<OsWindowId> create_window(const OsWindowAttributes& attributes) override;
    Result<vorn::render::Presenter> presenter(OsWindowId window) override;
    void destroy_window(OsWindowId window) override;
    void show_window(OsWindowId window) override;
    void hide_window(OsWindowId window) override;
    void raise_window(OsWindowId window,
                      const std::optional<std::string>& activation_token) override;
    OsWindowGeometry geometry(OsWindowId window) override;
    void set_always_on_top(OsWindowId window, bool on_top) override;
    bool always_on_top_supported() const override { return !m_wayland; }
    void set_dark_decorations(OsWindowId window, bool dark) override;
    void set_title(OsWindowId window, const std::string& title) override;
    std::optional<std::uint16_t> keyboard_focus_modifiers(OsWindowId window) override;
    std::optional<PhysicalPosition> pointer_position(OsWindowId window) override;
    std::shared_ptr<ClipboardAccess> clipboard() override;
    void set_drag_areas(OsWindowId window, WindowDragAreas areas) override;
    void minimise_window(OsWindowId window) override;
    void set_maximised(OsWindowId window, bool maximised) override;

    /// Wayland rather than X11.
    bool wayland() const { return m_wayland; }

private:
    void take_wayland_drops(std::vector<ShellEvent>& events);

    std::shared_ptr<SdlWaker> m_waker;
    std::uint32_t m_wake_type = 0;
    bool m_wayland = false;
    /// X11 has no scale factor of its own: it comes from the desktop's settings.
    double m_scale = 1;
    /// Startup ids of windows not shown yet: the launch is reported complete at the first map.
    std::map<std::uint32_t, std::string> m_startup_ids;
    /// Each window's answer to where a press moves or resizes it; the window system holds a
    /// pointer to it while the window has one.
    std::map<std::uint32_t, std::unique_ptr<WindowDragAreas>> m_drag_areas;
    /// Made at the first window's request and shared by every window.
    std::shared_ptr<ClipboardService> m_clipboard;
    /// The same service on Wayland, shut down before SDL closes its display connection.
    std::shared_ptr<WaylandClipboard> m_wayland_clipboard;
    /// What the windows use on Wayland: the service, with empty text read again through SDL.
    std::shared_ptr<WaylandTextFallback> m_wayland_fallback;
    /// SDL's Wayland connection, known from the first window on.
    wl_display* m_wayland_display = nullptr;
    /// Each window's Wayland surface, where the clipboard's data device takes drags.
    std::map<std::uint32_t, wl_surface*> m_wayland_surfaces;
    /// Files dropped through the clipboard's data device, waiting for the event loop.
    std::shared_ptr<WaylandDropInbox> m_wayland_drops;
};

/// The X11 scale factor from the desktop's settings: GDK_SCALE when it is a whole number of
/// at least 1, else the Xft.dpi resource divided by 96; 1 without either.
double x11_scale_from(const char* gdk_scale, const char* resources);

/// The X server time of the user action behind a startup id: the decimal number after its
/// last "_TIME"; none without one.
std::optional<std::uint32_t> startup_id_time(std::string_view token);

/// The startup notification message that ends the launch `token` ("remove: ID=..." with the
/// value quoted where it needs to be), its terminating zero included.
std::string startup_remove_message(std::string_view token);

} // namespace quorv::app
