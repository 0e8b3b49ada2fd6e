/*
 * Runs the life of an editor window, from creation through theming, painting, idle work and
 * resizing to being taken down. Each editor window state is paired by number with a shell record
 * that holds the OS window, the renderer and the frame flags. Changes mark the state for redraw;
 * before the event loop sleeps, about_to_wait turns that mark into a paint request and returns the
 * next deadline, and paint_window_frame then updates, draws and presents. Creation paints the
 * first frame itself, and that frame is what makes the OS window visible. Functions that touch the
 * record expect the event-loop thread, and many assert it.
 */
#include "quorv-app/shell/window_shell.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/document_load.h"
#include "quorv-app/app/frame_update.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/key_dispatch.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/editor_idle.h"
#include "quorv-app/input/timers.h"
#include "quorv-app/input/window_input.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/settings_write/settings_writer.h"
#include "quorv-app/breadcrumbs/breadcrumbs.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/shell/root_frame.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quorv::app {

namespace {

/// A frame waits this long for the load of the document it would show.
constexpr std::chrono::milliseconds k_load_hold{100};

/// Connects the renderer to the window's paint hook.
class WindowFrameHost final : public vorn::render::FrameHost {
public:
    WindowFrameHost(Shell& shell, WindowState& window)
        : m_shell(shell)
        , m_window(window)
    {
    }

    void paint_root_frame(vorn::render::Canvas& canvas) override
    {
        if (m_shell.hooks.paint)
            m_shell.hooks.paint(m_window, canvas);
    }

private:
    Shell& m_shell;
    WindowState& m_window;
};

/// The earliest of the deadlines added.
class Earliest {
public:
    // An empty value takes the first deadline as it is; after that a later or equal one changes
    // nothing. Adding 30, 10 and 20 leaves 10.
    void add(core::MonoTime at)
    {
        if (!m_at || at < *m_at)
            m_at = at;
    }
    const std::optional<core::MonoTime>& value() const { return m_at; }

private:
    std::optional<core::MonoTime> m_at;
};

// Returns a pointer into the window's document list, or null without an active tab, so it is for
// immediate use and not for keeping across changes to that list.
const editor::Document* active_document(const WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    return index ? &window.docs.docs[*index] : nullptr;
}

bool active_document_loading(const WindowState& window)
{
    const editor::Document* document = active_document(window);
    return document != nullptr && document->load_pending;
}

/// When a frame may show the active document: none when it need not wait for its load.
std::optional<core::MonoTime> load_hold_end(const WindowState& window, core::MonoTime now)
{
    const editor::Document* document = active_document(window);
    const auto& started = window.loads.active_tab;
    // The recorded start time counts only for the document it was taken for. After a switch to
    // another tab, a stale time must not hold back that tab's frame.
    if (document == nullptr || !document->load_pending || !started ||
        started->first != document->id)
        return std::nullopt;
    const core::MonoTime end = mono_after(started->second, k_load_hold);
    // With a load started at 0 ms, a call at 40 ms returns 100 ms and a call at 100 ms returns
    // none, so the frame is painted even though the document is still loading.
    return now < end ? std::optional(end) : std::nullopt;
}

bool runs_benchmark(const ShellWindow& record)
{
    return record.bench.choice.mode != BenchMode::None;
}

/// Windows that are not taken down, this one excluded.
std::size_t other_live_windows(Shell& shell, std::uint32_t number)
{
    // A window that has no shell record yet counts as live, since nothing has begun to close it.
    std::size_t live = 0;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        if (window->number == number)
            continue;
        const ShellWindow* record = find_shell_window(shell, window->number);
        if (record == nullptr || !record->close_in_progress)
            ++live;
    }
    return live;
}

