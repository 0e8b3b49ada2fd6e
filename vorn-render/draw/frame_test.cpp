/*
 * Checks frame rendering by painting the same scene along two paths and demanding identical
 * pixels, down to the last bit. One path is the plain one: a single thread, a target cleared up
 * front, or a full repaint. The other uses bands, a deferred background, or damage and scroll
 * reports on top of an older buffer. The scenes are pure functions of their state, so any
 * difference comes from the path taken. The remaining tests pin numbers: the share of the window
 * that forces a full repaint, the ring's buffer bookkeeping and the contrast tables.
 */
#include "vorn-render/draw/frame.h"

#include "vorn-render/draw/blend.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/sample_scene.h"
#include "vorn-render/testing/text_canvas.h"

#include <deque>
#include <random>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;
using testing::SimdLimit;

TEST(FrameRender, BandedSingleThreadAndNarrowBlendsAgree)
{
    // At 2048 x 1152 the frame has 2,359,296 pixels, and the same size is used for every render so
    // that the vectors can be compared whole.
    constexpr std::uint32_t width = 2048;
    constexpr std::uint32_t height = 1152;
    testing::SampleScene scene(3);
    for (bool with_wallpaper : {false, true}) {
        SCOPED_TRACE(with_wallpaper);
        std::shared_ptr<const Wallpaper> wallpaper;
        if (with_wallpaper) {
            wallpaper = std::make_shared<const Wallpaper>(
                *testing::sample_wallpaper(300, 200, WallpaperFit::Contain, 0.4f));
        }
        std::vector<std::uint32_t> single;
        std::vector<std::uint32_t> banded;
        testing::render_sample(scene, single, width, height, 1, wallpaper);
        testing::render_sample(scene, banded, width, height, 4, wallpaper);
        // Comparing to a bool keeps a failure message short; an equality assertion would try to
        // print pixel values.
        ASSERT_TRUE(single == banded);
        for (PixelSimd level : {PixelSimd::Wide4, PixelSimd::Scalar}) {
            // The limit has to be in place before the render below, and it ends with the loop
            // body, so the next level starts afresh.
            SimdLimit limit(level);
            std::vector<std::uint32_t> narrow;
            testing::render_sample(scene, narrow, width, height, 4, wallpaper);
            ASSERT_TRUE(single == narrow) << int(level);
        }
    }
}

/// Lines of code text over the whole window, some translucent, with a fill in the middle of
/// the paint that covers queued glyphs.
class CodeScene : public FrameHost {
public:
    void paint_root_frame(Canvas& canvas) override
    {
        FontSpec spec;
        spec.size = 13;
        spec.family.kind = FamilyKind::Editor;
        // The text has 51 non-blank characters and is drawn 150 times. At a glyph each that makes
        // 7,650, more than the 4,096 items one batch holds, so a frame cannot wait in a single
        // batch.
        const std::string text = "for (std::size_t i = 0; i < rows; ++i) total += weight(i); // ok";
        for (int line = 0; line < 50; ++line) {
            // The 14.5 pitch puts every second baseline on a half pixel: 11, 25.5, 40 and so on.
            // The last one, 11 + 49 * 14.5 = 721.5, lies just below a 720 pixel window, so its
            // glyphs are cut by the bottom edge.
            float baseline = 11 + float(line) * 14.5f;
            Colour ink{0.9f, 0.85f, 0.7f, line % 3 == 0 ? 0.6f : 1.0f};
            // The fractional starts vary the horizontal glyph position too. The third column's
            // clip ends at 861.25 + 420 = 1281.25, past the right edge of a 1280 window.
            for (float x : {2.0f, 431.5f, 861.25f}) {
                LogicalRect column{x, 0, 420, 720};
                canvas_draw_text_range(canvas, spec, text, 0, text.size(), x, baseline, ink,
                                       column);
            }
            if (line == 30)
                canvas_fill_rounded_rect_uniform(canvas, {100, 200, 300, 40},
                                                 {0.2f, 0.4f, 0.8f, 0.5f}, 0);
        }
    }
};

