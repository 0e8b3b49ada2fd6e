/*
 * Paints the root frame of a window offscreen and checks both the pixels and the records it leaves
 * in the frame state. FrameWindow holds the window, its layout and a renderer, and its helpers add
 * panes, log tabs and terminal groups before a paint. The golden tests compare with stored
 * pictures, the clipped ones compare frames painted in the same run. The others look at hit
 * records, at model state that painting must not change, and at records carried from one frame to
 * the next. The RootFrame tests run at scales 1 and 2.
 */
#include "quorv-app/shell/root_frame.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/breadcrumbs/breadcrumbs.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/language.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

constexpr float k_width = 1280;
constexpr float k_height = 800;

/// A window without an OS window, laid out at 1280 x 800, painted offscreen.
class FrameWindow {
public:
    // The layout stays 1280 x 800 logical units at either scale and only the device size grows:
    // scale 2 gives a buffer of 2560 x 1600 pixels.
    explicit FrameWindow(float scale)
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, scale))
        , device_width(static_cast<std::uint32_t>(k_width * scale))
        , device_height(static_cast<std::uint32_t>(k_height * scale))
    {
        LayoutInputs& in = window.layout_inputs;
        in.width = k_width;
        in.height = k_height;
        in.scale = scale;
        in.own_decorations = true;
        // Gives tool panel 1 a slot in the layout, which add_terminal_groups divides. A test that
        // wants the panel closed has to clear this and lay out again.
        in.tool_panels[1].open = true;
        relayout();
        // Frames compared with each other must not see time pass between them (transitions,
        // the tooltip's delay).
        window.clock = &clock;
        window.frame.animation.clock = &clock;
    }

    // The layout is a computed copy of the inputs, so a change to layout_inputs has no effect on
    // painting until this runs.
    void relayout() { window.layout = compute_window_layout(window.layout_inputs); }

    /// Paints a frame into `buffer`; with `damage` only that device rectangle is repainted.
    void paint(PixelBuffer& buffer, std::optional<vorn::render::DeviceRect> damage = {})
    {
        paint_rects(buffer,
                    damage ? std::vector{*damage} : std::vector<vorn::render::DeviceRect>{});
    }

    /// The same with the device rectangles `damage` repainted, each in a pass of its own (the
    /// whole frame when there are none).
    void paint_rects(PixelBuffer& buffer, const std::vector<vorn::render::DeviceRect>& damage)
    {
        // Runs first because it hands over the last frame's background fills. It also takes the
        // window's own damage request, which the next line throws away so that the caller's
        // rectangles alone decide what is repainted.
        frame_prepare_renderer(window, renderer);
        renderer.pending_damage.reset();
        // With no rectangles pending_damage stays empty, which the renderer reads as the whole
        // frame.
        if (!damage.empty()) {
            vorn::render::DamageRegion region;
            for (const vorn::render::DeviceRect& rect : damage)
                vorn::render::damage_region_add(region, rect);
            renderer.pending_damage = region;
        }
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    // The filler is an arbitrary opaque colour, so a pixel the painter failed to cover differs
    // from the expected picture instead of passing as background.
    PixelBuffer blank() const { return PixelBuffer(device_width, device_height, 0xFF123456U); }

    /// Two panes side by side, each showing its own document, with a splitter between them.
    void split_panes()
    {
        editor::DocumentSet& docs = window.docs;
        // The ids are set by hand: pane 1 is the current one and the split takes the next id, 2.
        // The pane rectangles below use the same two numbers.
        docs.current_pane = 1;
        docs.next_pane_id = 2;
        docs.pane_layout = editor::PaneNode::leaf(1);
        for (std::uint64_t id : {10U, 11U}) {
            editor::Document doc = editor::doc_new(id, core::Rope{});
            doc.custom_name = "doc" + std::to_string(id);
            editor::docs_insert_open(docs, std::move(doc));
        }
        docs.active = 0;
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // test would carry on with one pane.
        ASSERT_TRUE(editor::pane_split_with_document(docs, 0, false, 11, 1).first);
        const Rect card = editor_card_rect(window.layout);
        // Half the width is rounded to a whole unit, and 3 units are taken from both sides of it.
        // For a card 1001 wide half is 501 (500.5 rounds away from zero): the left pane is 498
        // wide, the right one starts at 504 and is 497 wide, and the 6 between them hold the
        // splitter.
        const float half = std::round(card.width / 2);
        const Rect left{card.x, card.y, half - 3, card.height};
        const Rect right{card.x + half + 3, card.y, card.width - half - 3, card.height};
        window.frame.panes.panes = {pane_rect_for(window.layout, 1, left),
                                    pane_rect_for(window.layout, 2, right)};
        const Rect content = window.frame.panes.panes[0].content;
        // The 7 is the splitter's id, by which the hit test looks it up again.
        window.frame.panes.splitters = {{7, {left.right(), content.y, 6, content.height}, 0, card}};
    }

    /// The git log panel hosting three log views.
    void open_log_panel()
    {
        window.layout_inputs.git_log_has_content = true;
        window.layout_inputs.git_log_shown = true;
        // The log panel takes its place from the layout, so the inputs above must be set before
        // this call.
        relayout();
        LogPanel& log = window.frame.log_panel;
        log.panel_mode = true;
        log.open = true;
        log.active = 1;
        // The document ids are 20 to 22, while the hit targets address the tabs by position, 0 to
        // 2.
        for (std::uint64_t id : {20U, 21U, 22U}) {
            editor::Document doc = editor::doc_new(id, core::Rope{});
            doc.custom_name = "history " + std::to_string(id);
            log.documents.push_back(std::move(doc));
        }
    }

    void add_terminal_groups()
    {
        ToolPanels& panels = window.frame.tool_panels;
        panels.terminal_groups = {{1, false, 1}, {1, false, 1}};
        // Read from the current layout, so this helper belongs after the last relayout of a test;
        // a later one could move the slot away from the stored splitter.
        const Rect& slot = window.layout.tool_panels[1];
        // Floored so that the splitter, one unit high, starts on a whole logical unit.
        const float mid = std::floor(slot.y + slot.height / 2);
        panels.group_splitters = {{0, {slot.x, mid, slot.width, 1}}};
    }

    // Members are initialised in this order, and the renderer's initialiser reads window.theme and
    // fonts, so both must stay declared before it. The window holds pointers to the clock, which
    // is declared first and therefore destroyed last.
    core::ManualClock clock;
    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
    std::uint32_t device_width;
    std::uint32_t device_height;
};