/// A window that cannot be created goes away; the only window ends the loop instead.
void creation_failed(Shell& shell, ShellWindow& record)
{
    // With no other live window, the record keeps whatever it already has; the OS window, if there
    // is one, is destroyed by the Shell destructor.
    if (other_live_windows(shell, record.number) == 0) {
        shell.exit_requested = true;
        return;
    }
    // The renderer goes before the OS window because its presenter was made for that window.
    record.frame.reset();
    if (record.os_window)
        shell.system.destroy_window(*record.os_window);
    record.os_window.reset();
    record.close_in_progress = true;
}

// Sends the pixels already drawn to the window once more, without layout or painting. It does
// nothing without a renderer, with another kind of presenter, or when the presenter has no
// surface.
void present_again(ShellWindow& record)
{
    if (!record.frame)
        return;
    auto* presenter = std::get_if<vorn::render::WindowPresenter>(&record.frame->presenter);
    if (presenter == nullptr || !presenter->surface)
        return;
    // A failed present makes the renderer's next frame whole; nothing else to do here.
    (void)presenter->surface->present({});
}

// Layout works in logical units, so pixels are divided by the scale: 1600 pixels at scale 2 give a
// width of 800. The scale must not be zero.
void set_layout_size(WindowState& window, const OsWindowGeometry& geometry)
{
    window.has_renderer = true;
    window.layout_inputs.scale = float(geometry.scale);
    window.layout_inputs.width = float(geometry.pixel_width / geometry.scale);
    window.layout_inputs.height = float(geometry.pixel_height / geometry.scale);
}

std::string window_title(const WindowState& window)
{
    if (window.docs.workspace && !window.docs.workspace->root.empty())
        return path_display_name(window.docs.workspace->root);
    return "Quorv";
}

/// The typing benchmark's keystroke: typed into the active document, timed as the input of
/// the next frame's sample.
void bench_type(WindowState& window, ShellWindow& record, std::string_view text)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::size_t> index = active_tab_index(window);
    // A document still loading is not typed into, but the input time and the redraw below still
    // happen, so the benchmark goes on receiving frames.
    if (index && !window.docs.docs[*index].load_pending) {
        editor::Document& document = window.docs.docs[*index];
        if (std::optional<core::HistoryEntry> entry = core::op_insert_text(document, text, {}))
            core::doc_apply_transaction(document, std::move(*entry), core::ForceMerge::No);
    }
    record.bench.input_ms = duration_ms(std::chrono::steady_clock::now() - start);
    mark_redraw(window);
}

/// The scroll benchmark's step: the active document moves 3 lines down, and back to the top
/// once past the largest scroll.
void bench_scroll(WindowState& window, ShellWindow& record)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::size_t> index = active_tab_index(window);
    if (index && !window.docs.docs[*index].load_pending) {
        editor::Document& document = window.docs.docs[*index];
        const double largest =
            editor::editor_max_scroll(core::text_len_lines(document.text),
                                      window.layout.text.height, editor_line_height(window));
        document.scroll_top += 3.0;
        // With a largest scroll of 7 the positions run 3, 6, then 9, which is past the end and
        // becomes 0.
        if (document.scroll_top > largest)
            document.scroll_top = 0;
    }
    record.bench.input_ms = duration_ms(std::chrono::steady_clock::now() - start);
    mark_redraw(window);
}