// The expected picture is built once per case by hand, then compared with what the renderer makes
// with one thread and with four.
TEST(FrameRender, DeferredBackgroundPaintsLikeClearingFirst)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    constexpr std::uint32_t width = 1280;
    constexpr std::uint32_t height = 720;
    const Colour background{0.12f, 0.13f, 0.16f, 1};
    struct Case {
        const char* name;
        bool hole;
        bool panels;
        bool transparent;
    } cases[] = {{"plain", false, false, false},
                 {"hole", true, false, false},
                 {"panels", false, true, false},
                 {"transparent", false, false, true}};
    CodeScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PanelRect> panels;
        if (c.panels)
            panels = testing::sample_panels(std::int32_t(width), std::int32_t(height));
        std::optional<FillHole> hole;
        // This is the opaque content rectangle used further down, 640..900 by 300..600, drawn in
        // by one pixel on each side. The renderer has to derive the same hole from the logical
        // rectangle.
        if (c.hole)
            hole = FillHole{641, 301, 899, 599, 0};

        // The reference clears the whole target, then draws every glyph at once.
        PixelBuffer expected(width, height, 0x5A5A5A5Au);
        // This renderer draws nothing. It only supplies the derived settings (clear colour,
        // contrast table, text mode), so that the hand-built canvas matches the renderers under
        // test.
        FrameRenderer direct = frame_renderer_new(OffscreenRing{}, fonts.get(), background, 1);
        direct.transparent = c.transparent;
        PixelTarget target = expected.target(1, c.transparent);
        // A transparent target is cleared to zero in all four channels, not to the background
        // colour.
        std::uint32_t clear = c.transparent ? 0 : direct.clear_colour;
        if (c.panels)
            target_clear_with_panels(target, clear, panels);
        else
            target_clear(target, clear, hole);
        Canvas canvas;
        canvas.target = target;
        canvas.font_system = fonts.get();
        canvas.contrast_table = &direct.contrast_table;
        canvas.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
        canvas.dark_background = direct.dark_background;
        // This must agree with the keep-alpha flag given to the target above, otherwise text would
        // be blended for the wrong kind of target.
        canvas.opaque_target = !c.transparent;
        canvas.text_render_mode = direct.text_render_mode;
        scene.paint_root_frame(canvas);

        for (std::uint64_t threads : {1, 4}) {
            SCOPED_TRACE(threads);
            FrameRenderer renderer =
                frame_renderer_new(OffscreenRing{}, fonts.get(), background, 1);
            renderer.transparent = c.transparent;
            renderer.paint_threads = threads;
            renderer.panel_rects = panels;
            if (c.hole)
                renderer.opaque_content = LogicalRect{640, 300, 260, 300};
            // The start value equals that of the expected buffer. Pixels inside the hole are not
            // cleared, so they keep this value under the text, and both sides must begin alike to
            // end alike.
            std::vector<std::uint32_t> pixels(expected.pixels.size(), 0x5A5A5A5Au);
            (void)render_frame_into(renderer, scene, whole_target(pixels.data(), width, height),
                                    false, 0);
            ASSERT_TRUE(pixels == expected.pixels);
        }
    }
}

/// A window of tiles and a scrolled list whose picture is a function of its state, reporting
/// the damage of every change the way an application would.
class DamageScene : public FrameHost {
public:
    static constexpr std::int32_t width = 640;
    static constexpr std::int32_t height = 480;
    static constexpr DeviceRect list{120, 40, 520, 440};
    static constexpr DeviceRect overlay{470, 90, 600, 230};