// A default outcome, with found false, stands for a golden that is missing, unreadable or of
// another size, so a differing count of 0 means a match only when found is true.
struct GoldenOutcome {
    bool found = false;
    std::uint64_t differing = 0;
};

/// Compares with quorv-app/testdata/golden/<name>.png (QUORV_UPDATE_GOLDEN=1 rewrites it,
/// QUORV_GOLDEN_OUT=<dir> also writes what was painted).
GoldenOutcome compare_golden(const PixelBuffer& buffer, const std::string& name)
{
    const std::string path =
        quorv::testing::testdata_path("quorv-app", "golden/" + name + ".png").string();
    if (const char* out = std::getenv("QUORV_GOLDEN_OUT"))
        vorn::render::testing::write_png(buffer,
                                         (std::filesystem::path(out) / (name + ".png")).string());
    // The rewrite happens before the golden is read, so an update run compares the picture with
    // the file it has just written.
    if (const char* update = std::getenv("QUORV_UPDATE_GOLDEN");
        update && std::string(update) == "1")
        vorn::render::testing::write_png(buffer, path);
    // The 1 x 1 size is a placeholder for what read_png loads. The size check after it must stay
    // ahead of the loop, which indexes both pixel arrays with the same i.
    PixelBuffer golden(1, 1);
    if (!vorn::render::testing::read_png(path, golden) || golden.width != buffer.width ||
        golden.height != buffer.height)
        return {};
    GoldenOutcome outcome{true, 0};
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i) {
        // Walks the four 8-bit channels of a pixel. Both values become int before the subtraction,
        // since an unsigned difference would wrap for a darker pixel.
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((buffer.pixels[i] >> shift) & 0xFF) -
                          static_cast<int>((golden.pixels[i] >> shift) & 0xFF);
            // A channel may be off by 2: 100 against 102 passes and 103 does not. The break counts
            // a pixel once however many of its channels differ.
            if (std::abs(d) > 2) {
                ++outcome.differing;
                break;
            }
        }
    }
    return outcome;
}