// Does the bookkeeping that follows a presented frame and lets the benchmark pick its next step.
// It must run after the redraw flag is cleared, because the redraws requested here are meant for
// the next frame.
void after_frame(Shell& shell, WindowState& window, ShellWindow& record,
                 std::chrono::nanoseconds draw)
{
    if (record.frame_log.enabled && record.os_window) {
        const OsWindowGeometry geometry = shell.system.geometry(*record.os_window);
        const FrameSample sample{window.clock->now(), draw, record.frame_interval,
                                 geometry.pixel_width, geometry.pixel_height};
        if (std::optional<std::string> line = frame_log_record(record.frame_log, sample))
            std::fprintf(stderr, "%s\n", line->c_str());
    }
    // Nothing animates yet: the next frame comes only when something changes.
    record.next_frame_at.reset();
    if (record.frame_incomplete)
        window.redraw = true;

    // Counted before the benchmark looks at it, so the first presented frame is number 1.
    ++record.frames_presented;
    std::vector<std::string> lines;
    const BenchAction action =
        bench_tick(record.bench, record.frames_presented, active_document_loading(window), lines,
                   duration_ms(draw));
    // Closing is only requested here through a flag; the window stays intact while its frame is
    // still being finished.
    if (action == BenchAction::Close)
        record.close_requested = true;
    else if (action == BenchAction::TypeText || action == BenchAction::TypeNewline)
        bench_type(window, record, action == BenchAction::TypeNewline ? "\n" : "x");
    else if (action == BenchAction::Scroll)
        bench_scroll(window, record);
    for (const std::string& line : lines)
        shell.hooks.print(line);
}

} // namespace

// The failure is put into words first and then inserted as the "error" argument of the message, so
// both parts follow the current language.
void write_failure_line(std::string_view message_id, const Failure& failure)
{
    const std::string text = i18n::format_localized_message_current(
        message_id, {{"error", i18n::format_failure_current(failure)}});
    std::fprintf(stderr, "quorv: %s\n", text.c_str());
}