    void paint_root_frame(Canvas& canvas) override
    {
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            DeviceRect rect = tile_rect(i);
            canvas_fill_rounded_rect(canvas, logical(rect), {6, 0, 6, 0}, tile_colour(tiles[i]),
                                     std::nullopt, OverWall::No);
        }
        DeviceRect saved_clip = canvas.clip;
        // Intersecting with the current clip, instead of replacing it, keeps a partial repaint
        // inside the area the renderer asked for.
        canvas.clip = rect_intersect(canvas.clip, list);
        // Starts at the first row that is at least partly visible. With scroll 50 that is row 1,
        // whose top is 40 + 36 - 50 = 26, 14 pixels above the list, and the clip cuts it. The loop
        // ends at the first row whose offset reaches the list height of 400. Scroll must not be
        // negative.
        for (std::int32_t row = scroll / 36; row * 36 - scroll < list.y1 - list.y0; ++row) {
            float y = float(list.y0 + row * 36 - scroll);
            // The colour depends on the absolute row number, not on the position on screen, so a
            // row keeps its look while it scrolls and shifted pixels can equal repainted ones.
            // Every fourth row is translucent, which exposes a repaint that skips the background.
            float t = float(row % 9) / 9.0f;
            canvas_fill_rounded_rect(canvas, {float(list.x0) + 6, y + 3, 360, 30}, {8, 8, 8, 8},
                                     {t, 0.5f, 1 - t, row % 4 ? 1.0f : 0.7f}, std::nullopt,
                                     OverWall::No);
        }
        // The overlay reaches x = 600 while the list ends at 520, so the list clip has to be gone
        // before it is drawn.
        canvas.clip = saved_clip;
        canvas_fill_rounded_rect(canvas, logical(overlay), {12, 12, 12, 12},
                                 {0.9f, 0.9f, 0.2f, 0.45f}, std::nullopt, OverWall::No);
    }

    static LogicalRect logical(const DeviceRect& rect)
    {
        return {float(rect.x0), float(rect.y0), float(rect.x1 - rect.x0), float(rect.y1 - rect.y0)};
    }
    // Lays tiles out in two columns with gaps of 5 pixels, so no tile's damage touches another
    // tile. Tile 5 is column 1, row 2, which gives {60, 160, 110, 230}.
    static DeviceRect tile_rect(std::size_t i)
    {
        std::int32_t column = std::int32_t(i % 2);
        std::int32_t row = std::int32_t(i / 2);
        return {5 + column * 55, 10 + row * 75, 55 + column * 55, 80 + row * 75};
    }
    // The remainders by 5, 3 and 2 together tell apart all values from 0 to 29, so two different
    // values in that range give different colours. Even values are translucent.
    static Colour tile_colour(int value)
    {
        return {float(value % 5) / 4.0f, float(value % 3) / 2.0f, 0.6f, value % 2 ? 1.0f : 0.55f};
    }

    std::vector<int> tiles = std::vector<int>(12, 0);
    std::int32_t scroll = 0;
};

// Wraps a vector in a target of the scene's size without copying. The vector must hold width *
// height pixels and must neither be resized nor destroyed while the target is in use. Rows follow
// each other without padding.
PixelTarget whole_target(std::vector<std::uint32_t>& pixels)
{
    PixelTarget target;
    target.pixels = pixels.data();
    target.len = pixels.size();
    target.width = DamageScene::width;
    target.height = DamageScene::height;
    target.stride = DamageScene::width;
    target.clip = {0, 0, DamageScene::width, DamageScene::height};
    return target;
}

