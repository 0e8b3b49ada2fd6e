#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>
#include <memory>

namespace quorv::app {

class SdlWaker;

/// The window system on SDL's video subsystem: X11, or Wayland when WAYLAND_DISPLAY is set.
/// Nothing else of SDL is started, so waiting for events never turns into polling. One per
/// process, on the event-loop thread; its destruction shuts SDL down.
class SdlWindowSystem final : public WindowSystem {
public:
    /// Starts SDL's video subsystem with the hints a desktop editor needs (screensaver
    /// allowed, no quit on the last window, no mouse events made up from touches, software
    /// framebuffer). Fails when no display can be opened.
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
    void raise_window(OsWindowId window) override;
    OsWindowGeometry geometry(OsWindowId window) override;

private:
    std::shared_ptr<SdlWaker> m_waker;
    std::uint32_t m_wake_type = 0;
    bool m_wayland = false;
    /// X11 has no scale factor of its own: it comes from the desktop's settings.
    double m_scale = 1;
};

/// The X11 scale factor from the desktop's settings: GDK_SCALE when it is a whole number of
/// at least 1, else the Xft.dpi resource divided by 96; 1 without either.
double x11_scale_from(const char* gdk_scale, const char* resources);

} // namespace quorv::app