// Fills the hooks with their default behaviour. The idle hook gets none, which is why
// about_to_wait tests it before calling.
Shell::Shell(App& application, WindowSystem& window_system, ShellOptions shell_options,
             std::shared_ptr<vorn::render::FontSystem> font_system)
    : app(application)
    , system(window_system)
    , options(std::move(shell_options))
    , fonts(std::move(font_system))
    , color_scheme(std::make_shared<DesktopColorScheme>())
{
    hooks.paint = [](WindowState& window, vorn::render::Canvas& canvas) {
        paint_root_frame(window, canvas);
    };
    hooks.input = [](WindowState& window, const ShellEvent& event) {
        window_input_event(window, event);
    };
    hooks.font_missing = [](std::string_view families) {
        return font_family_missing(families);
    };
    hooks.print = [](std::string_view line) {
        // Written by length because a string_view need not end in a zero. The flush below makes
        // each line available at once when stdout is a pipe.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

Shell::~Shell()
{
    // Each renderer is released before its OS window, the same order as after a failed creation.
    // The window system is held by reference and must outlive the shell.
    for (const std::unique_ptr<ShellWindow>& record : windows) {
        record->frame.reset();
        if (record->os_window)
            system.destroy_window(*record->os_window);
    }
}

// A plain lookup that returns null for an unknown number, for callers that must not create a
// record as a side effect.
ShellWindow* find_shell_window(Shell& shell, std::uint32_t number)
{
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        if (record->number == number)
            return record.get();
    }
    return nullptr;
}

// Creates the record on first request, with the benchmark and frame log options copied in. Records
// live on the heap, so a returned reference stays valid when more windows are added to the vector.
ShellWindow& shell_window_of(Shell& shell, std::uint32_t number)
{
    if (ShellWindow* record = find_shell_window(shell, number))
        return *record;
    auto record = std::make_unique<ShellWindow>();
    record->number = number;
    record->bench.choice = shell.options.bench;
    record->frame_log.enabled = shell.options.frame_log;
    shell.windows.push_back(std::move(record));
    return *shell.windows.back();
}

// Works in a fixed order: placement, appearance, OS window, theme, presenter, renderer, layout,
// first paint. Later steps read what earlier ones stored; the renderer, for one, needs the theme's
// frame colour. A failure of the OS window or the presenter ends in creation_failed.
void create_window(Shell& shell, WindowState& window)
{
    assert_on_event_loop();
    ShellWindow& record = shell_window_of(shell, window.number);
    // A second call for a window that already exists changes nothing.
    if (record.os_window)
        return;

    // A benchmark ignores the saved placement, so its window does not depend on how the last
    // session ended.
    const bool restore = shell.options.restore_window && !runs_benchmark(record);
    const WindowPlacement remembered = restore ? shell.saved_placement : WindowPlacement{};
    WindowPlacement placement = remembered;
    if (const std::optional<BenchWindowSize>& size = shell.options.bench_window_size;
        size && runs_benchmark(record)) {
        placement.kind = PlacementKind::SizeOnly;
        placement.width = size->width;
        placement.height = size->height;
    }
    // The request is taken out of the record, so it applies once. It replaces whatever was chosen
    // above, the benchmark size included, and builds on the remembered placement.
    if (std::optional<WindowPlacement> request = std::exchange(record.position_request, {}))
        placement = placement_at(remembered, request->x, request->y, request->scale);
    const std::vector<MonitorArea> monitors = shell.system.monitors();
    const PlacementChoice choice = placement_resolve(placement, monitors);

    ResolvedTheme resolved = resolve_theme_mode(shell.options.theme_mode);
    if (resolved == ResolvedTheme::Undecided) {
        // Only an undecided mode asks the desktop, and the wait is bounded by desktop_scheme_wait
        // because the window cannot be created until the appearance is known.
        resolved = shell.color_scheme->prefers_dark(desktop_scheme_wait) ? ResolvedTheme::Dark
                                                                         : ResolvedTheme::Light;
    }
    const bool dark = resolved == ResolvedTheme::Dark;

    OsWindowAttributes attributes;
    attributes.title = window_title(window);
    attributes.width = choice.width;
    attributes.height = choice.height;
    attributes.position = choice.position;
    attributes.maximized = placement.maximized;
    attributes.decorations = shell.options.native_title_bar;
    attributes.dark = dark;
    // Moved out of the window state so that the token is handed over once, even if creation fails.
    attributes.activation_token = std::exchange(window.activation_token, std::nullopt);
    Result<OsWindowId> created = shell.system.create_window(attributes);
    if (!created.ok()) {
        write_failure_line("cmd-window-create-failed", created.failure());
        creation_failed(shell, record);
        return;
    }
    record.os_window = created.value();
    // Keeps the remembered placement rather than the one just used. The placement snapshot falls
    // back on it while the window is maximised.
    record.placement = remembered;
    window.always_on_top_supported = shell.system.always_on_top_supported();
    // A window that already has clipboard access keeps it.
    if (!window.editing.clipboard.access)
        window.editing.clipboard.access = shell.system.clipboard();
    window.theme = theme_pick(*window.theme_registry, dark,
                              dark ? shell.options.dark_theme : shell.options.light_theme);
    window.frame.animation.platform_window = true;
    window.layout_inputs.own_decorations = !shell.options.native_title_bar;
    if (!shell.options.native_title_bar) {
        // The free top band moves the window and its border resizes it, as the last frame
        // laid them out.
        shell.system.set_drag_areas(*record.os_window, [&app = shell.app, number = window.number](
                                                           std::int32_t x, std::int32_t y) {
            // The callback holds the window's number and looks the state up on each call, so it
            // copes with a state that is gone: the area is then an ordinary one.
            const WindowState* target = find_window(app, number);
            if (target == nullptr)
                return WindowDragArea::Normal;
            // The coordinates arrive in pixels and the layout is in logical units. A scale of 0 or
            // less, possible before the layout size is set, counts as 1 to avoid dividing by zero.
            const float scale =
                target->layout_inputs.scale > 0 ? target->layout_inputs.scale : 1.0F;
            return pointer_window_drag_area(*target, float(x) / scale, float(y) / scale);
        });
    }
    record.maximized = placement.maximized;

    Result<vorn::render::Presenter> presenter = shell.system.presenter(*record.os_window);
    if (!presenter.ok()) {
        write_failure_line("cmd-render-init-failed", presenter.failure());
        creation_failed(shell, record);
        return;
    }
    // Size and scale are read back from the created window, since the window system may not grant
    // what was asked for.
    const OsWindowGeometry geometry = shell.system.geometry(*record.os_window);
    record.frame = vorn::render::frame_renderer_new(std::move(presenter).value(), shell.fonts.get(),
                                                    window.theme->frame, float(geometry.scale));
    set_layout_size(window, geometry);

    // The hook may be empty, in which case no fonts are checked. Missing fonts are reported on
    // stderr and as a notice in the window, and creation goes on.
    if (shell.hooks.font_missing) {
        const std::vector<std::string> items =
            font_check_items(shell.options.configured_fonts, shell.hooks.font_missing);
        if (std::optional<std::string> text = font_missing_notice(items)) {
            std::fprintf(stderr, "quorv: %s\n", text->c_str());
            Notice notice;
            notice.text = std::move(*text);
            notice.display = std::chrono::seconds(5);
            notice.kind = NoticeKind::Warning;
            push_notice(window, std::move(notice));
        }
    }

    refresh_window_state(window);
    // The window is shown by its first presented frame, here or once a load hold has passed.
    paint_window_frame(shell, window);
}

// Stores the theme first, because the decorations and the renderer below are set from it. A window
// without an OS window or renderer just keeps the theme and is marked for redraw.
void apply_theme(Shell& shell, WindowState& window, std::shared_ptr<const Theme> theme)
{
    assert_on_event_loop();
    window.theme = std::move(theme);
    ShellWindow& record = shell_window_of(shell, window.number);
    if (record.os_window)
        shell.system.set_dark_decorations(*record.os_window, window.theme->dark);
    if (record.frame) {
        const vorn::render::Colour& background = window.theme->frame;
        const std::uint32_t clear = vorn::render::color_pack_argb(background);
        // A new clear colour leaves no pixel of the last frame valid.
        if (clear != record.frame->clear_colour)
            record.frame->full_redraw = true;
        // The clear colour, the dark flag and the contrast table all derive from the same
        // background and must change together.
        record.frame->clear_colour = clear;
        record.frame->dark_background = vorn::render::is_dark_background(background);
        record.frame->contrast_table = vorn::render::contrast_table_for(background);
    }
    mark_redraw(window);
}

void apply_theme_registry(Shell& shell, WindowState& window,
                          std::shared_ptr<const ThemeRegistry> registry)
{
    assert_on_event_loop();
    window.theme_registry = std::move(registry);
    // The appearance stays; only the theme chosen for it may change.
    const bool dark = window.theme->dark;
    std::shared_ptr<const Theme> picked = theme_pick(
        *window.theme_registry, dark, dark ? shell.options.dark_theme : shell.options.light_theme);
    // Compares content as well as pointers: a reloaded registry holds new theme objects that may
    // be equal to the old ones. The renderer is then left alone and a redraw is enough.
    if (picked == window.theme || theme_eq(*picked, *window.theme)) {
        mark_redraw(window);
        return;
    }
    apply_theme(shell, window, std::move(picked));
}

void apply_system_color_scheme(Shell& shell, WindowState& window, bool dark)
{
    assert_on_event_loop();
    // Only an undecided mode follows the desktop; an explicit light or dark choice ignores its
    // changes.
    if (resolve_theme_mode(shell.options.theme_mode) != ResolvedTheme::Undecided)
        return;
    // A repeated report of the same appearance stops here, without a new theme or a redraw.
    if (window.theme->dark == dark)
        return;
    apply_theme(shell, window,
                theme_pick(*window.theme_registry, dark,
                           dark ? shell.options.dark_theme : shell.options.light_theme));
}

void apply_theme_mode(Shell& shell, ThemeMode mode)
{
    assert_on_event_loop();
    // Stored before anything is resolved, so that later desktop changes are judged by the new mode
    // in apply_system_color_scheme.
    shell.options.theme_mode = mode;
    ResolvedTheme resolved = resolve_theme_mode(mode);
    if (resolved == ResolvedTheme::Undecided) {
        // The desktop answered long ago (or never will): no wait here.
        const bool dark = shell.color_scheme == nullptr ||
                          shell.color_scheme->prefers_dark(std::chrono::milliseconds(0));
        resolved = dark ? ResolvedTheme::Dark : ResolvedTheme::Light;
    }
    const bool dark = resolved == ResolvedTheme::Dark;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        std::shared_ptr<const Theme> picked =
            theme_pick(*window->theme_registry, dark,
                       dark ? shell.options.dark_theme : shell.options.light_theme);
        // Windows whose theme would look the same are skipped, so they are not redrawn.
        if (picked == window->theme || theme_eq(*picked, *window->theme))
            continue;
        apply_theme(shell, *window, std::move(picked));
    }
}

