#include "quorv-app/tabs/tab_row.h"

#include "quorv-app/theme/theme.h"
#include "quorv-app/tabs/header_buttons.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(TabRow, SuffixIsTheShortestRunNoOtherTabShares)
{
    struct Case {
        std::string path;
        std::vector<std::string_view> others;
        std::optional<std::string> suffix;
    };
    const Case cases[] = {
        {"/w/a/f.txt", {"/w/b/f.txt"}, "a"},
        {"/w/a/x/f.txt", {"/w/b/x/f.txt"}, "a/x"},
        {"/w/a/x/f.txt", {"/w/b/x/f.txt", "/w/c/y/f.txt"}, "a/x"},
        // Every run shared (the same folder under another root spelling): the whole chain.
        {"/w/f.txt", {"/w/f.txt"}, "w"},
        {"f.txt", {"/w/f.txt"}, std::nullopt},
        {"/f.txt", {"/w/f.txt"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tab_title_suffix(c.path, c.others), c.suffix);
    }
}

TEST(TabRow, FullNamesWidenTheLargestTab)
{
    EXPECT_EQ(tab_max_width(1000, false), 180);
    EXPECT_EQ(tab_max_width(1000, true), 929);
    EXPECT_EQ(tab_max_width(200, true), 180);
}

TEST(TabRow, LabelsGetSuffixesMinimumWidthAndMiddleEllipsis)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::vector<TabSource> tabs = {
        {"a.txt", "/w/a.txt"},
        {"a.txt", "/w/sub/a.txt"},
        {"b", "/w/b"},
        {"a-really-long-file-name-that-cannot-fit-in-one-tab.txt", "/w/long.txt"},
        {"Untitled", std::nullopt},
        {"Untitled", std::nullopt},
    };
    const std::vector<TabLabel> labels = tab_labels(*fonts, tabs, TabMetrics{});
    ASSERT_EQ(labels.size(), tabs.size());
    EXPECT_EQ(labels[0].suffix, "w");
    EXPECT_EQ(labels[1].suffix, "sub");
    EXPECT_EQ(labels[2].suffix, std::nullopt);
    EXPECT_EQ(labels[2].width, 80);
    EXPECT_FALSE(labels[2].shortened);
    EXPECT_EQ(labels[3].width, 180);
    EXPECT_TRUE(labels[3].shortened);
    EXPECT_NE(labels[3].title.find("\u2026"), std::string::npos);
    EXPECT_EQ(labels[3].title.rfind("a-", 0), 0U);
    EXPECT_TRUE(labels[3].title.ends_with(".txt"));
    // Pathless tabs with one title have nothing to tell them apart by.
    EXPECT_EQ(labels[4].suffix, std::nullopt);
    EXPECT_EQ(labels[5].suffix, std::nullopt);
}

TEST(TabRow, TitlesStayWholeWhileTheRowHasRoom)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string name = "a-rather-long-source-file-name.cpp";
    const std::vector<TabSource> one = {{name, "/w/one.cpp"}};
    const std::vector<TabLabel> roomy = tab_row_labels(*fonts, one, TabMetrics{}, 1000, false);
    EXPECT_EQ(roomy.at(0).title, name);
    EXPECT_GT(roomy.at(0).width, 180);
    // Once the tabs would overflow the row, each is held to the short cap again.
    const std::vector<TabSource> many(8, TabSource{name, "/w/one.cpp"});
    for (const TabLabel& label : tab_row_labels(*fonts, many, TabMetrics{}, 1000, false)) {
        EXPECT_EQ(label.width, 180);
        EXPECT_TRUE(label.shortened);
    }
}

std::vector<TabLabel> fixed_labels(std::size_t count, float width)
{
    std::vector<TabLabel> labels(count);
    for (TabLabel& label : labels)
        label.width = width;
    return labels;
}

