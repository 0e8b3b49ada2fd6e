/*
 * Checks `compute_window_layout` and `editor_gutter_width` against fixed expected numbers. The
 * main test is a table: a setup function alters a fresh `base()` window, the layout is computed
 * once for the case, and small getters pick out the rectangles to compare. Two plain tests cover
 * both tool panels open together, the minimap row height at several scales, and the gutter width.
 * Rectangles are compared exactly, and an expected `{}` stands for a region that is not shown.
 */
#include "quorv-app/layout/window_layout.h"

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of `Rect`
// and outside the unnamed namespace below.
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

namespace {

/// A 1200 x 800 window with the status bar, a 300-px sidebar, a 40-px gutter and an active tab.
LayoutInputs base(float width = 1200, float height = 800)
{
    LayoutInputs in;
    in.width = width;
    in.height = height;
    in.gutter_width = 40;
    in.active_tab = true;
    return in;
}

using Getter = std::function<Rect(const WindowLayout&)>;

Getter field(Rect WindowLayout::*member)
{
    return [member](const WindowLayout& layout) {
        return layout.*member;
    };
}

// A pointer to a `Rect` member cannot name an array element, so the panel arrays need getters by
// index. The index is not checked and must be 0 or 1.
Getter panel(std::size_t index)
{
    return [index](const WindowLayout& layout) {
        return layout.tool_panels[index];
    };
}

Getter splitter(std::size_t index)
{
    return [index](const WindowLayout& layout) {
        return layout.tool_splitters[index];
    };
}

struct Expect {
    const char* what;
    Getter get;
    Rect rect;
};

struct Case {
    const char* name;
    std::function<void(LayoutInputs&)> setup;
    std::vector<Expect> expected;
};

TEST(WindowLayout, RectanglesOfWindowSizesAndPanelStates)
{
    using L = WindowLayout;
    const std::vector<Case> cases = {
        {"plain window with the find bar and its replace row",
         [](LayoutInputs& in) {
             // The sidebar runs from 6 to 297, its splitter to 303, and the main column from there
             // to 1194, 6 px short of the window edge. The strip begins at 800 - 26 = 774, so main
             // is 774 - 46 = 728 high; the 40-px gutter leaves 891 - 40 = 851 for the text.
             in.find_bar = true;
             in.replace_row = true;
         },
         {{"sidebar", field(&L::sidebar), {6, 6, 291, 768}},
          {"sidebar header", field(&L::sidebar_header), {6, 46, 291, 32}},
          {"sidebar body", field(&L::sidebar_body), {6, 78, 291, 696}},
          {"sidebar splitter", field(&L::sidebar_splitter), {297, 0, 6, 774}},
          {"top bar", field(&L::top_bar), {303, 6, 891, 40}},
          {"tab row", field(&L::tab_row), {310, 6, 876, 40}},
          {"main", field(&L::main), {303, 46, 891, 728}},
          {"gutter", field(&L::gutter), {303, 46, 40, 728}},
          {"text", field(&L::text), {343, 46, 851, 728}},
          {"find bar", field(&L::find_bar), {686, 54, 488, 72}},
          {"status strip", field(&L::status_strip), {0, 774, 1200, 26}}}},
        {"a narrow window keeps 230 px of sidebar and has no room for a right panel",
         [](LayoutInputs& in) {
             // With 230 px of sidebar, main starts at 233 and has 494 - 233 = 261 px, far below
             // what a right panel needs.
             in.width = 500;
             in.tool_panels[1].open = true;
         },
         {{"sidebar", field(&L::sidebar), {6, 6, 221, 768}},
          {"main", field(&L::main), {233, 46, 261, 728}},
          {"right panel", panel(1), {}}}},
        {"hidden status bar: a 6-px strip, 20 px more for sidebar and main",
         [](LayoutInputs& in) { in.status_bar = false; },
         {{"status strip", field(&L::status_strip), {0, 794, 1200, 6}},
          {"sidebar", field(&L::sidebar), {6, 6, 291, 788}},
          {"main", field(&L::main), {303, 46, 891, 748}}}},
        {"a right panel needs a main area of 646 px",
         [](LayoutInputs& in) {
             // 658 less two 6-px margins is 646: 360 for main, 6 for the splitter and 280 for the
             // panel. The hidden sidebar is not zeroed but moved left by its 300 px, from 6 to
             // -294, while its splitter shrinks to width 0.
             in.width = 658;
             in.height = 600;
             in.sidebar_shown = false;
             in.tool_panels[1].open = true;
         },
         {{"sidebar", field(&L::sidebar), {-294, 6, 291, 568}},
          {"sidebar splitter", field(&L::sidebar_splitter), {-3, 0, 0, 574}},
          {"main", field(&L::main), {6, 46, 360, 528}},
          {"right panel", panel(1), {372, 6, 280, 568}}}},
        {"one pixel less hides it",
         [](LayoutInputs& in) {
             in.width = 657;
             in.height = 600;
             in.sidebar_shown = false;
             in.tool_panels[1].open = true;
         },
         {{"main", field(&L::main), {6, 46, 645, 528}}, {"right panel", panel(1), {}}}},
        {"the bottom panel half open has no splitter yet",
         [](LayoutInputs& in) {
             // Fully open, panel and splitter take 242 + 6 = 248 px; half of that is 124, so main
             // keeps 728 - 124 = 604. The panel is not squeezed but slides: its top is at 46 + 604
             // + 6 = 656 and its lower part lies past the window's bottom edge.
             in.tool_panels[0].open = true;
             in.tool_panels[0].open_spring = 0.5F;
         },
         {{"main", field(&L::main), {303, 46, 891, 604}},
          {"bottom panel", panel(0), {303, 656, 891, 242}},
          {"bottom splitter", splitter(0), {}}}},
        {"the git log panel below the main area",
         [](LayoutInputs& in) {
             // The log lies below both columns, so sidebar and main end at its splitter: 774 - 340
             // - 6 = 428.
             in.git_log_shown = true;
             in.git_log_has_content = true;
         },
         {{"main", field(&L::main), {303, 46, 891, 382}},
          {"sidebar", field(&L::sidebar), {6, 6, 291, 422}},
          {"sidebar body", field(&L::sidebar_body), {6, 78, 291, 350}},
          {"git log", field(&L::git_log), {6, 434, 1188, 340}},
          {"git log splitter", field(&L::git_log_splitter), {6, 428, 1188, 6}}}},
        {"a maximised right panel fills the host and hides the editor",
         [](LayoutInputs& in) {
             in.find_bar = true;
             in.tool_panels[0].open = true;
             in.tool_panels[1].open = true;
             in.tool_panels[1].maximised = true;
         },
         {{"host", field(&L::tool_panel_host), {303, 6, 891, 768}},
          {"right panel", panel(1), {303, 6, 891, 768}},
          {"other panel", panel(0), {}},
          {"main", field(&L::main), {303, 46, 0, 728}},
          {"find bar", field(&L::find_bar), {}}}},
        {"half-way through a swap both panels are at progress 0",
         [](LayoutInputs& in) {
             in.tool_panels[0].open = true;
             in.tool_panels[1].open = true;
             in.tool_panels_swapped = true;
             in.tool_swap_spring = 0.5F;
         },
         {{"main", field(&L::main), {303, 46, 891, 728}},
          {"panel 0", panel(0), {}},
          {"panel 1", panel(1), {}}}},
        {"own decorations narrow the tab row; a sliding sidebar moves the main column",
         [](LayoutInputs& in) {
             // Half of the 300 px is 150, which moves the sidebar from 6 to -144 and main from 303
             // to 153. The tab row ends at 160 + 936 = 1096, 4 px before the window buttons.
             in.own_decorations = true;
             in.sidebar_spring = 0.5F;
         },
         {{"window buttons", field(&L::window_buttons), {1100, 12, 88, 28}},
          {"sidebar", field(&L::sidebar), {-144, 6, 291, 768}},
          {"tab row", field(&L::tab_row), {160, 6, 936, 40}},
          {"main", field(&L::main), {153, 46, 1041, 728}}}},
        {"an empty picker shows one row",
         [](LayoutInputs& in) {
             in.width = 1000;
             in.picker.open = true;
         },
         {{"picker", field(&L::picker), {220, 54, 560, 96}}}},
        {"three items show three rows",
         [](LayoutInputs& in) {
             // Two rows more than the empty picker add 2 x 24 px: 96 + 48 = 144.
             in.picker.open = true;
             in.picker.items = 3;
         },
         {{"picker", field(&L::picker), {320, 54, 560, 144}}}},
        {"grouped items in a low window",
         [](LayoutInputs& in) {
             // Fifty items do not fit, so the height is cut: 54 + 212 = 266, 8 px above the strip
             // at 300 - 26 = 274.
             in.height = 300;
             in.picker.open = true;
             in.picker.items = 50;
             in.picker.split = 4;
             in.picker.grouped_query = true;
         },
         {{"picker", field(&L::picker), {320, 54, 560, 212}}}},
        {"the outline at the bottom of the sidebar and the tree filter above",
         [](LayoutInputs& in) {
             // The filter ends at 78 + 24 = 102, the body starts 8 px lower and ends where the
             // outline begins, 110 + 563 = 673.
             in.outline = OutlinePlace::Sidebar;
             in.outline_height = 50;
             in.tree_filter = true;
         },
         {{"outline", field(&L::outline), {6, 673, 291, 101}},
          {"filter", field(&L::sidebar_filter), {14, 78, 275, 24}},
          {"sidebar body", field(&L::sidebar_body), {6, 110, 291, 563}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInputs in = base();
        c.setup(in);
        const WindowLayout layout = compute_window_layout(in);
        for (const Expect& e : c.expected) {
            SCOPED_TRACE(e.what);
            EXPECT_EQ(e.get(layout), e.rect);
        }
    }
}

TEST(WindowLayout, PanelArraysAndMinimapRows)
{
    LayoutInputs in = base();
    in.tool_panels[0].open = true;
    in.tool_panels[1].open = true;
    const WindowLayout layout = compute_window_layout(in);
    // The right panel takes its width first; the bottom one spans what is left.
    EXPECT_EQ(layout.tool_panels[1], (Rect{714, 6, 480, 768}));
    // The right panel's splitter takes 708 to 714, which leaves 708 - 303 = 405 px of width here.
    EXPECT_EQ(layout.tool_panels[0], (Rect{303, 532, 405, 242}));
    EXPECT_EQ(layout.tool_splitters[0], (Rect{303, 526, 405, 6}));

    // A row is a whole number of device pixels divided by the scale: 2 / 1.25 = 1.6 and 3 / 1.5 =
    // 2. A scale of 0 must still give 2 instead of dividing by zero.
    for (auto [scale, row] : {std::pair{1.0F, 2.0F}, {1.25F, 1.6F}, {1.5F, 2.0F}, {0.0F, 2.0F}}) {
        in.scale = scale;
        EXPECT_FLOAT_EQ(compute_window_layout(in).minimap_row_height, row) << scale;
    }
}

TEST(WindowLayout, GutterWidth)
{
    // One digit more than the line count has is reserved: 9 gives two and 100 gives four. A count
    // of 0 is treated as one digit. Without line numbers the marker columns are dropped too.
    EXPECT_FLOAT_EQ(editor_gutter_width(9, 8, true, 0, 0), 2 * 8 + 18);
    EXPECT_FLOAT_EQ(editor_gutter_width(100, 8, true, 12, 3), 4 * 8 + 18 + 12 + 3);
    EXPECT_FLOAT_EQ(editor_gutter_width(0, 8, true, 0, 0), 2 * 8 + 18);
    EXPECT_FLOAT_EQ(editor_gutter_width(100, 8, false, 12, 3), 5 + 3);
}

} // namespace
} // namespace quorv::app