void cmd_toggle_always_on_top(Shell& shell, WindowState& window)
{
    assert_on_event_loop();
    ShellWindow& record = shell_window_of(shell, window.number);
    if (!record.os_window)
        return;
    // The record is the source of this state; it is flipped here and passed on, and the window
    // system is not asked for it.
    record.always_on_top = !record.always_on_top;
    shell.system.set_always_on_top(*record.os_window, record.always_on_top);
    show_notice(window, i18n::format_localized_message_current(record.always_on_top
                                                                   ? "window-always-on-top-on"
                                                                   : "window-always-on-top-off"));
}

void start_active_load(WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return;
    const editor::Document& document = window.docs.docs[*index];
    // Painting calls this again and again while a load is pending. Without the in_flight test each
    // of those calls would start the same load once more.
    if (document.load_pending && !window.loads.in_flight.contains(document.id))
        start_document_load(window, *index);
}

// Replaces the workspace, queues the folder for the tree and refreshes the window. The workspace
// must be set before the title is built, since the title comes from its root.
void window_open_folder(Shell& shell, WindowState& window, const std::string& folder)
{
    assert_on_event_loop();
    window.docs.workspace = editor::Workspace{folder, {}};
    window.tree.queued.push_back(folder);
    recent_folder_add(window, folder);
    // A folder may be opened before the OS window exists; create_window then builds the title from
    // the same workspace.
    if (const ShellWindow* record = find_shell_window(shell, window.number);
        record != nullptr && record->os_window)
        shell.system.set_title(*record->os_window, window_title(window));
    refresh_window_state(window);
    mark_redraw(window);
}