TEST(TabRow, OverflowStartsWhenTheNewTabButtonNoLongerFits)
{
    // Four 96-px tabs and their gaps take 400 px.
    const std::vector<TabLabel> labels = fixed_labels(4, 96);
    const TabRowGeometry fits = tab_row_layout({10, 6, 428, 40}, labels, 0, 1);
    EXPECT_FALSE(fits.overflowing);
    EXPECT_EQ(fits.tabs_rect.width, 428);
    EXPECT_EQ(fits.new_tab_button.x, 410);
    EXPECT_EQ(fits.new_tab_button.y, 12);

    const TabRowGeometry over = tab_row_layout({10, 6, 427, 40}, labels, 0, 1);
    EXPECT_TRUE(over.overflowing);
    EXPECT_EQ(over.tabs_rect.width, 427 - 64);
    EXPECT_EQ(over.tab_list_button.x, 10 + 427 - 28);
    EXPECT_EQ(over.new_tab_button.x, 10 + 427 - 64 + 6);
}

TEST(TabRow, ActiveTabIsScrolledIntoViewWithAMargin)
{
    const std::vector<TabLabel> labels = fixed_labels(10, 96);
    const Rect row{0, 0, 364, 40}; // viewport 300
    EXPECT_EQ(tab_row_layout(row, labels, 0, 1).scroll, 0);
    // Tab 5 spans [500, 596): its right edge plus 24 px ends the viewport.
    EXPECT_EQ(tab_row_layout(row, labels, 5, 1).scroll, 596 + 24 - 300);
    // The last tab: the scroll stops at the end of the strip.
    EXPECT_EQ(tab_row_layout(row, labels, 9, 1).scroll, 1000 - 300);
    // Fractional scrolls snap to device pixels.
    const std::vector<TabLabel> odd = fixed_labels(10, 96.3F);
    const float scroll = tab_row_layout(row, odd, 5, 2).scroll;
    EXPECT_EQ(scroll * 2, std::round(scroll * 2));
}

TEST(TabRow, ScrollIsKeptOnceTheActiveTabWasRevealed)
{
    const std::vector<TabLabel> labels = fixed_labels(10, 96);
    const Rect row{0, 0, 364, 40}; // viewport 300
    // Scrolled away by the user after the reveal: the scroll stays, clamped to the strip.
    EXPECT_EQ(tab_row_layout(row, labels, 5, 1, {40, false, 0}).scroll, 40);
    EXPECT_EQ(tab_row_layout(row, labels, 5, 1, {900, false, 0}).scroll, 700);
    // Still to be revealed: a tab left of the view comes in with its margin.
    EXPECT_EQ(tab_row_layout(row, labels, 1, 1, {400, true, 0}).scroll, 100 - 24);

    // The new-tab button waits right of a closing tab that still shows.
    const std::vector<TabLabel> two = fixed_labels(2, 96);
    EXPECT_EQ(tab_row_layout({0, 0, 600, 40}, two, 0, 1, {0, true, 250}).new_tab_button.x, 250);
    EXPECT_EQ(tab_row_layout({0, 0, 600, 40}, two, 0, 1, {0, true, 150}).new_tab_button.x, 200);
}

TEST(TabRow, HeaderButtonsTakeTheRowEndWhenThereIsRoom)
{
    const HeaderButtonShown preview{false, 1, 0, 0};
    Rect narrow{0, 0, 183, 40};
    EXPECT_EQ(header_buttons_take(narrow, preview).preview_switch, Rect{});
    EXPECT_EQ(narrow.width, 183);
    Rect row{10, 6, 184, 40};
    EXPECT_EQ(header_buttons_take(row, {}).preview_switch, Rect{});
    EXPECT_EQ(row.width, 184);
    EXPECT_EQ(header_buttons_take(row, preview).preview_switch, (Rect{102, 12, 92, 28}));
    EXPECT_EQ(row.width, 88);

    // Every button, right to left; a half-shown switch takes half its room.
    Rect wide{0, 0, 400, 40};
    const HeaderButtons all = header_buttons_take(wide, {true, 0.5F, 1, 1});
    EXPECT_EQ(all.move_to_panel, (Rect{372, 6, 28, 28}));
    EXPECT_EQ(all.preview_switch, (Rect{322, 6, 46, 28}));
    EXPECT_EQ(all.open_in_browser, (Rect{292, 6, 28, 28}));
    EXPECT_EQ(all.run_file, (Rect{260, 6, 28, 28}));
    EXPECT_EQ(wide.width, 256);
    // Too narrow for the run button once the others took their room.
    Rect tight{0, 0, 143, 40};
    const HeaderButtons some = header_buttons_take(tight, {false, 0, 1, 1});
    EXPECT_EQ(some.open_in_browser.width, 28);
    EXPECT_EQ(some.run_file, Rect{});

    const std::array<Rect, 3> segments = preview_switch_segments({100, 10, 92, 28});
    EXPECT_EQ(segments[0], (Rect{100, 10, 28, 28}));
    EXPECT_EQ(segments[1], (Rect{132, 10, 28, 28}));
    EXPECT_EQ(segments[2], (Rect{164, 10, 28, 28}));
    const std::array<Rect, 3> half = preview_switch_segments({0, 0, 46, 28});
    EXPECT_EQ(half[2], (Rect{32, 0, 14, 28}));
}