// The parameter is the device scale.
class RootFrame : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override
    {
        // A whole FrameWindow is built just to see whether the font system loaded. A skip in SetUp
        // also keeps the test body from running.
        if (!FrameWindow(1).fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }
};

INSTANTIATE_TEST_SUITE_P(Scales, RootFrame, ::testing::Values(1.0F, 2.0F),
                         [](const ::testing::TestParamInfo<float>& info) {
                             // GoogleTest accepts only letters, digits and underscores here. The
                             // cast to int drops the decimal point, so 2.0 becomes Scale2.
                             return "Scale" + std::to_string(static_cast<int>(info.param));
                         });

// Compares the window as the constructor sets it up, with tool panel 1 open and no documents.
TEST_P(RootFrame, CardsAndCornersMatchGolden)
{
    // The empty editor pane shows the welcome rows: in one language whatever ran before.
    const i18n::UiLanguage before = i18n::current_ui_language();
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    FrameWindow w(GetParam());
    PixelBuffer buffer = w.blank();
    w.paint(buffer);
    const std::string name = "frame_cards_s" + std::to_string(static_cast<int>(GetParam()));
    const GoldenOutcome outcome = compare_golden(buffer, name);
    (void)i18n::set_ui_language(before);
    // The checks wait until the language is put back: a failed ASSERT returns at once and would
    // leave English set for the tests that follow.
    ASSERT_TRUE(outcome.found) << "golden " << name << " is missing";
    EXPECT_EQ(outcome.differing, 0U);
}

// Paints real files from a temporary folder, so that the tabs, the breadcrumbs and the folder
// listing have something to show.
TEST_P(RootFrame, TabRowHeaderButtonsAndBreadcrumbsMatchGolden)
{
    const i18n::UiLanguage before = i18n::current_ui_language();
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    // The folder listing runs inline and hands its wake-up to the loop's handler.
    mark_event_loop_thread();
    // Declared before the window so that it is destroyed after it, and the folder outlives the
    // documents that refer to it.
    quorv::testing::TempDir dir;
    FrameWindow w(GetParam());
    // Undoes the open panel of the constructor.
    w.window.layout_inputs.tool_panels[1].open = false;
    w.relayout();
    editor::DocumentSet& docs = w.window.docs;
    docs.workspace = editor::Workspace{dir.path().string(), {}};
    // Twelve tabs, two of them util.py from different folders; the Markdown file is active with
    // its caret under two headings.
    const char* names[] = {"a/util.py", "b/util.py",  "docs/guide/README.md",
                           "main.rs",   "lib.go",     "config.json",
                           "Makefile",  "index.html", "style.css",
                           "run.sh",    "data.toml",  "src/server.c"};
    // Plain ASCII, so the byte size can serve as a character index for the caret.
    const std::string readme = "# Guide\n\nIntro.\n\n## Install\n\nSteps.\n";
    std::uint64_t id = 100;
    for (const char* name : names) {
        const bool is_readme = std::string_view(name).ends_with(".md");
        const std::filesystem::path path = dir.write(name, is_readme ? readme : "x\n");
        editor::Document doc =
            editor::doc_new(id++, core::Rope(is_readme ? std::string_view(readme) : "x\n"));
        doc.path = path.string();
        if (const syntax::LanguageDef* language =
                syntax::syntax_builtin_language_for_file(path.filename().string()))
            editor::doc_set_language(doc, syntax::edit_language(*language));
        // The text has 36 characters, so the caret lands at 34, just before the full stop of
        // "Steps.", below both "# Guide" and "## Install".
        if (is_readme)
            doc.selection = core::SelRange::caret(CharIndex(readme.size() - 2));
        editor::docs_insert_open(docs, std::move(doc));
    }
    // Index 2 is docs/guide/README.md in the list of names.
    docs.active = 2;
    // These two exist on disk but have no tab, which gives the listing of "guide" entries besides
    // the open README.md.
    dir.write("docs/guide/notes.txt", "");
    dir.write("docs/guide/img/logo.svg", "");

    PixelBuffer buffer = w.blank();
    w.paint(buffer);
    // A click on the folder crumb "guide" opens its listing under it.
    ASSERT_TRUE(breadcrumb_open_dropdown(w.window, crumb_group_path, 1));
    // Painted again into the same buffer, so the golden holds the window with the listing open.
    w.paint(buffer);
    const std::string name = "frame_chrome_s" + std::to_string(static_cast<int>(GetParam()));
    const GoldenOutcome outcome = compare_golden(buffer, name);
    (void)i18n::set_ui_language(before);
    ASSERT_TRUE(outcome.found) << "golden " << name << " is missing";
    EXPECT_EQ(outcome.differing, 0U);
}