// Runs 500 random changes through one renderer that gets damage, scroll and buffer ages, and after
// each one compares the result with a full repaint of the same state by a second renderer.
TEST(FrameRender, DamagedFramesWithBufferAgesEqualFullRepaints)
{
    DamageScene scene;
    Colour background{0.1f, 0.1f, 0.12f, 1};
    FrameRenderer renderer = frame_renderer_new(OffscreenRing{}, nullptr, background, 1);
    FrameRenderer reference = frame_renderer_new(OffscreenRing{}, nullptr, background, 1);
    const std::vector<PanelRect> panels{{0, 0, 115, 480, 0xFF303540u},
                                        {115, 445, 640, 480, 0xFF202020u}};
    // The fixed seed gives the same sequence on every run, so a failing frame number can be
    // reproduced.
    std::mt19937 random(1234);
    // Holds the last five finished pictures, the newest at the back, to play the part of swapped
    // buffers.
    std::deque<std::vector<std::uint32_t>> past;
    std::size_t partial_frames = 0;
    std::size_t scrolled_frames = 0;
    for (int frame = 0; frame < 500; ++frame) {
        SCOPED_TRACE(frame);
        DamageRegion damage;
        std::optional<ScrollShift> scroll;
        if (random() % 2 == 0) {
            std::int32_t dy = std::int32_t(random() % 121) - 60;
            std::int32_t next = std::max(0, scene.scroll - dy);
            // The shift is worked out again after the clamp at zero, because the reported scroll
            // must match the real one. With scroll 20 and a wanted dy of 50, next is 0 and dy
            // becomes 20.
            dy = scene.scroll - next;
            if (dy != 0) {
                scene.scroll = next;
                scroll = ScrollShift{DamageScene::list, 0, dy};
                const DeviceRect& list = DamageScene::list;
                // Shifting uncovers a strip that holds no valid pixels: at the bottom when the
                // content moves up, at the top when it moves down. For dy = -36 it is y 404 to
                // 440.
                damage_region_add(damage,
                                  dy < 0 ? DeviceRect{list.x0, list.y1 + dy, list.x1, list.y1}
                                         : DeviceRect{list.x0, list.y0, list.x1, list.y0 + dy});
                // The overlay stays put while the pixels under it are shifted, so a copy of it
                // travels along. With dy = 30 the copy lands at y 120 to 260. Both the overlay's
                // own place and the part of the copy inside the list need repainting.
                DeviceRect moved = DamageScene::overlay;
                moved.y0 += dy;
                moved.y1 += dy;
                damage_region_add(damage, DamageScene::overlay);
                damage_region_add(damage, rect_intersect(moved, list));
            }
        }
        // Up to three tiles change per frame. The same tile may be drawn twice or get its old
        // value again; damage may cover more than what really changed.
        for (unsigned changes = random() % 4; changes > 0; --changes) {
            std::size_t tile = random() % scene.tiles.size();
            scene.tiles[tile] = int(random() % 30);
            damage_region_add(damage, DamageScene::tile_rect(tile));
        }
        // About one frame in forty is given no damage report, which mixes full repaints in among
        // the partial ones.
        bool whole = random() % 40 == 0;
        if (!whole)
            renderer.pending_damage = damage;
        renderer.scroll = scroll;
        renderer.panel_rects = panels;

        std::uint32_t age = std::uint32_t(random() % 5) + 1;
        // The buffer starts in a loud colour, so when no older picture replaces it, a pixel the
        // renderer leaves out fails the comparison.
        std::vector<std::uint32_t> buffer(std::size_t(DamageScene::width) * DamageScene::height,
                                          0xFFFF00FFu);
        // An age of n means the picture from n frames ago, which exists only once n frames are
        // stored. From the sixth frame on every age from 1 to 5 is known.
        bool age_known = age <= past.size();
        if (age_known)
            buffer = past[past.size() - age];
        // The result holds the repainted region for a partial frame and is empty when the whole
        // window was painted.
        std::optional<DamageRegion> repainted =
            render_frame_into(renderer, scene, whole_target(buffer), age_known, age);
        partial_frames += repainted ? 1 : 0;
        scrolled_frames += repainted && scroll ? 1 : 0;

        std::vector<std::uint32_t> expected(buffer.size(), 0);
        reference.panel_rects = panels;
        (void)render_frame_into(reference, scene, whole_target(expected), false, 0);
        ASSERT_TRUE(buffer == expected) << "age " << age;

        past.push_back(std::move(buffer));
        if (past.size() > 5)
            past.pop_front();
    }
    // Without these floors the test would still pass if the renderer repainted the whole window
    // every time and the damage path were not exercised.
    EXPECT_GT(partial_frames, 250u);
    EXPECT_GT(scrolled_frames, 100u);
}

// Pins the limit from both sides. A strip 384 wide and of full height is exactly 60% of the 640
// pixel width and is painted whole; 383 is about 59.8% and stays partial.
TEST(FrameRender, SixtyPercentOfTheWindowIsRepaintedWhole)
{
    DamageScene scene;
    FrameRenderer renderer = frame_renderer_new(OffscreenRing{}, nullptr, {0, 0, 0, 1}, 1);
    std::vector<std::uint32_t> pixels(std::size_t(DamageScene::width) * DamageScene::height);
    (void)render_frame_into(renderer, scene, whole_target(pixels), false, 0);
    struct Case {
        std::int32_t width;
        bool partial;
    } cases[] = {{384, false}, {383, true}};
    for (const Case& c : cases) {
        DamageRegion damage;
        damage_region_add(damage, {0, 0, c.width, DamageScene::height});
        renderer.pending_damage = damage;
        auto repainted = render_frame_into(renderer, scene, whole_target(pixels), true, 1);
        EXPECT_EQ(repainted.has_value(), c.partial) << c.width;
    }
    // A rectangle partly outside the window is cut to it.
    DamageRegion outside;
    // The first rectangle is cut to {600, 400, 640, 480}. The second lies wholly outside, so it
    // must vanish and not be counted as an empty entry.
    damage_region_add(outside, {600, 400, 900, 900});
    damage_region_add(outside, {-50, 700, -10, 800});
    renderer.pending_damage = outside;
    auto repainted = render_frame_into(renderer, scene, whole_target(pixels), true, 1);
    ASSERT_TRUE(repainted);
    EXPECT_EQ(repainted->count, 1u);
    EXPECT_EQ(repainted->rects[0], (DeviceRect{600, 400, 640, 480}));
}