vorn::render::testing::PixelBuffer render_rows(vorn::render::FontSystem& fonts, float scale)
{
    constexpr float width = 640;
    constexpr float height = 100;
    const std::shared_ptr<const Theme> theme = default_theme(true);
    vorn::render::testing::TextCanvas surface(
        fonts, static_cast<std::uint32_t>(std::lround(width * scale)),
        static_cast<std::uint32_t>(std::lround(height * scale)), scale, 5,
        vorn::render::color_pack_argb(theme->card));
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;

    // A short row: two tabs with one name told apart, the close button hovered, two modified
    // tabs (the active one among them shows its dot, not the close button).
    const std::vector<TabSource> few = {
        {"a.txt", "/w/a.txt"}, {"a.txt", "/w/sub/a.txt"}, {"main.cpp", "/w/main.cpp"}};
    const std::vector<TabLabel> few_labels = tab_labels(fonts, few, TabMetrics{});
    const std::vector<std::uint64_t> few_ids = {1, 2, 3};
    const bool few_modified[] = {true, false, true};
    Rect row{8, 4, 624, 40};
    const Rect toggle = header_buttons_take(row, {false, 1, 0, 0}).preview_switch;
    paint_preview_switch(surface.canvas, *theme, toggle, 1, 2);
    TabPaintInput input;
    input.row = row;
    input.labels = few_labels;
    input.sources = few;
    input.ids = few_ids;
    input.modified = few_modified;
    input.active = 0;
    input.hovered = 1;
    input.hovered_close = true;
    paint_tabs(surface.canvas, *theme, input);

    // Twelve tabs, the active one in the middle: both edges fade and the list button shows.
    std::vector<TabSource> many;
    for (const char* name : {"a.txt", "b.rs", "c.py", "Makefile", "d.go", "README.md", "e.js",
                             "f.ts", "g.c", "h.h", "i.json", "a.txt"})
        many.push_back({name, std::string("/w/") + (many.size() == 11 ? "sub/" : "") + name});
    const std::vector<TabLabel> many_labels = tab_labels(fonts, many, TabMetrics{});
    const std::vector<std::uint64_t> many_ids(many.size(), 0);
    const std::vector<bool> none(many.size(), false);
    TabPaintInput crowded;
    crowded.row = {8, 52, 624, 40};
    crowded.labels = many_labels;
    crowded.sources = many;
    crowded.ids = many_ids;
    crowded.active = 6;
    paint_tabs(surface.canvas, *theme, crowded);
    return std::move(surface.buffer);
}

TEST(TabRow, MatchesReviewedGolden)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    for (const float scale : {1.0F, 2.0F}) {
        const std::string name = "tab_row_s" + std::to_string(static_cast<int>(scale));
        SCOPED_TRACE(name);
        const vorn::render::testing::GoldenResult result =
            vorn::render::testing::golden_compare(render_rows(*fonts, scale), name, 2, "quorv-app");
        ASSERT_TRUE(result.found) << "golden image missing";
        ASSERT_TRUE(result.same_size);
        EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
    }
}

} // namespace
} // namespace quorv::app
