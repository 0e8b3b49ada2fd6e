/*
 * Exercises the diagnostic hint card from painted underline to visible card: marker recording,
 * hover lookup, row layout, placement and a pixel comparison. The fixture builds a window by hand
 * and writes pointer and hover state straight into it, so tests relying on it need neither the
 * editor's painting nor the hover delay. The last test instead renders whole frames and moves a
 * manual clock. Markers have to be recorded before the pointer is placed, because the hovered
 * target carries a marker's index.
 */
#include "quorv-app/cards/hint_card.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-editor/lsp/inlay_hints.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class HintCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can skip: GoogleTest still calls TearDown after a skip in SetUp,
        // and TearDown puts this value back.
        before = i18n::current_ui_language();
        (void)i18n::set_ui_language(i18n::UiLanguage::English);
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }
    void TearDown() override { (void)i18n::set_ui_language(before); }

    /// A window whose active document has two diagnostics at offset 4 and one at offset 20,
    /// with their underlines painted this frame.
    WindowState& window_with_diagnostics()
    {
        WindowState& window = app_add_window(app);
        window.layout_inputs.width = 900;
        window.layout_inputs.height = 400;
        window.layout_inputs.scale = 1;
        window.layout = compute_window_layout(window.layout_inputs);
        editor::Document doc =
            editor::doc_new(5, core::Rope("let value = compute(1, 2);\nreturn valu;\n"));
        // Severity counts from 1 here, as in the language server protocol, while the card's scale
        // starts at 0; the first test reads this 1 back as 0.
        auto diagnostic = [](std::uint64_t start, std::uint64_t end, std::uint8_t severity,
                             std::string message, std::optional<std::string> source) {
            editor::ConvertedDiagnostic d;
            d.start = start;
            d.end = end;
            d.diagnostic.severity = severity;
            d.diagnostic.message = std::move(message);
            d.diagnostic.source = std::move(source);
            return d;
        };
        // The first two share start 4, which puts them on one card. The third covers 34 to 38: the
        // first line takes 27 bytes with its newline, and "return " another 7.
        std::vector<editor::ConvertedDiagnostic> list{
            diagnostic(4, 9, 1, "cannot find value `value` in this scope\r\nhelp: declare it first",
                       "rustc"),
            diagnostic(4, 9, 2, "unused variable: `value`", std::nullopt),
            diagnostic(34, 38, 1, "cannot find value `valu`", "rustc")};
        editor::doc_attach_lsp_state(doc, std::make_unique<editor::DocLspState>())
            .diagnostics.set_for_server(1, std::move(list));
        editor::docs_insert_open(window.docs, std::move(doc));
        window.docs.active = 0;
        const Rect& text = window.layout.text;
        EditorPaneRecord record;
        // Three regions carry 5, the id given to `doc_new`; the one with 99 must not become a
        // marker. The first two share a rectangle yet stay two markers.
        record.output.text.diagnostic_regions = {
            {{text.x + 40, text.y + 4, 40, 18}, 5, 0, 0, 0},
            {{text.x + 40, text.y + 4, 40, 18}, 5, 0, 1, 0},
            {{text.x + 56, text.y + 22, 32, 18}, 5, 1, 2, 0},
            {{text.x + 56, text.y + 40, 32, 18}, 99, 2, 0, 0},
        };
        window.frame.editor_panes.push_back(std::move(record));
        record_diagnostic_markers(window);
        return window;
    }

    // Puts the pointer 2 px inside the marker and marks its card as shown, as if the delay had
    // already passed. `at` throws when there is no such marker, so a failed recording stops the
    // test here.
    void hover_marker(WindowState& window, std::size_t marker)
    {
        const editor::LogicalRect& rect = window.frame.hint_card.markers.at(marker).rect;
        const UiTarget target = ui_target_words(UiTag::LeftColumnEntry, marker);
        window.frame.pointer = {target, rect.x + 2, rect.y + 2, true};
        window.input.hover_card.target = target;
        window.input.hover_card.shown = true;
    }

    i18n::UiLanguage before = i18n::UiLanguage::English;
    vorn::render::FontSystemRef fonts;
    App app{nullptr};
};