void window_ensure_untitled_tab(WindowState& window, bool enabled)
{
    // An open folder or any open document makes the empty tab unnecessary, so calling this again
    // adds no second one.
    if (!enabled || window.docs.workspace || window.docs.open_count > 0)
        return;
    const std::size_t index =
        editor::docs_insert_open(window.docs, editor::doc_new(++window.docs.next_id, {}));
    window.docs.active = index;
    // Remembered by id, not by index, because positions in the document list can shift.
    window.startup_untitled_document = window.docs.docs[index].id;
    refresh_window_state(window);
    mark_redraw(window);
}

// Has three outcomes: nothing for a hidden window, a postponed frame while the active document's
// load is held, or a full update, draw and present. The paint request is cleared on entry in all
// three.
void paint_window_frame(Shell& shell, WindowState& window)
{
    assert_on_event_loop();
    ShellWindow& record = shell_window_of(shell, window.number);
    record.redraw_asked = false;
    // The redraw mark stays set here, so about_to_wait asks for the frame once the window is
    // visible again. Benchmarks paint even when hidden, as their steps are driven by frames.
    if ((record.occluded || record.minimized) && !runs_benchmark(record))
        return;
    start_active_load(window);
    if (load_hold_end(window, window.clock->now())) {
        // Clearing the redraw mark hands the frame over to about_to_wait, which sleeps until the
        // hold ends and then sets the mark again.
        record.frame_deferred = true;
        window.redraw = false;
        return;
    }
    record.frame_deferred = false;
    window_frame_update(window);
    record.frame_incomplete = false;
    window.frame.window_maximised = record.maximized;
    // Before the redraw flag clears: a frame that only the hover asked for repaints less.
    if (record.frame)
        frame_prepare_renderer(window, *record.frame);
    window.redraw = false;
    // Without a renderer the window's state has still been updated; only drawing is left out.
    if (!record.frame)
        return;

    const auto start = std::chrono::steady_clock::now();
    WindowFrameHost host(shell, window);
    vorn::render::render_and_present(host, *record.frame);
    const auto draw = std::chrono::steady_clock::now() - start;
    record.presented = true;
    // A window being closed is not shown: window_take_down resets the shown flag, and without this
    // test a late frame would bring it back on screen.
    if (!record.shown && !record.close_in_progress && record.os_window) {
        // Shown only now: an unmapped window keeps no pixels, so the frame goes out again.
        shell.system.show_window(*record.os_window);
        record.shown = true;
        present_again(record);
        // The next frame follows at once, as after every window's creation.
        record.redraw_asked = true;
    }
    after_frame(shell, window, record, std::chrono::duration_cast<std::chrono::nanoseconds>(draw));
}

