#pragma once

#include "quorv-app/app/appearance.h"
#include "quorv-app/app/font_check.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/window_placement.h"
#include "quorv-app/app/window_system.h"
#include "vorn-render/draw/frame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::render {
struct FontSystem;
} // namespace vorn::render

namespace quorv::app {

struct App;
struct WindowState;

/// The shell's side of one window: its OS window, its frame renderer and the bookkeeping of
/// frames, visibility and closing. Kept beside the window's `WindowState` (same number) and
/// dropped with it.
struct ShellWindow {
    std::uint32_t number = 0;
    std::optional<OsWindowId> os_window;
    std::optional<vorn::render::FrameRenderer> frame;
    /// The remembered placement: what the window was created from, then its live position and
    /// size (while not maximized).
    WindowPlacement placement;
    /// Where the window must appear (x, y and scale of a position); taken by its creation.
    std::optional<WindowPlacement> position_request;

    bool shown = false;
    /// A frame reached the surface, so an expose can show it again without painting.
    bool presented = false;
    bool occluded = false;
    bool minimized = false;
    bool maximized = false;
    /// Kept above other windows; a new window starts at the normal level.
    bool always_on_top = false;
    /// Taken down (closed and hidden, or its creation failed); the step after the current
    /// event removes it unless it is the last window.
    bool close_in_progress = false;
    /// The window agreed to end the program.
    bool close_requested = false;
    /// The idle step asked for a redraw: the loop paints the window before it sleeps.
    bool redraw_asked = false;
    /// The load hold kept a frame back; the idle step paints once it has passed.
    bool frame_deferred = false;
    /// Painters left work for a later frame.
    bool frame_incomplete = false;
    /// When the next animation frame is due; none while nothing moves.
    std::optional<core::MonoTime> next_frame_at;
    std::chrono::nanoseconds frame_interval{16'667'000};
    std::uint64_t frames_presented = 0;
    FrameLog frame_log;
    BenchState bench;
};

/// What the features above the shell plug into it.
struct ShellHooks {
    /// Paints the whole window (the root painter); the default paints the background and the
    /// active document's first lines. Called on the event-loop thread, possibly several times
    /// per frame (once per repainted rectangle), always painting the same picture.
    std::function<void(WindowState& window, vorn::render::Canvas& canvas)> paint;
    /// Keyboard, text, pointer and wheel events of a window; dropped while unset.
    std::function<void(WindowState& window, const ShellEvent& event)> input;
    /// Lines for standard output (benchmark time stamps); the default writes them there.
    std::function<void(std::string_view line)> print;
    /// Which configured font family cannot be used; the default asks the system's fonts.
    FontFamilyMissing font_missing;
    /// The lifecycle's timers of a window (backups, auto-save, periodic work), run by its idle
    /// step with the current moment; returns its earliest deadline. None while unset.
    std::function<std::optional<core::MonoTime>(WindowState& window, core::MonoTime now)> idle;
    /// Quit chosen in the window (also an interrupt or termination signal, in the first
    /// window): it asks its questions, then the others do. Unset: the window agrees at once.
    std::function<void(WindowState& window)> quit;
    /// One step of quitting after each event; true when the loop may end. Unset: once a
    /// window agreed, every window agrees.
    std::function<bool()> quit_step;
    /// The window manager's close button; unset: the window is taken down (the last one asks
    /// to quit).
    std::function<void(WindowState& window)> close_window;
    /// Keeps the window's unsaved text at exit; unset: every document that needs it gets a
    /// backup file.
    std::function<void(WindowState& window)> keep_unsaved;
};

struct ShellOptions {
    BenchChoice bench;
    /// QUORV_BENCH_SIZE: a benchmark window's size instead of the default one.
    std::optional<BenchWindowSize> bench_window_size;
    /// Where the last window's placement is read from and stored at exit; none turns
    /// persistence off (benchmarks never write the user's state).
    std::optional<std::filesystem::path> state_path;
    /// False in a temporary instance (a benchmark, a wait for files): no further windows.
    bool can_open_windows = true;
    /// QUORV_FRAME_LOG was present.
    bool frame_log = false;
    ThemeMode theme_mode = ThemeMode::Auto;
    /// editor.restoreWindow: windows open where the last one was (unset counts as true).
    bool restore_window = true;
    /// ui.titleBarStyle "native": the window system draws title bar and borders.
    bool native_title_bar = false;
    /// lightTheme and darkTheme: the theme chosen for each appearance.
    std::optional<std::string> light_theme;
    std::optional<std::string> dark_theme;
    /// editor.newFileOnStartup set to true: a window without folder or tab starts with an
    /// untitled tab.
    bool new_file_on_startup = false;
    /// The fonts the user configured; those that cannot be used are named in a notice when a
    /// window is created.
    ConfiguredFonts configured_fonts;
    /// Where the hot-exit backups go ("backups" beside the state file); none turns them off
    /// (benchmarks never write into the user's files).
    std::optional<std::filesystem::path> backups_root;
    /// editor.hotExit: unsaved text is kept in backups at exit (unset counts as true).
    bool hot_exit = true;
    /// editor.cursorBlinking: the caret blinks for a while after each activity (unset counts
    /// as true).
    bool cursor_blinking = true;
    /// How long the exit waits for saves still in flight before it keeps their text in
    /// backups instead.
    std::chrono::milliseconds save_wait{10'000};
};

/// The event loop's state: the application it drives, the window system under it, and the
/// shell's side of every window. Event-loop thread only.
struct Shell {
    Shell(App& application, WindowSystem& window_system, ShellOptions shell_options,
          std::shared_ptr<vorn::render::FontSystem> font_system);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    App& app;
    WindowSystem& system;
    ShellOptions options;
    ShellHooks hooks;
    /// Shared by every window; borrowed by a frame while it paints.
    std::shared_ptr<vorn::render::FontSystem> fonts;
    /// Filled by the thread that listens to the desktop; the windows read it.
    std::shared_ptr<DesktopColorScheme> color_scheme;
    /// The placement of the last window at the last exit.
    WindowPlacement saved_placement;
    /// In the order of the application's windows.
    std::vector<std::unique_ptr<ShellWindow>> windows;
    /// The clock of the loop's deadlines.
    const core::MonotonicClock* clock = &core::system_monotonic_clock();
    /// When the loop must wake up for a window's deadline; none: only for events.
    std::optional<core::MonoTime> wake_at;
    /// The window requests are being applied (the step is never re-entered).
    bool applying_requests = false;
    /// The loop ends after the current pass.
    bool exit_requested = false;
    /// The theme load errors last reported, sorted, so that the same errors are not reported
    /// again with every reload.
    std::vector<std::string> theme_errors;
};

ShellWindow* find_shell_window(Shell& shell, std::uint32_t number);

/// The shell record of an application window, made on first use.
ShellWindow& shell_window_of(Shell& shell, std::uint32_t number);

/// Gives a window its OS window: placed from the remembered placement (or its position
/// request), created hidden, its first frame painted, then shown. Does nothing for a window
/// that has one. A window that cannot be created is taken down, or ends the loop when it is
/// the only one.
void create_window(Shell& shell, WindowState& window);

/// Paints and presents one frame of the window: the whole window through the paint hook,
/// then the frame log and the benchmark step. Skipped while the window is hidden (unless a
/// benchmark runs) and held back briefly while a document load that just started runs.
void paint_window_frame(Shell& shell, WindowState& window);

/// The window's idle step before the loop sleeps: timers whose time has come act, a window
/// that wants a frame and can be seen asks for a redraw. Returns the earliest deadline left.
std::optional<core::MonoTime> about_to_wait(Shell& shell, WindowState& window);

/// Follows a change of the window's inner size: the frame renderer and the layout take the
/// new size and the window repaints at once.
void window_resized(Shell& shell, WindowState& window, std::uint32_t pixel_width,
                    std::uint32_t pixel_height);

/// Shows the last frame again where the window system lost it (an unmapped window keeps no
/// pixels); paints when no frame was presented yet.
void window_exposed(Shell& shell, WindowState& window);

/// Takes a window down: hidden, and removed after the current event.
void window_take_down(Shell& shell, ShellWindow& record);

/// Makes `theme` the window's theme and carries it everywhere its colours are kept: the OS
/// window's decorations and the frame renderer's clear colour and coverage curve. Repaints.
void apply_theme(Shell& shell, WindowState& window, std::shared_ptr<const Theme> theme);

/// Installs a reloaded theme list in the window: the theme of the current appearance is picked
/// again from it and applied when its colours changed.
void apply_theme_registry(Shell& shell, WindowState& window,
                          std::shared_ptr<const ThemeRegistry> registry);

/// The desktop's colour scheme changed: a window that follows the desktop (theme mode auto and
/// no QUORV_THEME override) takes the theme of the new appearance.
void apply_system_color_scheme(Shell& shell, WindowState& window, bool dark);

/// The theme mode changed from a command: every window takes the theme of the appearance the
/// mode decides (the desktop's for auto), repainted in full where the theme changes.
void apply_theme_mode(Shell& shell, ThemeMode mode);

/// Keeps the window above all others, or returns it to the normal level, and says so in a
/// notice. Nothing happens before the window exists on screen.
void cmd_toggle_always_on_top(Shell& shell, WindowState& window);

/// Opens `folder` (normalised) as the window's workspace: the title follows it and the file
/// tree reads it.
void window_open_folder(Shell& shell, WindowState& window, const std::string& folder);

/// Starts the active tab's load when it waits for one that has not started.
void start_active_load(WindowState& window);

/// Gives a window without folder and without tab an untitled tab when `enabled`
/// (editor.newFileOnStartup), remembered as the window's start-up document.
void window_ensure_untitled_tab(WindowState& window, bool enabled);

/// Writes "quorv: " and the localised message `message_id` with the failure's text as its
/// `error` argument to standard error.
void write_failure_line(std::string_view message_id, const Failure& failure);

/// The live placement of a window for the state file: its position and size while it is not
/// maximized, the remembered ones while it is.
WindowPlacement window_placement_snapshot(Shell& shell, const ShellWindow& record);

} // namespace quorv::app