// A repaint of one rectangle must give the same pixels inside it as a whole frame. Twenty random
// rectangles are tried for each state of the background fills, and the comparison is exact,
// without the tolerance of the goldens.
TEST_P(RootFrame, ClippedPassesEqualTheWholeFrame)
{
    FrameWindow w(GetParam());
    w.split_panes();
    w.open_log_panel();
    w.add_terminal_groups();
    w.window.frame.window_maximised = true;
    // The pointer is set once, so the whole frame and the clipped ones are painted with the same
    // hover.
    w.window.frame.pointer = {ui_target(UiTag::SidebarToggle), 20, 20, true};
    // The second frame lays the background fills the first one recorded; the stale case makes
    // every pass clear and fill the cards itself.
    for (const bool stale_fills : {false, true}) {
        SCOPED_TRACE(stale_fills ? "stale fills" : "fills laid again");
        PixelBuffer whole = w.blank();
        w.paint(whole);
        w.paint(whole);
        // A green square in the top left corner that equals no card. The painter finds that the
        // laid fills are not the expected ones, clears its clip and fills the cards anew.
        std::vector<vorn::render::PanelRect> stale{{0, 0, 50, 50, 0xFF00FF00U}};
        if (stale_fills) {
            w.window.frame.background_fills = stale;
            w.paint(whole);
        }
        // Pixel (1, 1) lies inside the green square but outside the cards, so it has the frame
        // colour only if the stale fill was cleared away.
        EXPECT_EQ(whole.at(1, 1), vorn::render::color_pack_argb(w.window.theme->frame))
            << "fills of another frame never show";
        if (const char* out = std::getenv("QUORV_GOLDEN_OUT"); out && !stale_fills)
            vorn::render::testing::write_png(
                whole, (std::filesystem::path(out) /
                        ("frame_scene_s" + std::to_string(static_cast<int>(GetParam())) + ".png"))
                           .string());
        // Fixed seeds repeat the same rectangles on every run with the same standard library, so a
        // reported clip can be reproduced.
        std::mt19937 random(stale_fills ? 7 : 3);
        for (int i = 0; i < 20; ++i) {
            // Stopping at width - 2 leaves room for at least one pixel, so no clip is empty. At
            // scale 1 the largest x0 is 1278; with width 1 the clip ends at 1279, and x0 1000 with
            // width 640 is cut to 1280.
            std::uniform_int_distribution<std::int32_t> x(0, w.device_width - 2);
            std::uniform_int_distribution<std::int32_t> y(0, w.device_height - 2);
            const std::int32_t x0 = x(random);
            const std::int32_t y0 = y(random);
            std::uniform_int_distribution<std::int32_t> width(1, w.device_width / 2);
            std::uniform_int_distribution<std::int32_t> height(1, w.device_height / 2);
            const vorn::render::DeviceRect clip{
                x0, y0, std::min<std::int32_t>(x0 + width(random), w.device_width),
                std::min<std::int32_t>(y0 + height(random), w.device_height)};
            // Put back for every clip, because each paint replaces the recorded fills with the
            // real cards.
            if (stale_fills)
                w.window.frame.background_fills = stale;
            // A fresh buffer per clip, so pixels of an earlier clip cannot hide one that this pass
            // missed.
            PixelBuffer part = w.blank();
            w.paint(part, clip);
            std::uint64_t differing = 0;
            for (std::int32_t py = clip.y0; py < clip.y1; ++py) {
                for (std::int32_t px = clip.x0; px < clip.x1; ++px)
                    differing += part.at(px, py) != whole.at(px, py) ? 1 : 0;
            }
            EXPECT_EQ(differing, 0U)
                << "clip " << clip.x0 << "," << clip.y0 << " - " << clip.x1 << "," << clip.y1;
        }
    }
}