// Gives each timed part of the window its turn and collects when it next needs one. Work that is
// due is done now; work still ahead adds a deadline. The earliest is returned, or none when the
// loop may sleep until an event.
std::optional<core::MonoTime> about_to_wait(Shell& shell, WindowState& window)
{
    assert_on_event_loop();
    ShellWindow& record = shell_window_of(shell, window.number);
    // Read once, so that all the steps below judge their deadlines against the same instant.
    const core::MonoTime now = window.clock->now();
    Earliest earliest;

    if (window.notices.status) {
        if (now >= window.notices.status->expiry) {
            window.notices.status.reset();
            mark_redraw(window);
        } else {
            earliest.add(window.notices.status->expiry);
        }
    }
    if (std::optional<core::MonoTime> due = notice_idle_step(window, now))
        earliest.add(*due);
    if (std::optional<core::MonoTime> due = pending_chord_idle(window, now))
        earliest.add(*due);
    if (std::optional<core::MonoTime> due = settings_write_idle(window, now))
        earliest.add(*due);
    if (std::optional<core::MonoTime> due = hover_card_step(window, now))
        earliest.add(*due);
    if (std::optional<core::MonoTime> due = editor_commands_idle(window, now))
        earliest.add(*due);
    if (std::optional<core::MonoTime> due = breadcrumbs_idle(window, now))
        earliest.add(*due);
    // A caret in a window nobody can see does not blink, which spares the loop those wake-ups; a
    // benchmark window is the exception.
    const bool blinks = shell.options.cursor_blinking &&
                        ((!record.occluded && !record.minimized) || runs_benchmark(record));
    if (std::optional<core::MonoTime> due = caret_blink_step(window, now, blinks))
        earliest.add(*due);
    if (record.frame_deferred) {
        // No end means the load has finished, the time is up or another tab is active; in each
        // case the postponed frame is due now.
        if (std::optional<core::MonoTime> end = load_hold_end(window, now)) {
            earliest.add(*end);
        } else {
            record.frame_deferred = false;
            window.redraw = true;
        }
    }
    // Bound by reference, so the reset below clears the window's own wake time and the same fade
    // does not fire again on the next pass.
    if (std::optional<core::MonoTime>& wake = window.frame.scrollbar_fades.wake) {
        if (now >= *wake) {
            wake.reset();
            mark_redraw(window);
        } else {
            earliest.add(*wake);
        }
    }
    if (record.next_frame_at) {
        if (now >= *record.next_frame_at) {
            record.next_frame_at.reset();
            mark_redraw(window);
        } else {
            earliest.add(*record.next_frame_at);
        }
    }

    // Runs before the redraw test below, so a redraw that the hook asks for is seen in this same
    // pass.
    if (shell.hooks.idle) {
        if (std::optional<core::MonoTime> due = shell.hooks.idle(window, now))
            earliest.add(*due);
    }

    const bool visible = !record.occluded && !record.minimized;
    // Must stay after all the steps above, since they mark redraws. Testing earlier would let the
    // loop sleep with a changed window unpainted.
    if (frame_redraw_wanted(window) && record.os_window && (visible || runs_benchmark(record)))
        record.redraw_asked = true;
    return earliest.value();
}

