/*
 * Turns the application's painting into pixels for a window surface or a ring of offscreen
 * buffers, repainting only what changed where the buffer's older contents allow it. A frame first
 * takes the one-frame inputs out of the renderer, then joins its damage with the history of
 * earlier frames according to the buffer's age. It repaints either the whole window or, after
 * shifting scrolled pixels, one damaged rectangle at a time under a narrowed clip. Each pass lays
 * the background, runs the host's painters and flushes the queued glyphs. The frame's own damage
 * is entered in the history only after painting.
 */
#include "vorn-render/draw/frame.h"

#include "vorn-render/draw/paint_pool.h"
#include "vorn-render/draw/scroll.h"
#include "vorn-render/text/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace vorn::render {

float background_luminance(const Colour& colour)
{
    // The weights add up to 1, so a grey keeps its own value: components of 0.5 give about 0.5.
    return 0.2126f * colour.r + 0.7152f * colour.g + 0.0722f * colour.b;
}

// Green weighs most: full green alone gives 0.7152 and counts as light, while full red (0.2126) or
// full blue (0.0722) counts as dark.
bool is_dark_background(const Colour& colour)
{
    return background_luminance(colour) < 0.5f;
}

ContrastTable contrast_table_for(const Colour& background)
{
    float p = is_dark_background(background) ? 1.25f : 1.1f;
    ContrastTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        float v = 1.0f - float(i) / 255.0f;
        // The added 0.5 rounds to nearest when the value is cut to a byte. Entry 0 stays 0, and
        // entry 255 reaches 255.5 before the clamp brings it to 255. In between coverage is
        // raised: entry 128 becomes 148 on a dark background and 137 on a light one.
        float value = (1.0f - std::pow(v, p)) * 255.0f + 0.5f;
        table[i] = std::uint8_t(std::min(255.0f, std::max(0.0f, value)));
    }
    return table;
}

FrameRenderer frame_renderer_new(Presenter presenter, FontSystem* font_system,
                                 const Colour& background, float scale)
{
    FrameRenderer renderer;
    // The presenter's kind must be read before the next line moves it away.
    renderer.text_render_mode = std::holds_alternative<OffscreenRing>(presenter) ? 5 : 4;
    renderer.presenter = std::move(presenter);
    renderer.font_system = font_system;
    renderer.scale = scale;
    renderer.zoom = 1;
    renderer.clear_colour = color_pack_argb(background);
    renderer.dark_background = is_dark_background(background);
    renderer.contrast_table = contrast_table_for(background);
    return renderer;
}