// A frame with two damaged rectangles runs the painter twice. The second pass may skip areas
// outside its clip, so its hit records would be incomplete; FirstPassRecords puts back those of
// the first pass, and this test compares them with a whole frame's.
TEST_P(RootFrame, LaterPassesOfAFrameKeepWhatTheFirstRecorded)
{
    FrameWindow w(GetParam());
    w.split_panes();
    w.open_log_panel();
    w.add_terminal_groups();
    PixelBuffer whole = w.blank();
    w.paint(whole);
    w.paint(whole);
    // A copy, because the next paint rebuilds the list in place.
    const FrameHitLists recorded = w.window.frame.hits;
    // Converts logical to device pixels, rounding to the nearest one: the band of 20 units is 40
    // pixels high at scale 2.
    const auto device = [&](const Rect& rect) {
        const float s = GetParam();
        return vorn::render::DeviceRect{std::int32_t(std::lround(rect.x * s)),
                                        std::int32_t(std::lround(rect.y * s)),
                                        std::int32_t(std::lround(rect.right() * s)),
                                        std::int32_t(std::lround(rect.bottom() * s))};
    };
    // A band through the panes, then the status strip: the second pass reaches no pane.
    const Rect main = w.window.layout.main;
    const std::vector<vorn::render::DeviceRect> rects{device({main.x, main.y + 40, main.width, 20}),
                                                      device(w.window.layout.status_strip)};
    PixelBuffer part = w.blank();
    // Both rectangles belong to one frame. Two calls of paint would be two frames, each with a
    // first pass of its own, and would not reach the code that keeps the records.
    w.paint_rects(part, rects);
    for (const vorn::render::DeviceRect& clip : rects) {
        std::uint64_t differing = 0;
        for (std::int32_t py = clip.y0; py < clip.y1; ++py) {
            for (std::int32_t px = clip.x0; px < clip.x1; ++px)
                differing += part.at(px, py) != whole.at(px, py) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0U) << "clip " << clip.y0 << " - " << clip.y1;
    }
    const FrameHitLists& kept = w.window.frame.hits;
    // An ASSERT, since the loop below indexes both lists up to the length of the first.
    ASSERT_EQ(kept.targets.size(), recorded.targets.size());
    for (std::size_t k = 0; k < kept.targets.size(); ++k) {
        EXPECT_TRUE(ui_target_eq(kept.targets[k].target, recorded.targets[k].target)) << k;
        EXPECT_EQ(kept.targets[k].rect, recorded.targets[k].rect) << k;
    }
    // For these lists the number of records is compared, not their contents.
    EXPECT_EQ(kept.pane_local.size(), recorded.pane_local.size());
    EXPECT_EQ(kept.log_panel.size(), recorded.log_panel.size());
    EXPECT_EQ(kept.cards.size(), recorded.cards.size());
}