void window_resized(Shell& shell, WindowState& window, std::uint32_t pixel_width,
                    std::uint32_t pixel_height)
{
    ShellWindow& record = shell_window_of(shell, window.number);
    // Sizes reported before the renderer exists are dropped; create_window reads the geometry
    // itself.
    if (!record.os_window || !record.frame)
        return;
    const OsWindowGeometry geometry = shell.system.geometry(*record.os_window);
    // A side of 0 becomes 1, so the renderer is not given an empty area.
    vorn::render::frame_renderer_resize(*record.frame, std::max<std::uint32_t>(pixel_width, 1),
                                        std::max<std::uint32_t>(pixel_height, 1),
                                        float(geometry.scale));
    // The layout size must be set before the refresh, which would otherwise work with the old
    // size.
    set_layout_size(window, geometry);
    refresh_window_state(window);
    mark_redraw(window);
    // A resize paints at once: the window system shows the new area only after a present.
    paint_window_frame(shell, window);
}

// An exposed window that has presented before gets its last frame again, with no layout or
// drawing. Otherwise there is nothing to resend, so a real frame is requested if the OS window
// exists.
void window_exposed(Shell& shell, WindowState& window)
{
    ShellWindow& record = shell_window_of(shell, window.number);
    if (record.presented) {
        present_again(record);
        return;
    }
    mark_redraw(window);
    record.redraw_asked = record.os_window.has_value();
}

// Hides the window but destroys nothing; the renderer and the OS window stay with the record. From
// here on other_live_windows no longer counts it.
void window_take_down(Shell& shell, ShellWindow& record)
{
    if (record.os_window)
        shell.system.hide_window(*record.os_window);
    record.shown = false;
    record.close_in_progress = true;
}

WindowPlacement window_placement_snapshot(Shell& shell, const ShellWindow& record)
{
    if (!record.os_window)
        return record.placement;
    const OsWindowGeometry geometry = shell.system.geometry(*record.os_window);
    // A maximised window's own size is not saved as its normal size. The remembered placement is
    // returned with the maximised flag set, so the former size survives.
    if (geometry.maximized) {
        WindowPlacement placement = record.placement;
        // Nothing was remembered, so the default size stands in as the normal one.
        if (placement.kind == PlacementKind::None) {
            placement.kind = PlacementKind::SizeOnly;
            placement.width = default_window_width;
            placement.height = default_window_height;
            placement.scale = geometry.scale;
        }
        placement.maximized = true;
        return placement;
    }
    WindowPlacement placement;
    // The position is optional in the geometry; without one only the size is saved.
    placement.kind = geometry.position ? PlacementKind::SizeAndPosition : PlacementKind::SizeOnly;
    if (geometry.position) {
        placement.x = geometry.position->x;
        placement.y = geometry.position->y;
    }
    // Sizes are saved in logical units, so 1800 pixels at scale 1.5 are stored as 1200, while the
    // position is stored as reported.
    placement.width = geometry.pixel_width / geometry.scale;
    placement.height = geometry.pixel_height / geometry.scale;
    placement.scale = geometry.scale;
    return placement;
}

} // namespace quorv::app
