// The editor text area through the real window: the frame a window presents on the X server
// shows, pixel for pixel, the picture the editor view paints offscreen for the same pane.
#include "tests/in_process_shell.h"
#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/panes/panes.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

// An upper limit, not a fixed delay: the waits end as soon as their condition holds.
constexpr auto k_wait = 30s;

/// The pane's content rectangle in device pixels, shrunk by `inset` logical pixels so that the
/// card's rounded corners around it stay out.
struct DeviceBox {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Rounds each edge up and takes the size from the rounded edges, so position and size agree. With
// scale 1.5 and inset 12, edges at 11 and 110 become 34.5, rounded to 35, and 147, giving a width
// of 112. The content must be larger than twice the inset, as the subtraction is unsigned.
DeviceBox inner_box(const app::Rect& content, float scale, float inset)
{
    const auto at = [scale](float v) {
        return static_cast<std::uint32_t>(std::ceil(v * scale));
    };
    const std::uint32_t x = at(content.x + inset);
    const std::uint32_t y = at(content.y + inset);
    return {x, y, at(content.right() - inset) - x, at(content.bottom() - inset) - y};
}

/// The editor pane painted offscreen as the window's frame paints it: the same fonts, scale,
/// text mode and contrast, over the pane's card colour.
vorn::render::testing::PixelBuffer paint_pane_offscreen(app::WindowState& window,
                                                        vorn::render::FontSystem& fonts,
                                                        std::uint32_t width, std::uint32_t height,
                                                        float scale)
{
    const app::Theme& theme = *window.theme;
    // The canvas covers the whole window rather than just the pane, so a pixel has the same
    // coordinates here as in the capture.
    vorn::render::testing::TextCanvas canvas(fonts, width, height, scale, 4,
                                             vorn::render::color_pack_argb(theme.card));
    // Contrast and the dark-background choice follow the theme's frame colour, although the canvas
    // is filled with the card colour. Both affect how text is drawn, so a different choice here
    // would break the exact comparison.
    canvas.contrast = vorn::render::contrast_table_for(theme.frame);
    canvas.canvas.dark_background = vorn::render::is_dark_background(theme.frame);
    // Only the current pane is painted. If it has no view, the canvas keeps the plain card colour.
    for (const app::PaneRect& rect : app::pane_rects(window)) {
        if (rect.id != window.docs.current_pane)
            continue;
        std::optional<app::PaneView> view = app::pane_view(window, rect);
        if (view)
            app::paint_pane_content(window, canvas.canvas, *view);
    }
    // The explicit move is needed: a member of a local object is not moved implicitly on return,
    // so the pixels would be copied.
    return std::move(canvas.buffer);
}

// Gives the largest difference among the three low bytes and ignores the top one, so alpha never
// counts. For 0xFF102030 and 0x00102233 the differences are 3, 2 and 0, and the result is 3.
std::uint32_t channel_difference(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t largest = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(std::abs(d)));
    }
    return largest;
}

// Does nothing unless QUORV_GOLDEN_OUT names a directory, so ordinary runs leave no pictures
// behind.
void write_out(const vorn::render::testing::PixelBuffer& pixels, const std::string& name)
{
    if (const char* out = std::getenv("QUORV_GOLDEN_OUT"))
        vorn::render::testing::write_png(pixels,
                                         (std::filesystem::path(out) / (name + ".png")).string());
}

