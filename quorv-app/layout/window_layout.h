#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorv::app {

/// A rectangle in logical pixels. A rectangle that does not apply is all zeros.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

/// The rectangles of every region of a window, recomputed by `refresh_window_state` and read
/// by the painters and hit-testing.
struct WindowLayout {
    Rect window;
    Rect sidebar;
    /// The 32-px header row of the sidebar.
    Rect sidebar_header;
    Rect sidebar_body;
    /// Where the outline panel shows (sidebar or tool panel); zero when hidden.
    Rect outline;
    /// The 24-px filter field row at the top of the sidebar body; zero when closed.
    Rect sidebar_filter;
    /// The 6-px resize handle at the sidebar's right edge.
    Rect sidebar_splitter;
    Rect sidebar_button;
    Rect top_bar;
    /// The window-control buttons; zero with system decorations.
    Rect window_buttons;
    /// The active pane's tab row and editor rectangles.
    Rect tab_row;
    Rect main;
    Rect gutter;
    Rect text;
    Rect minimap;
    Rect find_bar;
    Rect picker;
    /// The bottom strip: the status bar, or a 6-px margin.
    Rect status_strip;
    /// Tool panel 1 is the terminal panel.
    std::array<Rect, 2> tool_panels{};
    std::array<Rect, 2> tool_splitters{};
    /// What a maximised tool panel fills.
    Rect tool_panel_host;
    Rect git_log;
    Rect git_log_splitter;
    /// One minimap row: whole device pixels (at least 2), in logical pixels.
    float minimap_row_height = 2;

    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

/// A tool panel as the layout sees it. Springs are the current values of running animations;
/// none when the animation has settled.
struct ToolPanelShape {
    bool open = false;
    std::optional<float> open_spring;
    /// The user's size (width at the right, height at the bottom); 0 or less for the default.
    float size = 0;
    bool maximised = false;
    std::optional<float> maximise_spring;
};

/// Where an anchored picker (a choice list of the git panel) hangs. Mode 2 above a status-bar
/// element, 3 below a sidebar element, 4 beside the history element, 5 below a form field, 6
/// centred near the top; other modes below the commit message field.
struct PickerAnchor {
    std::uint8_t mode = 0;
    /// The element's rectangle from the last paint (a zero rectangle when not painted).
    Rect element;
    /// The git reference choice list (adds its filter band in modes below 3).
    bool reference_list = false;
    /// The form choice list with the taller header.
    bool tall_header = false;
};

struct PickerShape {
    bool open = false;
    std::size_t items = 0;
    /// Where the first group of items ends; a value strictly between 0 and `items` splits the
    /// list in two groups.
    std::size_t split = 0;
    /// A command query, or a plain file query of the default mode.
    bool grouped_query = false;
    /// One of the picker's optional choice lists is present.
    bool choice_list = false;
    std::optional<PickerAnchor> anchor;
};

enum class OutlinePlace : std::uint8_t {
    Hidden,
    Sidebar,
    ToolPanel,
};

enum class SidebarView : std::uint8_t {
    Tree,
    /// The sidebar's second view (search), where the tree filter hides the body.
    Other,
};

/// Everything the window geometry depends on.
struct LayoutInputs {
    float width = 0;
    float height = 0;
    /// Device pixels per logical pixel.
    float scale = 1;
    bool status_bar = true;
    /// A prompt shown at the bottom of the window keeps the status strip's height.
    bool prompt_at_bottom = false;

    float sidebar_setting = 300;
    bool sidebar_shown = true;
    std::optional<float> sidebar_spring;
    SidebarView sidebar_view = SidebarView::Tree;
    bool tree_filter = false;

    OutlinePlace outline = OutlinePlace::Hidden;
    /// The tool panel that hosts the outline, and whether it shows there.
    std::uint8_t outline_panel = 0;
    bool outline_visible = false;
    float outline_height = 200;
    bool outline_collapsed = false;
    /// The list height while its animation runs.
    std::optional<float> outline_spring;

    /// Width of the active document's gutter (`editor_gutter_width`).
    float gutter_width = 0;
    bool active_tab = false;
    bool find_bar = false;
    bool replace_row = false;

    PickerShape picker;

    bool git_log_shown = false;
    bool git_log_has_content = false;
    std::optional<float> git_log_spring;
    std::optional<float> git_log_height;
    bool git_log_docked = false;

    std::array<ToolPanelShape, 2> tool_panels{};
    /// Panel 0 at the right and panel 1 at the bottom instead of the other way round.
    bool tool_panels_swapped = false;
    std::optional<float> tool_swap_spring;

    /// The program draws its own window decorations.
    bool own_decorations = false;
    bool fullscreen = false;
};

/// The window's rectangles for the inputs. Sizes never go negative; a panel without room for
/// its smallest size stays hidden.
WindowLayout compute_window_layout(const LayoutInputs& in);

/// The gutter width of a document: with line numbers, room for the digits of the line count
/// plus one, 18 px and the marker columns; without, 5 px; plus the change-bar column.
float editor_gutter_width(std::uint64_t line_count, float char_width, bool line_numbers,
                          float marker_columns, float change_bar);

} // namespace quorv::app
