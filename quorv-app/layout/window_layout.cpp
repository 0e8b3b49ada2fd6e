#include "quorv-app/layout/window_layout.h"

#include "quorv-core/saturating_cast.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

constexpr float k_margin = 6;
constexpr float k_top = 46;
constexpr float k_splitter = 6;
constexpr float k_row = 24;

float clampf(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

float progress_of(std::optional<float> spring, bool on)
{
    return clampf(spring.value_or(on ? 1.0F : 0.0F), 0, 1);
}

void shrink_height(Rect& rect, float by)
{
    rect.height = std::max(rect.height - by, 0.0F);
}

void shrink_width(Rect& rect, float by)
{
    rect.width = std::max(rect.width - by, 0.0F);
}

Rect lerp_rounded(const Rect& from, const Rect& to, float t)
{
    auto mix = [t](float a, float b) {
        return std::round(a + (b - a) * t);
    };
    const float left = mix(from.x, to.x);
    const float top = mix(from.y, to.y);
    const float right = mix(from.right(), to.right());
    const float bottom = mix(from.bottom(), to.bottom());
    return {left, top, std::max(right - left, 0.0F), std::max(bottom - top, 0.0F)};
}

void layout_sidebar_and_main(const LayoutInputs& in, float content_height, WindowLayout& out)
{
    const float sidebar_width =
        std::round(std::min(in.sidebar_setting, std::max(in.width - 320, 230.0F)));
    const float shown = progress_of(in.sidebar_spring, in.sidebar_shown);
    const float visible = std::round(sidebar_width * shown);
    const float x = k_margin - (sidebar_width - visible);
    const float inner = std::max(sidebar_width - 9, 0.0F);
    out.sidebar = {x, k_margin, inner, std::max(content_height - k_margin, 0.0F)};
    out.sidebar_header = {x, k_top, inner, 32};
    out.sidebar_body = {x, 78, inner, std::max(content_height - 78, 0.0F)};
    out.sidebar_splitter = {visible - 3, 0, shown >= 1 ? k_splitter : 0, content_height};
    out.sidebar_button = {14, 12, 28, 28};

    const float x0 = std::max(visible + 3, k_margin);
    const float main_width = std::max(in.width - k_margin - x0, 0.0F);
    out.top_bar = {x0, k_margin, main_width, 40};
    const float tab_x = std::max(x0 + 7, k_top);
    out.tab_row = {tab_x, k_margin, std::max(x0 + main_width - 8 - tab_x, 0.0F), 40};
    const float main_height = std::max(content_height - k_top, 0.0F);
    out.main = {x0, k_top, main_width, main_height};
    out.gutter = {x0, k_top, in.gutter_width, main_height};
    out.text = {x0 + in.gutter_width, k_top, std::max(main_width - in.gutter_width, 0.0F),
                main_height};
}

void layout_find_bar_and_picker(const LayoutInputs& in, float bottom_inset, WindowLayout& out)
{
    if (in.find_bar && in.active_tab) {
        const float width = clampf(out.main.width - 48, 0, 488);
        out.find_bar = {out.main.right() - 20 - width, 54, width, in.replace_row ? 72.0F : 36.0F};
    }
    const PickerShape& picker = in.picker;
    if (!picker.open)
        return;
    float extra = 24;
    if (picker.choice_list)
        extra = 0;
    else if (picker.split > 0 && picker.split < picker.items && picker.grouped_query)
        extra = 68;
    std::size_t rows = 1;
    if (picker.items > 0) {
        const float room = std::max(in.height - bottom_inset - k_top - 36 - 12 - extra - 16, 0.0F);
        const auto fit = saturating_cast<std::size_t>(std::floor(room / k_row));
        rows = std::min(picker.items, std::max<std::size_t>(1, std::min<std::size_t>(10, fit)));
    }
    const float width = clampf(in.width - 48, 0, 560);
    out.picker = {std::round((in.width - width) / 2), 54, width,
                  extra + k_row * static_cast<float>(rows) + 48};
}

void layout_git_log(const LayoutInputs& in, WindowLayout& out)
{
    if (!in.git_log_has_content)
        return;
    const float shown = progress_of(in.git_log_spring, in.git_log_shown);
    if (shown <= 0)
        return;
    const float main_bottom = out.main.bottom();
    if (in.git_log_docked) {
        out.git_log = {k_margin, k_top, in.width - 12, std::max(main_bottom - k_top, 0.0F)};
        return;
    }
    const float room = out.main.height - 126;
    if (room < 200)
        return;
    const float height = clampf(in.git_log_height.value_or(340), 200, room);
    const float visible = std::round(shown * (height + k_splitter));
    for (Rect* rect : {&out.main, &out.gutter, &out.text, &out.sidebar, &out.sidebar_body,
                       &out.sidebar_splitter})
        shrink_height(*rect, visible);
    out.git_log = {k_margin, main_bottom - visible + k_splitter, in.width - 12, height};
    if (shown >= 1)
        out.git_log_splitter = {k_margin, main_bottom - visible, in.width - 12, k_splitter};
}

enum class Place : std::uint8_t {
    Bottom,
    Right,
};

struct PanelPlan {
    std::size_t index = 0;
    Place place = Place::Bottom;
    float progress = 0;
};

void clear_editor(WindowLayout& out)
{
    for (Rect* rect : {&out.top_bar, &out.tab_row, &out.main, &out.gutter, &out.text})
        rect->width = 0;
    out.find_bar = {};
}

/// A maximised panel slides into the host from its side; at full progress it hides the editor.
void layout_maximised(const PanelPlan& plan, WindowLayout& out)
{
    const Rect& host = out.tool_panel_host;
    Rect panel = host;
    if (plan.place == Place::Right)
        panel.x += std::round((1 - plan.progress) * (host.width + k_splitter));
    else
        panel.y += std::round((1 - plan.progress) * (host.height + k_splitter));
    out.tool_panels[plan.index] = panel;
    if (plan.progress >= 1)
        clear_editor(out);
}

void layout_docked(const PanelPlan& plan, const ToolPanelShape& shape, WindowLayout& out)
{
    Rect panel;
    Rect splitter;
    if (plan.place == Place::Right) {
        const float room = out.main.width - 366;
        if (room < 280)
            return;
        const float width = clampf(shape.size <= 0 ? 480 : shape.size, 280, room);
        const float visible = std::round(plan.progress * (width + k_splitter));
        for (Rect* rect : {&out.top_bar, &out.tab_row, &out.main, &out.text})
            shrink_width(*rect, visible);
        out.find_bar.x -= visible;
        const float height = std::max(out.main.bottom() - out.top_bar.y, 0.0F);
        panel = {out.main.right() + k_splitter, out.top_bar.y, width, height};
        splitter = {out.main.right(), out.top_bar.y, k_splitter, height};
    } else {
        const float room = out.main.height - 126;
        if (room < 96)
            return;
        const float height = clampf(shape.size <= 0 ? 242 : shape.size, 96, room);
        const float visible = std::round(plan.progress * (height + k_splitter));
        for (Rect* rect : {&out.main, &out.gutter, &out.text})
            shrink_height(*rect, visible);
        panel = {out.main.x, out.main.bottom() + k_splitter, out.main.width, height};
        splitter = {out.main.x, out.main.bottom(), out.main.width, k_splitter};
    }
    if (shape.maximise_spring)
        panel = lerp_rounded(panel, out.tool_panel_host, clampf(*shape.maximise_spring, 0, 1));
    out.tool_panels[plan.index] = panel;
    if (plan.progress >= 1)
        out.tool_splitters[plan.index] = splitter;
}

void layout_tool_panels(const LayoutInputs& in, WindowLayout& out)
{
    out.tool_panel_host = {out.top_bar.x, out.top_bar.y, out.top_bar.width,
                           std::max(out.main.bottom() - out.top_bar.y, 0.0F)};
    // A swap runs the panels out of their old places and into the new ones.
    bool swapped = in.tool_panels_swapped;
    float place_factor = 1;
    if (in.tool_swap_spring) {
        const float v = clampf(*in.tool_swap_spring, 0, 1);
        if (v < 0.5F) {
            swapped = !swapped;
            place_factor = 1 - 2 * v;
        } else {
            place_factor = 2 * v - 1;
        }
    }
    std::array<PanelPlan, 2> plans{};
    std::optional<std::size_t> maximised;
    for (std::size_t i = 0; i < 2; ++i) {
        const ToolPanelShape& shape = in.tool_panels[i];
        const bool right = (i == 1) != swapped;
        plans[i] = {i, right ? Place::Right : Place::Bottom,
                    progress_of(shape.open_spring, shape.open) * place_factor};
        if (!maximised && (shape.maximised || shape.maximise_spring))
            maximised = i;
    }
    // The right panel first: the bottom one spans only the width it leaves.
    if (plans[0].place != Place::Right)
        std::swap(plans[0], plans[1]);
    for (const PanelPlan& plan : plans) {
        const ToolPanelShape& shape = in.tool_panels[plan.index];
        if ((maximised && *maximised != plan.index) || plan.progress <= 0)
            continue;
        if (shape.maximised && !shape.maximise_spring)
            layout_maximised(plan, out);
        else
            layout_docked(plan, shape, out);
    }
}

void layout_outline_and_filter(const LayoutInputs& in, WindowLayout& out)
{
    if (in.outline == OutlinePlace::ToolPanel && in.outline_visible && in.outline_panel < 2) {
        const Rect& panel = out.tool_panels[in.outline_panel];
        const float offset = panel.y < k_top ? 40.0F : 36.0F;
        out.outline = {panel.x, panel.y + offset, panel.width,
                       std::max(panel.height - offset, 0.0F)};
    }
    Rect& body = out.sidebar_body;
    if (in.outline == OutlinePlace::Sidebar && in.sidebar_view == SidebarView::Tree) {
        float list = 0;
        if (!in.outline_collapsed)
            list = std::max(std::min(std::max(in.outline_height, 72.0F), body.height - 101), 0.0F);
        if (in.outline_spring)
            list = std::max(*in.outline_spring, 0.0F);
        const float height = std::min(body.height, list + 29);
        out.outline = {body.x, body.bottom() - height, body.width, height};
        shrink_height(body, height);
    }
    if (!in.tree_filter)
        return;
    if (in.sidebar_view == SidebarView::Other) {
        body.width = 0;
        body.height = 0;
    } else if (body.height > 0) {
        out.sidebar_filter = {body.x + 8, body.y, std::max(body.width - 16, 0.0F), k_row};
        const float moved = std::min(body.height, 32.0F);
        body.y += moved;
        body.height -= moved;
    }
}

void layout_anchored_picker(const LayoutInputs& in, float bottom_inset, WindowLayout& out)
{
    const PickerAnchor& anchor = *in.picker.anchor;
    float header = anchor.tall_header ? 72.0F : 38.0F;
    if (anchor.reference_list && anchor.mode < 3)
        header += 129;
    const Rect& element = anchor.element;
    float width = 0;
    float x = element.x;
    switch (anchor.mode) {
    case 2:
        width = std::min(in.width - 16, 284.0F);
        break;
    case 3:
        width = clampf(out.sidebar.width - 16, 260, 420);
        break;
    case 4:
        width = std::min(in.width - 16, 420.0F);
        x = element.right() + 4;
        break;
    case 5:
        width = std::min({in.width - 16, element.width, 420.0F});
        break;
    case 6:
        width = std::min(in.width - 16, 420.0F);
        x = std::round((in.width - width) / 2);
        break;
    default:
        width = clampf(element.width, 260, 420);
        break;
    }
    width = std::max(width, 0.0F);
    x = std::max(x, 8.0F);
    // Whole rows, as many as fit between the anchor and the window edge, at most 16.
    const bool above = anchor.mode == 2;
    float top = anchor.mode == 6   ? 62.0F
                : anchor.mode == 4 ? element.y
                : anchor.mode == 5 ? element.bottom() + 9
                                   : element.bottom() + 4;
    const float room = above ? element.y - 4 - 8 : in.height - bottom_inset - 8 - top;
    const auto fit = saturating_cast<std::size_t>(std::floor((room - header) / k_row));
    const std::size_t rows = std::min({in.picker.items, std::size_t{16}, fit});
    const float height = header + k_row * static_cast<float>(rows);
    if (above)
        top = element.y - 4 - height;
    out.picker = {x, std::max(top, 0.0F), width, height};
}

} // namespace