namespace {

/// The inputs of one frame, taken from the renderer.
struct FrameInputs {
    std::uint32_t clear_colour = 0;
    // Area the background may leave unpainted because the painters cover it.
    std::optional<FillHole> hole;
    // When absent, the whole window is repainted.
    std::optional<DamageRegion> damage;
    std::optional<ScrollShift> scroll;
    std::vector<PanelRect> panels;
    // Holds a share of the wallpaper for the length of the frame, since the wall paint made from
    // it carries only raw pointers to its pixels.
    std::shared_ptr<const Wallpaper> wallpaper;
};

// Empties the renderer's one-frame inputs whether or not this frame can use them, so that nothing
// stale reaches the next one. A transparent window gets clear colour 0 and neither hole, panels
// nor wallpaper.
FrameInputs take_inputs(FrameRenderer& renderer)
{
    FrameInputs inputs;
    bool transparent = renderer.transparent;
    inputs.clear_colour = transparent ? 0 : renderer.clear_colour;
    std::optional<LogicalRect> opaque = std::exchange(renderer.opaque_content, std::nullopt);
    if (!transparent && opaque) {
        auto edge = [&](float v) {
            return map_nearest(v, renderer.scale);
        };
        // The hole is one pixel smaller on each side than the opaque content, so the background
        // still lies under the content's edge pixels. Edges at 15 and 165 give the hole [16, 164).
        inputs.hole = FillHole{edge(opaque->x) + 1, edge(opaque->y) + 1,
                               edge(opaque->x + opaque->w) - 1, edge(opaque->y + opaque->h) - 1, 0};
    }
    std::optional<DamageRegion> damage = std::exchange(renderer.pending_damage, std::nullopt);
    std::optional<ScrollShift> scroll = std::exchange(renderer.scroll, std::nullopt);
    // A full redraw drops the damage and the scroll already taken above; without damage the frame
    // is painted whole.
    if (!renderer.full_redraw) {
        inputs.damage = damage;
        inputs.scroll = scroll;
    }
    if (!transparent) {
        inputs.panels = std::move(renderer.panel_rects);
        inputs.wallpaper = renderer.wallpaper;
    }
    // Needed in both cases: a transparent window has not moved the panels out, and a vector that
    // was moved from has no specified contents.
    renderer.panel_rects.clear();
    return inputs;
}

// Describes the wallpaper for the fills by pointers into the wallpaper and the frame scratch, so
// the result is good only while both stay unchanged. Without a wallpaper it returns an empty
// description.
WallPaint wall_paint_for(FrameRenderer& renderer, const Wallpaper* wallpaper, std::uint64_t width,
                         std::uint64_t height)
{
    if (wallpaper == nullptr)
        return {};
    WallLayoutKey key{wallpaper, width, height, renderer.scale};
    FrameScratch& scratch = renderer.frame_scratch;
    // The column and row maps are made again only when the wallpaper, the size or the scale
    // differs from those they were made for.
    if (!(renderer.wall_key == key)) {
        renderer.wall_placement = wallpaper_layout(*wallpaper, width, height, scratch.wall_columns,
                                                   scratch.wall_rows, renderer.scale);
        renderer.wall_key = key;
    }
    WallPaint wall;
    wall.pixels = wallpaper->pixels.data();
    wall.pixel_count = wallpaper->pixels.size();
    wall.column_map = scratch.wall_columns.data();
    wall.column_count = scratch.wall_columns.size();
    wall.row_map = scratch.wall_rows.data();
    wall.row_count = scratch.wall_rows.size();
    wall.image_width = wallpaper->width;
    wall.placement = renderer.wall_placement;
    // The less opaque the wallpaper, the stronger the tint over it: opacity 0.25 gives a tint
    // alpha of 0.75.
    wall.tint_alpha = 1.0f - wallpaper->opacity;
    return wall;
}

// The canvas borrows the renderer's scratch, mask cache, contrast table and glyph batch, so
// successive passes share them and the canvas must not outlive the renderer.
Canvas make_canvas(FrameRenderer& renderer, const PixelTarget& target, const FrameInputs& inputs,
                   const WallPaint& wall)
{
    Canvas canvas;
    canvas.target = target;
    canvas.font_system = renderer.font_system;
    canvas.scratch = &renderer.scratch;
    canvas.mask_cache = &renderer.mask_cache;
    canvas.contrast_table = &renderer.contrast_table;
    canvas.panel_rects = inputs.panels;
    float scale = renderer.scale;
    // Painters work in logical units: a target 1500 pixels wide at scale 1.5 has a viewport 1000
    // wide.
    canvas.viewport = {0, 0, float(target.width) / scale, float(target.height) / scale};
    // The pass's clip, so that painters can pass over what a narrowed pass does not show.
    canvas.clip = rect_intersect({0, 0, std::int32_t(target.width), std::int32_t(target.height)},
                                 target.clip);
    canvas.glyph_batch = &renderer.frame_scratch.glyph_batch;
    canvas.wall = wall;
    canvas.scale = scale;
    canvas.opacity = 1;
    canvas.clear_colour = inputs.clear_colour;
    canvas.dark_background = renderer.dark_background;
    canvas.opaque_target = !renderer.transparent;
    canvas.text_render_mode = renderer.text_render_mode;
    return canvas;
}

void paint_pass(FrameRenderer& renderer, FrameHost& host, const PixelTarget& target,
                const FrameInputs& inputs, const WallPaint& wall, const FrameCapture* capture,
                std::uint32_t pass = 0)
{
    Canvas canvas = make_canvas(renderer, target, inputs, wall);
    canvas.pass = pass;
    host.paint_root_frame(canvas);
    // The capture comes after the root painter, so that the layer is opened over the finished
    // picture.
    if (capture != nullptr && capture->slot != nullptr) {
        CanvasLayer layer;
        canvas_layer_push(canvas, capture->rect, layer);
        *capture->slot = std::move(layer);
    }
    // Also brings out a background that paint_background_whole left in the same batch, so a pass
    // must not end without it.
    canvas_flush_deferred_batch(canvas);
}

// Lays the background in one of three ways: deferred into the glyph batch when there is no
// wallpaper, as a fill around the hole when there is a wallpaper but no panel, or as a blit of the
// wallpaper with the panels' tints.
void paint_background_whole(FrameRenderer& renderer, const PixelTarget& target,
                            const FrameInputs& inputs, const WallPaint& wall)
{
    if (!wall.present()) {
        // Painted with the glyphs queued over it, a slab of rows at a time, so that the glyph
        // blends find the cleared pixels still in the cache.
        std::optional<FillHole> hole;
        // The hole is used only when there are no panels.
        if (inputs.panels.empty())
            hole = inputs.hole;
        glyph_batch_defer_background(renderer.frame_scratch.glyph_batch, target,
                                     inputs.clear_colour, hole, inputs.panels);
        return;
    }
    WallPaint clear_wall = wall_colours(wall, inputs.clear_colour);
    std::vector<PanelRect>& tinted = renderer.frame_scratch.wall_panels;
    tinted.clear();
    // The blit takes panels with wall tints for colours. They are built as copies, because the
    // clear below still needs the panels' own colours.
    for (const PanelRect& panel : inputs.panels) {
        PanelRect entry = panel;
        entry.colour = wall_colours(wall, panel.colour).tint_colour;
        tinted.push_back(entry);
    }
    DeviceRect whole{0, 0, std::int32_t(target.width), std::int32_t(target.height)};
    if (inputs.panels.empty() && inputs.hole) {
        target_fill_rect(target, whole, inputs.clear_colour | 0xFF000000u, whole, inputs.hole,
                         &clear_wall);
        return;
    }
    // A wallpaper that is not placed over exactly the whole window can leave parts beside it, so
    // the plain colours go down first.
    if (!(wall.placement == whole))
        target_clear_with_panels(target, inputs.clear_colour | 0xFF000000u, inputs.panels);
    wall_blit(target, clear_wall, clear_wall.tint_colour, tinted,
              renderer.frame_scratch.wall_row_buffer);
}

/// Clears one repainted rectangle (the target clip is already set to it).
void paint_background_rect(const FrameRenderer& renderer, const PixelTarget& target,
                           const DeviceRect& rect, const FrameInputs& inputs, const WallPaint& wall)
{
    if (renderer.transparent) {
        target_clear_rect_transparent(target, rect);
        return;
    }
    // Panels are laid in order over the clear colour; what the last panel holding the whole
    // rectangle covers, it covers alone.
    std::size_t first_panel = 0;
    bool covered = false;
    // Searches from the topmost panel down. If the second of three panels is the last to hold the
    // rectangle, first_panel becomes 1, and both the clear colour and the first panel are skipped.
    // Counting from size() down to 1 keeps the unsigned index from wrapping, also with no panels.
    for (std::size_t k = inputs.panels.size(); k > 0 && !covered; --k) {
        const PanelRect& panel = inputs.panels[k - 1];
        if (panel.x0 <= rect.x0 && panel.y0 <= rect.y0 && panel.x1 >= rect.x1 &&
            panel.y1 >= rect.y1) {
            first_panel = k - 1;
            covered = true;
        }
    }
    if (!covered) {
        WallPaint clear_wall;
        if (wall.present())
            clear_wall = wall_colours(wall, inputs.clear_colour);
        target_fill_rect(target, rect, inputs.clear_colour | 0xFF000000u, rect, inputs.hole,
                         wall.present() ? &clear_wall : nullptr);
    }
    for (const PanelRect& panel : std::span(inputs.panels).subspan(first_panel)) {
        // Panels are solid: the whole repaint writes them opaque, so this one does too.
        std::uint32_t pixel = panel.colour | 0xFF000000u;
        WallPaint panel_wall;
        if (wall.present())
            panel_wall = wall_colours(wall, panel.colour);
        // The panel goes in with its full size and the repainted rectangle as clip, so only their
        // overlap is painted. No hole is passed, unlike for the clear colour.
        target_fill_rect(target, {panel.x0, panel.y0, panel.x1, panel.y1}, pixel, rect,
                         std::nullopt, wall.present() ? &panel_wall : nullptr);
    }
}

// Paints the frame by the cheaper of two ways and returns the region it touched, or nothing after
// a whole repaint. The target is a copy, so the clip and bands set here do not reach the caller.
std::optional<DamageRegion> paint_damaged_region(FrameRenderer& renderer, FrameHost& host,
                                                 const FrameInputs& inputs, PixelTarget target,
                                                 bool age_known, std::uint32_t age,
                                                 const FrameCapture* capture)
{
    target.keeps_alpha = renderer.transparent;
    WallPaint wall = wall_paint_for(renderer, inputs.wallpaper.get(), target.width, target.height);
    DeviceRect window{0, 0, std::int32_t(target.width), std::int32_t(target.height)};
    std::uint64_t window_area = target.width * target.height;

    std::optional<FrameDamage> answer;
    if (inputs.damage) {
        // The buffer may be several frames old, so this frame's damage alone is not enough: what
        // changed in the frames it missed has to be repainted too.
        FrameDamage combined = damage_with_history(
            *inputs.damage, inputs.scroll, age_known, age,
            wall.present() ? WallpaperShown::Yes : WallpaperShown::No, window, renderer.history);
        // Partial repainting is kept for damage below 60 percent of the window, compared in whole
        // numbers. For 1000 x 1000 pixels, 599999 is still partial and 600000 is whole.
        if (combined.kind != DamageKind::Whole &&
            10 * damage_region_area(combined.region) < 6 * window_area)
            answer = combined;
    }

    if (!answer) {
        target.bands = paint_thread_budget(renderer.paint_threads, window_area);
        paint_background_whole(renderer, target, inputs, wall);
        paint_pass(renderer, host, target, inputs, wall, capture);
        return std::nullopt;
    }

    DamageRegion repainted;
    if (answer->kind == DamageKind::Scrolled) {
        target.bands = paint_thread_budget(renderer.paint_threads, rect_area(answer->scroll_rect));
        // The shift must come before the damaged rectangles are painted, or it would move fresh
        // pixels out of place. Its whole rectangle counts as repainted, since any pixel in it may
        // have changed.
        target_scroll(target, answer->scroll_rect, answer->dx, answer->dy,
                      renderer.frame_scratch.scroll_rows);
        damage_region_add(repainted, answer->scroll_rect);
    }
    // Each pass narrows this first clip, not the one left by the pass before, which may not
    // overlap the next rectangle at all.
    DeviceRect old_clip = target.clip;
    std::uint32_t pass = 0;
    for (const DeviceRect& damaged : answer->region.view()) {
        DeviceRect rect = rect_intersect(damaged, window);
        if (rect.empty())
            continue;
        damage_region_add(repainted, rect);
        target.clip = rect_intersect(rect, old_clip);
        // Bands are budgeted for each rectangle, so a small one does not take the budget of the
        // whole window.
        target.bands = paint_thread_budget(renderer.paint_threads, rect_area(rect));
        paint_background_rect(renderer, target, rect, inputs, wall);
        paint_pass(renderer, host, target, inputs, wall, capture, pass++);
    }
    return repainted;
}

void record_history(FrameRenderer& renderer, const FrameInputs& inputs, bool painted)
{
    // Shifts the entries one place towards the end, dropping the oldest: A B C D becomes A A B C,
    // and the new entry then replaces the first A. Moving from the back keeps an entry from being
    // overwritten before it is copied.
    std::move_backward(renderer.history.begin(), renderer.history.end() - 1,
                       renderer.history.end());
    FrameDamage entry;
    // Only the frame's own damage is stored, not the region joined with the history; later frames
    // do their own joining by buffer age. A skipped frame or one without damage leaves the default
    // entry.
    if (painted && inputs.damage) {
        entry.region = *inputs.damage;
        entry.kind = inputs.scroll ? DamageKind::Scrolled : DamageKind::Damage;
        if (inputs.scroll) {
            entry.scroll_rect = inputs.scroll->rect;
            entry.dx = inputs.scroll->dx;
            entry.dy = inputs.scroll->dy;
        }
    }
    renderer.history[0] = entry;
}

} // namespace