// Takes the rectangle recorded for a target and hit tests its centre. This fails when a control is
// not recorded, when its rectangle is wrong, or when another target lies over it.
TEST_P(RootFrame, EveryRecordedTargetHitTestsToItself)
{
    FrameWindow w(GetParam());
    w.split_panes();
    w.open_log_panel();
    w.add_terminal_groups();
    // The hover comes from the target given here and not from the coordinates, which stay at 0, 0.
    // It makes log tab 2 the one with a close button.
    w.window.frame.pointer = {ui_target_log_panel(LogPanelHit::Tab, 2), 0, 0, false};
    PixelBuffer buffer = w.blank();
    w.paint(buffer);

    const FrameHitLists& hits = w.window.frame.hits;
    // The numbers repeat what the helpers set up: 7 is the id given to the pane splitter, 0 the
    // one given to the terminal group splitter, and the log tabs run from 0 to 2.
    std::vector<UiTarget> expected = {
        ui_target(UiTag::SidebarToggle),
        ui_target_byte(UiTag::WindowButton, 0),
        ui_target_byte(UiTag::WindowButton, 1),
        ui_target_byte(UiTag::WindowButton, 2),
        ui_target_words(UiTag::PaneSplitter, 7),
        ui_target_words(UiTag::TerminalGroupSplitter, 0),
        ui_target_log_panel(LogPanelHit::Hide),
        ui_target_log_panel(LogPanelHit::Maximise),
        ui_target_log_panel(LogPanelHit::MoveToEditor),
        ui_target_log_panel(LogPanelHit::Tab, 0),
        ui_target_log_panel(LogPanelHit::Tab, 1),
        ui_target_log_panel(LogPanelHit::Tab, 2),
        ui_target_log_panel(LogPanelHit::TabClose, 2),
    };
    for (const UiTarget& target : expected) {
        SCOPED_TRACE(static_cast<int>(target.tag));
        const std::optional<Rect> rect = frame_hits_rect_of(hits, target);
        // Must stop the test here, as the lines below dereference the rectangle.
        ASSERT_TRUE(rect) << "not recorded";
        const float cx = rect->x + rect->width / 2;
        const float cy = rect->y + rect->height / 2;
        EXPECT_TRUE(ui_target_eq(hit_test_ui_target(w.window, cx, cy), target));
    }
    EXPECT_FALSE(frame_hits_rect_of(hits, ui_target_log_panel(LogPanelHit::TabClose, 1)))
        << "only the hovered tab shows its close button";

    // The inactive pane's tab strip and content belong to that pane.
    for (const PaneRect& pane : w.window.frame.panes.panes) {
        if (pane.id == w.window.docs.current_pane)
            continue;
        // Both parts are probed, as a click on either has to lead to the pane's id.
        for (const Rect& part : {pane.top_bar, pane.content}) {
            const auto [hit, id] =
                hit_test_other_pane(w.window, part.x + part.width / 2, part.y + part.height / 2, 0);
            EXPECT_TRUE(hit);
            EXPECT_EQ(id, pane.id);
        }
    }
}

// Records the documents, tabs, pane views and layout, paints one frame and compares. Painting a
// second pane is the risky case, because it needs that pane's document and view without making
// either current.
TEST_P(RootFrame, PaintingLeavesTheModelAsItWas)
{
    FrameWindow w(GetParam());
    w.split_panes();
    w.add_terminal_groups();
    // Picks the second terminal group, so a painter that fell back to the first would be noticed.
    w.window.frame.tool_panels.active_group = 1;
    editor::DocumentSet& docs = w.window.docs;
    // The pointer rests over the inactive pane.
    const PaneRect other = w.window.frame.panes.panes.front().id == docs.current_pane
                               ? w.window.frame.panes.panes.back()
                               : w.window.frame.panes.panes.front();
    // Ten units inside the content, clear of its edges.
    w.window.frame.pointer = {ui_target(UiTag::EditorHit), other.content.x + 10,
                              other.content.y + 10, true};

    // Lists the pane ids of every document's views, so a view that painting added, dropped or
    // reordered shows up as a difference.
    auto views_of = [&] {
        std::vector<std::vector<std::uint32_t>> out;
        for (const editor::Document& doc : docs.docs) {
            std::vector<std::uint32_t> panes;
            for (const editor::PaneViewState& view : editor::doc_pane_views(doc))
                panes.push_back(view.pane);
            out.push_back(panes);
        }
        return out;
    };
    auto ids_of = [&] {
        std::vector<std::uint64_t> out;
        for (const editor::Document& doc : docs.docs)
            out.push_back(doc.id);
        return out;
    };
    // These are copies, while docs refers to the live set; comparing references after the paint
    // would compare the set with itself.
    const std::uint32_t pane = docs.current_pane;
    const std::optional<std::size_t> active = docs.active;
    const std::vector<editor::PaneTabs> tabs = docs.pane_tabs;
    const std::vector<std::uint64_t> ids = ids_of();
    const auto views = views_of();
    const WindowLayout layout = w.window.layout;

    PixelBuffer buffer = w.blank();
    w.paint(buffer);

    EXPECT_EQ(docs.current_pane, pane);
    EXPECT_EQ(docs.active, active);
    EXPECT_EQ(docs.pane_tabs, tabs);
    EXPECT_EQ(ids_of(), ids);
    EXPECT_EQ(views_of(), views);
    EXPECT_EQ(w.window.layout, layout);
    EXPECT_EQ(w.window.frame.tool_panels.active_group, std::optional<std::size_t>(1));
}

