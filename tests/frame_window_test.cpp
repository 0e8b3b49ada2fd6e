/*
 * Sends a pointer move over the sidebar toggle to a shell with a real X window, then checks the
 * hover state, the damage recorded for the next frame and the pixels on the server. A full frame
 * must be painted and seen on screen before the move, so that the later damage and colour change
 * can only come from the hover.
 */
#include "tests/in_process_shell.h"
#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/shell/sdl_platform.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-core/thread.h"
#include "vorn-render/draw/pixel_target.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv {
namespace {

using namespace std::chrono_literals;

constexpr auto k_wait = 30s;

/// The window's pixel within 2 of the colour in every channel.
bool near_colour(std::uint32_t pixel, const app::Rgba& colour)
{
    const std::uint32_t want = vorn::render::color_pack_argb(colour);
    // Visits the three colour bytes and leaves out the top one. A wanted 0x30 accepts 0x2E to
    // 0x32, which leaves room for small rounding differences in blending.
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((pixel >> shift) & 0xFF) - int((want >> shift) & 0xFF);
        if (d > 2 || d < -2)
            return false;
    }
    return true;
}

TEST(FrameWindow, HoverOnTheSidebarToggleRepaintsOnlyItsBox)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    std::unique_ptr<testing::X11Probe> probe = testing::X11Probe::open();
    if (probe == nullptr)
        GTEST_SKIP() << "no X display with the damage extension";
    testing::InProcessShell run;
    ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
        run, *probe, {app::PlacementKind::SizeAndPosition, 120, 90, 800, 500, 1, false}, k_wait));
    {
        app::Shell& shell = *run.shell;
        app::WindowState& window = *run.first;
        const std::optional<unsigned long> x_window = run.first_x_window;
        app::ShellWindow* record = app::find_shell_window(shell, window.number);
        ASSERT_TRUE(record != nullptr && record->frame && record->os_window);
        // The frames that follow the map repaint everything.
        app::paint_window_frame(shell, window);

        const app::Theme& theme = *window.theme;
        const float scale = window.layout_inputs.scale;
        // Truncates to whole device pixels: at scale 1.25, 24 becomes 30 and 14 becomes 17.
        const auto px = [scale](float v) {
            return static_cast<std::uint32_t>(v * scale);
        };
        // The point (24, 14) lies inside the toggle's box, just below its top edge at 12, and
        // shows the plain card colour until the hover fill covers it.
        const auto card_at_toggle = [&](const testing::WindowImage& image) {
            return near_colour(image.at(px(24), px(14)), theme.card);
        };
        // Waits for the unhovered state to reach the screen, which gives the later colour change a
        // known starting point.
        ASSERT_TRUE(probe->capture_until(*x_window, card_at_toggle, k_wait));

        app::ShellEvent move;
        move.kind = app::ShellEvent::Kind::PointerMoved;
        move.window = *record->os_window;
        // (28, 26) is the centre of the box that runs from (14, 12) to (42, 40). The event goes
        // straight to the handler, so the desktop's real pointer stays where it is.
        move.x = static_cast<std::int32_t>(28 * scale);
        move.y = static_cast<std::int32_t>(26 * scale);
        app::shell_handle_event(shell, move);
        EXPECT_EQ(window.frame.pointer.hovered.tag, app::UiTag::SidebarToggle);
        // The hover change itself must ask for a redraw. The explicit paint below would otherwise
        // hide a missing request.
        ASSERT_TRUE(app::frame_redraw_wanted(window));
        app::paint_window_frame(shell, window);

        // Read only after painting, so that entry 0 describes the hover frame and not the full one
        // before it.
        const vorn::render::FrameDamage& last = record->frame->history[0];
        EXPECT_EQ(last.kind, vorn::render::DamageKind::Damage);
        // One rectangle is required before rects[0] is read, and it also shows that nothing else
        // was marked for repainting.
        ASSERT_EQ(last.region.count, 1u);
        const auto box = [scale](float v) {
            return static_cast<std::int32_t>(v * scale);
        };
        EXPECT_EQ(last.region.rects[0],
                  (vorn::render::DeviceRect{box(14), box(12), box(42), box(40)}));

        // What the X server shows: the hover fill inside the box.
        const app::Rgba hover = app::colour_mix(theme.card, {1, 1, 1, 1}, 0.05F);
        // Tests the same point as card_at_toggle, now for the card colour mixed with a little
        // white.
        const auto hovered = [&](const testing::WindowImage& image) {
            return near_colour(image.at(px(24), px(14)), hover);
        };
        const std::optional<testing::WindowImage> image =
            probe->capture_until(*x_window, hovered, k_wait);
        ASSERT_TRUE(image && hovered(*image)) << "the hover fill never showed";
        // At y 44 the point is 4 logical pixels below the box's bottom edge at 40, so a fill
        // spreading downwards would show here.
        EXPECT_TRUE(near_colour(image->at(px(24), px(44)), theme.card)) << "below the box";
    }
    EXPECT_TRUE(run.finish(k_wait));
}

} // namespace
} // namespace quorv