std::optional<DamageRegion> render_frame_into(FrameRenderer& renderer, FrameHost& host,
                                              PixelTarget target, bool age_known, std::uint32_t age,
                                              const FrameCapture* capture)
{
    // The large font caches turn over between frames, before anything is painted.
    if (renderer.font_system != nullptr)
        font_system_trim_caches(*renderer.font_system);
    FrameInputs inputs = take_inputs(renderer);
    std::optional<DamageRegion> repainted =
        paint_damaged_region(renderer, host, inputs, target, age_known, age, capture);
    // Recorded after painting, because the painting must find only earlier frames in the history.
    record_history(renderer, inputs, true);
    renderer.full_redraw = false;
    return repainted;
}

namespace {

/// Consumes a frame that could not be painted: the buffer did not get this frame, so every
/// buffer must be repainted whole next time.
void skip_frame(FrameRenderer& renderer)
{
    FrameInputs inputs = take_inputs(renderer);
    record_history(renderer, inputs, false);
    renderer.full_redraw = true;
}

void present_window(FrameHost& host, FrameRenderer& renderer, WindowPresenter& presenter,
                    const FrameCapture* capture)
{
    // The surface is made on first use and again after the idle step has released it, so it takes
    // the size last stored by frame_renderer_resize.
    if (!presenter.surface) {
        auto created = WindowSurface::create(presenter.window);
        if (!created.ok()) {
            skip_frame(renderer);
            return;
        }
        presenter.surface = std::move(created).value();
        (void)presenter.surface->resize(presenter.width, presenter.height);
    }
    auto buffer = presenter.surface->buffer();
    // A buffer of another size than the window's is not painted at all; the frame is skipped and
    // the next one is whole.
    if (!buffer.ok() || buffer->width != presenter.width || buffer->height != presenter.height) {
        skip_frame(renderer);
        return;
    }
    PixelTarget target = whole_target(buffer->pixels.data(), buffer->width, buffer->height);
    std::optional<DamageRegion> repainted =
        render_frame_into(renderer, host, target, true, buffer->age, capture);

    presenter.surface->pre_present();
    std::array<PresentRect, 3> rects{};
    // The count stays 0 after a whole repaint or when damage presenting is off, and the surface
    // then gets an empty list.
    std::size_t count = 0;
    if (presenter.damage_present && repainted)
        count = damage_region_rects(&*repainted, buffer->width, buffer->height, rects);
    (void)presenter.surface->present(std::span(rects.data(), count));
    // Starts the idle time anew for frame_renderer_idle_step.
    presenter.last_present = std::chrono::steady_clock::now();
}

void present_offscreen(FrameHost& host, FrameRenderer& renderer, OffscreenRing& ring,
                       const FrameCapture* capture)
{
    if (ring.buffers.empty()) {
        skip_frame(renderer);
        return;
    }
    std::size_t index = (ring.current + 1) % ring.buffers.size();
    OffscreenBuffer& buffer = ring.buffers[index];
    // A last_used of 0 marks a buffer not painted yet, whose contents cannot be built upon.
    bool age_known = buffer.last_used != 0;
    // The frame being painted is not counted yet, hence the 1. With two buffers and a counter of
    // 2, the one stamped 1 is 2 frames old; a lone buffer is always 1 frame old.
    std::uint32_t age = age_known ? std::uint32_t(ring.frame_counter - buffer.last_used + 1) : 0;
    PixelTarget target = whole_target(buffer.pixels.data(), buffer.width, buffer.height);
    render_frame_into(renderer, host, target, age_known, age, capture);
    // Counting up before stamping makes the stamp this frame's own number.
    ++ring.frame_counter;
    buffer.last_used = ring.frame_counter;
    ring.current = index;
}

} // namespace