WindowLayout compute_window_layout(const LayoutInputs& in)
{
    WindowLayout out;
    const float width = std::max(in.width, 0.0F);
    const float height = std::max(in.height, 0.0F);
    LayoutInputs sized = in;
    sized.width = width;
    sized.height = height;
    const float bottom_inset = in.status_bar || in.prompt_at_bottom ? 26.0F : 6.0F;
    const float content_height = std::max(height - bottom_inset, 0.0F);
    out.window = {0, 0, width, height};

    layout_sidebar_and_main(sized, content_height, out);
    layout_find_bar_and_picker(sized, bottom_inset, out);
    out.status_strip = {0, height - bottom_inset, width, bottom_inset};
    const float scale = in.scale > 0 ? in.scale : 1;
    const auto row_pixels = std::max(saturating_cast<std::uint32_t>(std::floor(2 * scale)), 2U);
    out.minimap_row_height = static_cast<float>(row_pixels) / scale;

    layout_git_log(sized, out);
    layout_tool_panels(sized, out);
    if (in.own_decorations && !in.fullscreen) {
        out.window_buttons = {width - 100, 12, 88, 28};
        out.tab_row.width =
            std::min(out.tab_row.width, std::max(width - 104 - out.tab_row.x, 0.0F));
    }
    if (in.picker.open && in.picker.anchor)
        layout_anchored_picker(sized, bottom_inset, out);
    layout_outline_and_filter(sized, out);
    return out;
}

float editor_gutter_width(std::uint64_t line_count, float char_width, bool line_numbers,
                          float marker_columns, float change_bar)
{
    if (!line_numbers)
        return 5 + change_bar;
    std::uint64_t digits = 1;
    for (std::uint64_t n = std::max<std::uint64_t>(line_count, 1); n >= 10; n /= 10)
        ++digits;
    return static_cast<float>(digits + 1) * char_width + 18 + marker_columns + change_bar;
}

} // namespace quorv::app