TEST(FrameRender, OffscreenRingReportsBufferAges)
{
    DamageScene scene;
    FrameRenderer renderer =
        frame_renderer_new(offscreen_ring_new(2, 640, 480), nullptr, {0, 0, 0, 1}, 1);
    EXPECT_EQ(renderer.text_render_mode, 5);
    auto& ring = std::get<OffscreenRing>(renderer.presenter);
    std::vector<std::uint64_t> used;
    for (int frame = 0; frame < 4; ++frame) {
        // The ring moves on by one buffer per frame, so this is the buffer the coming render will
        // use. Its mark has to be read beforehand, because rendering overwrites it.
        std::size_t next = (ring.current + 1) % 2;
        used.push_back(ring.buffers[next].last_used);
        render_and_present(scene, renderer);
    }
    // Never used, never used, then two frames old.
    EXPECT_EQ(used, (std::vector<std::uint64_t>{0, 0, 1, 2}));
    EXPECT_EQ(ring.frame_counter, 4u);

    // An offscreen frame with reported but empty damage paints nothing.
    ring.buffers[(ring.current + 1) % 2].pixels[0] = 0x12345678u;
    // A damage region that is present but empty means nothing changed, which differs from giving
    // no region at all. The frame counter must therefore stay at 4.
    renderer.pending_damage = DamageRegion{};
    // Panels belong to one frame. They have to be dropped even when that frame is skipped, or they
    // would leak into the next one.
    renderer.panel_rects = {{0, 0, 10, 10, 0xFFFFFFFFu}};
    render_and_present(scene, renderer);
    EXPECT_EQ(ring.frame_counter, 4u);
    EXPECT_TRUE(renderer.panel_rects.empty());
}

// Coverage is raised more on a dark background than on a light one: 128 becomes 148 against 137.
// Both ends stay fixed at 0 and 255, so empty and solid pixels do not change.
TEST(ContrastTable, RaisesCoverageAlongTheBackgroundCurve)
{
    ContrastTable light = contrast_table_for({1, 1, 1, 1});
    ContrastTable dark = contrast_table_for({0, 0, 0, 1});
    struct Case {
        std::size_t index;
        int light;
        int dark;
    } cases[] = {{0, 0, 0},       {8, 9, 10},      {32, 35, 39},    {64, 69, 77},   {128, 137, 148},
                 {192, 200, 211}, {240, 244, 248}, {254, 254, 255}, {255, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(light[c.index], c.light) << c.index;
        EXPECT_EQ(dark[c.index], c.dark) << c.index;
    }
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_GE(dark[i], i);
    // The red term works out to about 0.5, so this is a mid grey right at the limit, which counts
    // as light; 0.49 already counts as dark. A NaN channel also has to come out as not dark.
    EXPECT_FALSE(is_dark_background({0.5f / 0.2126f * 0.2126f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(is_dark_background({0.49f, 0.49f, 0.49f, 1}));
    EXPECT_FALSE(is_dark_background({NAN, 0, 0, 1}));

    FrameRenderer renderer =
        frame_renderer_new(WindowPresenter{}, nullptr, {0.2f, 0.2f, 0.2f, 1}, 2);
    EXPECT_EQ(renderer.text_render_mode, 4);
    EXPECT_TRUE(renderer.dark_background);
    // Each channel is 0.2 * 255 = 51, which is 0x33, under a full alpha byte.
    EXPECT_EQ(renderer.clear_colour, 0xFF333333u);
    EXPECT_EQ(renderer.contrast_table, contrast_table_for({0.2f, 0.2f, 0.2f, 1}));
}

} // namespace
} // namespace vorn::render