TEST_F(HintCardTest, MarkersOfTheActiveDocumentBecomeHoverTargets)
{
    WindowState& window = window_with_diagnostics();
    EXPECT_EQ(window.frame.hint_card.markers.size(), 3U) << "another document's underline";
    hover_marker(window, 0);
    const std::optional<HintSource> source = hovered_hint_source(window);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->diagnostics.size(), 2U) << "both diagnostics at that place";
    EXPECT_EQ(source->diagnostics[0].severity, 0);
    EXPECT_EQ(source->diagnostics[0].secondary, "rustc");
    EXPECT_EQ(source->diagnostics[1].severity, 1);

    // Off the underline and off the card, nothing shows.
    window.frame.pointer.x -= 20;
    // The target still names marker 0; the position alone, now 18 px left of the underline, has to
    // rule it out, as no card has been painted.
    EXPECT_FALSE(hovered_hint_source(window));
}

TEST_F(HintCardTest, LayoutListsMessagesWithIconsOnTheirFirstLines)
{
    HintSource source;
    source.diagnostics = {{0, "first line\r\nsecond line", "rustc"}, {1, "short", std::nullopt}};
    source.unlisted = 3;
    const HintCardLayout layout = hint_card_layout(*fonts, source, 600, 13, 12, 50);
    ASSERT_EQ(layout.rows.size(), 5U);
    EXPECT_EQ(layout.rows[0].text, "Error: first line");
    EXPECT_EQ(layout.rows[0].severity, 0);
    EXPECT_EQ(layout.rows[1].text, "second line") << "no stray carriage return";
    EXPECT_EQ(layout.rows[1].severity, 255);
    EXPECT_EQ(layout.rows[2].kind, 1);
    // Row 2 is an 18 px secondary line, so the next diagnostic starts 22 px below its top.
    EXPECT_EQ(layout.rows[3].top, layout.rows[2].top + 18 + 4) << "4 px between diagnostics";
    EXPECT_EQ(layout.rows[3].severity, 1);
    EXPECT_EQ(layout.rows[4].text, "3 more problems not listed");
    EXPECT_EQ(layout.height, layout.rows[4].top + 18);

    source.unlisted = 1;
    EXPECT_EQ(hint_card_layout(*fonts, source, 600, 13, 12, 50).rows.back().text,
              "1 more problem not listed");
    // The same diagnostics with 1 instead of 3 unlisted problems must give another key, so the key
    // covers the count too.
    EXPECT_NE(hint_card_layout(*fonts, source, 600, 13, 12, 50).key, layout.key);
    // The row limit cuts the card short.
    EXPECT_EQ(hint_card_layout(*fonts, source, 600, 13, 12, 2).rows.size(), 2U);
}

// Placement is plain arithmetic on rectangles, so no fixture is needed. `bounds`, from 40 to 560,
// limits the card vertically, and `window` limits it horizontally.
TEST(HintCardPlace, CardsOpenBelowElseAboveAndStayInsideTheWindow)
{
    const Rect window{0, 0, 800, 600};
    const Rect bounds{0, 40, 800, 520};
    struct Case {
        const char* name;
        Rect anchor;
        bool prefer_above;
        float y;
        float x;
    };
    // Below: 100 + 18 + 1 = 119, with x at 100 - 12 = 88. Near the bottom, 519 + 100 passes 560,
    // so the card goes to 500 - 1 - 100 = 399. At the left edge -7 is raised to 4; at the right
    // edge 778 is lowered to 800 - 300 - 4 = 496.
    const Case cases[] = {
        {"below", {100, 100, 30, 18}, false, 119, 88},
        {"above near the bottom", {100, 500, 30, 18}, false, 399, 88},
        {"prefers above", {100, 300, 30, 18}, true, 199, 88},
        {"at the left edge", {5, 100, 30, 18}, false, 119, 4},
        {"at the right edge", {790, 100, 8, 18}, false, 119, 496},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect card =
            popup_rect_near_anchor(window, bounds, c.anchor, c.prefer_above, 300, 100);
        EXPECT_EQ(card.y, c.y);
        EXPECT_EQ(card.x, c.x);
    }
}