// The selection check reads the regions of the previous frame, before the hit records are reset. A
// selection therefore survives the first frame here and goes in the second, one frame after its
// region was last recorded.
TEST(RootFrameRecords, CardTextSelectionEndsTheFrameAfterItsRegion)
{
    // A frame painted in two passes keeps the selection as a whole frame does.
    const std::vector<std::vector<vorn::render::DeviceRect>> damages{
        {}, {{0, 0, 100, 20}, {0, 700, 100, 720}}};
    for (const std::vector<vorn::render::DeviceRect>& damage : damages) {
        SCOPED_TRACE(damage.size());
        FrameWindow w(1);
        FrameState& frame = w.window.frame;
        // Stands in for a card painted on an earlier frame: region id 5 of kind 1, the same pair
        // the selection below carries.
        frame.hits.selectable_text = {{{10, 10, 50, 20}, 5, 1}};
        frame.selection = TextSelection{1, 5, 0, 3, 1, false, "abc"};
        PixelBuffer buffer = w.blank();
        w.paint_rects(buffer, damage);
        EXPECT_TRUE(frame.selection) << "its notice was still painted on the last frame";
        // The slot of kind 1 has taken over the region's id; it goes back to 0 when no region of
        // that kind is left.
        EXPECT_EQ(frame.selectable_slots[1].id, 5U);
        w.paint_rects(buffer, damage);
        EXPECT_FALSE(frame.selection) << "no painter recorded the region again";
        EXPECT_EQ(frame.selectable_slots[1].id, 0U);
    }
}

// Drives one overlay slot by hand through showing, snapshot, closing and showing again, with a
// manual clock and no root frame around it.
TEST(RootFrameRecords, ClosingOverlayFadesFromItsLastPicture)
{
    core::ManualClock clock;
    WindowState window;
    window.frame.animation.clock = &clock;
    window.frame.animation.platform_window = true;
    PixelBuffer buffer(100, 100, 0xFF000000U);
    vorn::render::Canvas canvas;
    canvas.target = buffer.target();
    canvas.clip = {0, 0, 100, 100};
    const Rect dialog{20, 20, 40, 40};

    // Slot 4 is the one the root frame closes for find in files.
    overlay_anim_set(window, 4, true);
    vorn::render::canvas_fill_rounded_rect_uniform(canvas, logical(dialog), {1, 1, 1, 1}, 0);
    // The dialog spans x 20 to 60, so a clip ending at 50 cuts it and the picture would lack its
    // right part.
    canvas.clip = {0, 0, 50, 100};
    overlay_snapshot(window, canvas, 4, dialog);
    EXPECT_FALSE(window.frame.overlays[4].cached) << "a partial pass keeps no picture";
    canvas.clip = {0, 0, 100, 100};
    overlay_snapshot(window, canvas, 4, dialog);
    ASSERT_TRUE(window.frame.overlays[4].cached);

    overlay_anim_set(window, 4, false);
    clock.advance_millis(75);
    // Blacked out so that what is read back comes from the closing picture and not from the dialog
    // painted above.
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), 0xFF000000U);
    overlay_paint_closing(window, canvas, 4);
    // The dialog is white and (40, 40) is its centre, so the low byte would be 255 at full
    // strength and 0 with nothing drawn. The test asks for a value in between and leaves the
    // fading curve open.
    const std::uint32_t mid = buffer.at(40, 40) & 0xFF;
    EXPECT_GT(mid, 0U);
    EXPECT_LT(mid, 255U) << "half way the picture is faded";

    // Brings the time since closing to 155 ms, just past the end of the fade.
    clock.advance_millis(80);
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), 0xFF000000U);
    overlay_paint_closing(window, canvas, 4);
    EXPECT_EQ(buffer.at(40, 40), 0xFF000000U) << "after 150 ms nothing is drawn";

    overlay_anim_set(window, 4, true);
    EXPECT_FALSE(window.frame.overlays[4].cached) << "showing again drops the old picture";
}

} // namespace
} // namespace quorv::app