void render_and_present(FrameHost& host, FrameRenderer& renderer, const FrameCapture* capture)
{
    auto* ring = std::get_if<OffscreenRing>(&renderer.presenter);
    // Damage that is present but empty means nothing changed, so an offscreen frame ends here,
    // with its inputs dropped and the ring and history left as they are. Absent damage means the
    // whole window and does not end here.
    if (ring != nullptr && renderer.pending_damage &&
        damage_region_area(*renderer.pending_damage) == 0 && !renderer.full_redraw) {
        renderer.pending_damage.reset();
        renderer.opaque_content.reset();
        renderer.scroll.reset();
        renderer.panel_rects.clear();
        return;
    }
    host.scroll_snap_begin(renderer.scale);
    if (ring != nullptr)
        present_offscreen(host, renderer, *ring, capture);
    else
        present_window(host, renderer, std::get<WindowPresenter>(renderer.presenter), capture);
    // Reached after a skipped frame too, so each snap is undone.
    host.scroll_snap_end();
}

void frame_renderer_resize(FrameRenderer& renderer, std::uint32_t width, std::uint32_t height,
                           float scale_factor)
{
    // Set before the presenter is looked at, so offscreen painting gets the new scale too, though
    // not the size. A factor of 2 with zoom 1.25 gives 2.5.
    renderer.scale = scale_factor * renderer.zoom;
    auto* presenter = std::get_if<WindowPresenter>(&renderer.presenter);
    if (presenter == nullptr)
        return;
    presenter->width = std::max<std::uint32_t>(width, 1);
    presenter->height = std::max<std::uint32_t>(height, 1);
    if (presenter->surface)
        (void)presenter->surface->resize(presenter->width, presenter->height);
}

std::optional<std::chrono::steady_clock::time_point>
frame_renderer_idle_step(FrameRenderer& renderer, std::chrono::steady_clock::time_point now)
{
    auto* presenter = std::get_if<WindowPresenter>(&renderer.presenter);
    if (presenter == nullptr || !presenter->release_when_idle || !presenter->last_present)
        return std::nullopt;
    auto release_at = *presenter->last_present + std::chrono::seconds(2);
    // Not due yet: the caller gets the time to come back. A new present in between moves that time
    // on.
    if (now < release_at)
        return release_at;
    renderer.frame_scratch.scroll_rows = {};
    presenter->surface.reset();
    // Without a last present, further idle steps return at once and ask for no wake-up until a
    // frame is presented again.
    presenter->last_present.reset();
    return std::nullopt;
}

} // namespace vorn::render