TEST_F(HintCardTest, HoveredDiagnosticCardMatchesGolden)
{
    WindowState& window = window_with_diagnostics();
    hover_marker(window, 0);
    const Theme& theme = *window.theme;
    vorn::render::testing::TextCanvas surface(*fonts, 900, 400, 1, 5,
                                              vorn::render::color_pack_argb(theme.card));
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;
    paint_tooltip_layer(window, surface.canvas);
    // Batched drawing reaches the buffer with this flush, and the golden comparison below reads
    // that buffer.
    vorn::render::canvas_flush_deferred_batch(surface.canvas);
    ASSERT_TRUE(window.frame.hint_card.card);
    const Rect card = *window.frame.hint_card.card;
    const editor::LogicalRect& marker = window.frame.hint_card.markers[0].rect;
    EXPECT_EQ(card.y, marker.y + marker.h + 1);

    // The pointer moving onto the card keeps it.
    window.frame.pointer.x = card.x + card.width / 2;
    // The hovered target stays on the marker while the coordinates change, so the recorded card
    // rectangle is what keeps the source valid.
    window.frame.pointer.y = card.y + card.height / 2;
    EXPECT_TRUE(hovered_hint_source(window));

    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(surface.buffer, "hint_card_s1", 2, "quorv-app");
    ASSERT_TRUE(result.found) << "golden image missing";
    ASSERT_TRUE(result.same_size);
    EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
}

TEST_F(HintCardTest, PaintedUnderlineShowsItsCardAfterTheDelay)
{
    // The whole road: the editor paints the underline, the frame records it as a marker, the
    // pointer rests on it and the tooltip layer shows the card once the delay has passed.
    core::ManualClock clock;
    WindowState& window = app_add_window(app);
    // Time moves just when the test moves it, so the end of the delay can be hit exactly.
    window.clock = &clock;
    window.layout_inputs.width = 900;
    window.layout_inputs.height = 400;
    window.layout_inputs.scale = 1;
    window.layout = compute_window_layout(window.layout_inputs);
    editor::Document doc = editor::doc_new(5, core::Rope("let value = 1;\n"));
    editor::ConvertedDiagnostic d;
    d.start = 4;
    d.end = 9;
    d.diagnostic.severity = 2;
    d.diagnostic.message = "unused variable: `value`";
    std::vector<editor::ConvertedDiagnostic> list{d};
    editor::doc_attach_lsp_state(doc, std::make_unique<editor::DocLspState>())
        .diagnostics.set_for_server(1, std::move(list));
    editor::docs_insert_open(window.docs, std::move(doc));
    window.docs.active = 0;
    vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
        vorn::render::OffscreenRing{}, fonts.get(), window.theme->frame, 1);
    vorn::render::testing::PixelBuffer buffer(900, 400, 0xFF000000U);
    auto paint = [&] {
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    };
    paint();
    ASSERT_EQ(window.frame.hint_card.markers.size(), 1U);
    const editor::LogicalRect marker = window.frame.hint_card.markers[0].rect;
    // The move needs the first frame: the marker's rectangle comes from it, and the hovered target
    // is expected to match.
    frame_pointer_moved(window, marker.x + 2, marker.y + marker.h / 2);
    ASSERT_EQ(window.frame.pointer.hovered.tag, UiTag::LeftColumnEntry);
    const core::MonoTime start = clock.now();
    // The first update sees the new target and answers with the moment to run again. The clock has
    // stood still since the hover, so that is `start` plus the delay.
    EXPECT_EQ(tooltip_update(window, start), mono_after(start, tooltip_delay));
    paint();
    EXPECT_FALSE(window.frame.hint_card.card) << "not before the delay";
    // The delay is over at its exact end, so this update marks the card as shown and has nothing
    // left to wait for.
    clock.set(mono_after(start, tooltip_delay));
    EXPECT_FALSE(tooltip_update(window, clock.now()));
    paint();
    // Where animations are allowed the fade is still at 0 at this instant, yet the card's
    // rectangle must already be recorded.
    ASSERT_TRUE(window.frame.hint_card.card);
    EXPECT_EQ(window.frame.hint_card.card->y, marker.y + marker.h + 1);
}

} // namespace
} // namespace quorv::app