TEST(EditorWindow, TheWindowShowsTheFrameTheViewPaintsOffscreen)
{
    // The display, the fonts and the probe depend on the machine, so their absence skips the test
    // instead of failing it. All are checked before the shell starts.
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    std::unique_ptr<testing::X11Probe> probe = testing::X11Probe::open();
    if (probe == nullptr)
        GTEST_SKIP() << "no X display with the damage extension";
    testing::InProcessShell run;
    // Has to be set before the start, which hands the fonts to the shell. The offscreen painter
    // uses the same font system, so both pictures draw their text from one source.
    run.fonts = fonts;
    // An ASSERT inside the helper returns only from the helper; this wrapper stops the test as
    // well, before run's pointers are used.
    ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
        run, *probe, {app::PlacementKind::SizeAndPosition, 100, 80, 900, 560, 1, false}, k_wait));
    {
        // These references sit in their own block because run.finish destroys the shell at the
        // end.
        app::Shell& shell = *run.shell;
        app::WindowState& window = *run.first;
        // A C++ file scrolled into its middle, with a selection over three lines and a caret.
        editor::Document doc = editor::doc_new(window.docs.next_id++,
                                               core::Rope(editor::testing::scene_cpp_text(2000)));
        doc.scroll_top = 1000;
        editor::testing::scene_select(
            doc,
            {editor::testing::scene_at(doc, 1003, 6), editor::testing::scene_at(doc, 1005, 12)},
            {editor::testing::scene_at(doc, 1008, 4)});
        // The document is moved into the set, so its scroll position and selection must be in
        // place by now; from here on it is reached through the index.
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(doc));
        window.docs.active = index;
        // The window state is refreshed after the active document changes and before painting, so
        // the frame is built from the new document.
        app::refresh_window_state(window);
        app::paint_window_frame(shell, window);

        const float scale = window.layout_inputs.scale;
        const std::vector<app::PaneRect> panes = app::pane_rects(window);
        ASSERT_FALSE(panes.empty());
        // The compared box comes from the first pane, while the offscreen painter draws the
        // current one. The test relies on both being the same pane.
        const app::Rect content = panes.front().content;
        const DeviceBox box = inner_box(content, scale, 12);
        // A tiny box could match without showing any text, so a reasonable size is required first.
        ASSERT_GT(box.width, 200u);
        ASSERT_GT(box.height, 200u);

        const app::ShellWindow* record = app::find_shell_window(shell, window.number);
        ASSERT_TRUE(record != nullptr && record->frame);
        ASSERT_TRUE(record->os_window);
        const app::OsWindowGeometry geometry = shell.system.geometry(*record->os_window);
        const vorn::render::testing::PixelBuffer expected = paint_pane_offscreen(
            window, *fonts, geometry.pixel_width, geometry.pixel_height, scale);
        // Written before the wait, so the expected picture is on disk even if no capture arrives.
        write_out(expected, "editor_window_offscreen");

        // Kept outside the lambda so that the failure message below can report the count from the
        // latest comparison.
        std::uint64_t differing = 0;
        const auto same_as_offscreen = [&](const testing::WindowImage& image) {
            // An image smaller than the box cannot match, and rejecting it first keeps the reads
            // below inside its pixels.
            if (image.width < box.x + box.width || image.height < box.y + box.height)
                return false;
            // The probe may call this for several captures, so each one starts counting from zero.
            differing = 0;
            for (std::uint32_t y = box.y; y < box.y + box.height; ++y) {
                for (std::uint32_t x = box.x; x < box.x + box.width; ++x) {
                    // Any difference at all in a colour channel counts; there is no tolerance for
                    // rounding.
                    if (channel_difference(image.at(x, y),
                                           expected.pixels[y * expected.width + x]) > 0)
                        ++differing;
                }
            }
            return differing == 0;
        };
        const std::optional<testing::WindowImage> shown =
            probe->capture_until(*run.first_x_window, same_as_offscreen, k_wait);
        ASSERT_TRUE(shown);
        if (std::getenv("QUORV_GOLDEN_OUT") != nullptr) {
            vorn::render::testing::PixelBuffer captured(shown->width, shown->height);
            // The top byte is forced to opaque, since the comparison ignores it and it must not
            // affect how the saved picture looks.
            for (std::size_t i = 0; i < shown->pixels.size(); ++i)
                captured.pixels[i] = 0xFF000000u | shown->pixels[i];
            write_out(captured, "editor_window_capture");
        }
        // Compares the returned image once more, which also sets the count printed on failure to
        // that of this very image.
        EXPECT_TRUE(same_as_offscreen(*shown)) << differing << " pixels differ";
        // The frame is not blank: the text and the selection put several colours on it.
        std::set<std::uint32_t> colours;
        // Samples every third row of one column, a third of the way across the box. Two identical
        // blank pictures would pass the comparison above; at least four colours here rule that
        // out.
        for (std::uint32_t y = box.y; y < box.y + box.height; y += 3)
            colours.insert(shown->at(box.x + box.width / 3, y));
        EXPECT_GT(colours.size(), 3u);
    }
    // Ends the shell first and then stops the jobs; a job still running at the deadline fails the
    // test.
    EXPECT_TRUE(run.finish(k_wait));
}

} // namespace
} // namespace quorv
