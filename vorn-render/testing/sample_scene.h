/*
 * Paints one reproducible frame that depends only on the phase, size, scale, wallpaper and the
 * renderer's own settings, with no clock or random input. render_sample sets up a new renderer and
 * hands it a SampleScene, whose paint_root_frame then draws cards, text, rings and a dialog over
 * each other in a fixed order. The scene builds its glyph images once and shares them between
 * frames; the phase changes only positions, colours and the dialog's progress. The panel list and
 * the opaque content rectangle given to the renderer repeat proportions used by the painter, so
 * they have to change together.
 */
#pragma once

// A deterministic frame of panels, rounded cards, holes, translucent fills, queued glyph images
// and captured layers, shared by the renderer's tests, its benchmark and its sample program.
// Header-only so that benchmark builds, which have no test helpers, can use it too.

#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/fill.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/draw/wall.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::render::testing {

/// A wallpaper image of `width` x `height` with a gradient, stripes and a transparent corner.
inline std::optional<Wallpaper> sample_wallpaper(std::uint64_t width, std::uint64_t height,
                                                 WallpaperFit fit, float opacity)
{
    // Four bytes per pixel, rows packed without padding.
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (y * width + x) * 4;
            // Runs from 0 at the left edge to 255 at the right. The max keeps an image one pixel
            // wide from dividing by zero.
            p[0] = std::uint8_t(x * 255 / std::max<std::uint64_t>(width - 1, 1));
            p[1] = std::uint8_t(y * 255 / std::max<std::uint64_t>(height - 1, 1));
            // Squares of 16 pixels alternate: (16, 0) gets 200, (16, 16) gets 60.
            p[2] = std::uint8_t(((x / 16 + y / 16) % 2) ? 200 : 60);
            // Alpha is 0 in the top left eighth by eighth and 160 to 255 elsewhere. An image under
            // 8 pixels wide or high has no transparent corner, as the division gives 0.
            p[3] = (x < width / 8 && y < height / 8) ? 0 : std::uint8_t(255 - (x * 7 + y) % 96);
        }
    }
    return wallpaper_new(width, height, rgba, std::uint8_t(fit), opacity);
}

/// The panel rectangles the sample frame lists for a device size.
inline std::vector<PanelRect> sample_panels(std::int32_t width, std::int32_t height)
{
    // Integer division is repeated identically on shared edges, so the panels meet without gaps.
    // For 1200 x 960 the left panel ends at x = 200, the top one at y = 60, and the bottom one
    // starts at y = 920.
    return {{0, 0, width / 6, height, 0xFF20242Cu},
            {width / 6, 0, width, height / 16, 0xFF2B303Bu},
            {width / 6, height - height / 24, width, height, 0xFF1B1E24u}};
}

/// A painter for the sample frame. `phase` moves and recolours the cards so that frames differ.
class SampleScene : public FrameHost {
public:
    explicit SampleScene(int phase = 0)
        : m_phase(phase)
    {
        auto glyph = std::make_shared<std::vector<std::uint8_t>>(glyph_width * glyph_height);
        for (std::size_t y = 0; y < glyph_height; ++y) {
            for (std::size_t x = 0; x < glyph_width; ++x) {
                // Distance from the centre of the 10 x 16 cell. The 0.4 weight stretches the ring
                // vertically; coverage is full within 0.6 of radius 3.5 and fades to 0 at 1.6.
                double dx = double(x) - 4.5;
                double dy = double(y) - 7.5;
                double ring = std::fabs(std::sqrt(dx * dx + dy * dy * 0.4) - 3.5);
                (*glyph)[y * glyph_width + x] =
                    std::uint8_t(std::clamp(1.6 - ring, 0.0, 1.0) * 255);
            }
        }
        // Shares ownership of the vector while pointing at its first byte, so the bytes live as
        // long as any copy of this pointer.
        m_mask = std::shared_ptr<const std::uint8_t>(glyph, glyph->data());
        auto image = std::make_shared<std::vector<std::uint8_t>>(glyph_width * glyph_height * 4);
        // Every seventh pixel is fully transparent and the others have alpha 128 to 255. The
        // second channel wraps past 255, for example i = 100 gives 44.
        for (std::size_t i = 0; i < glyph_width * glyph_height; ++i) {
            (*image)[i * 4] = std::uint8_t(200 + i % 50);
            (*image)[i * 4 + 1] = std::uint8_t(i * 3);
            (*image)[i * 4 + 2] = 90;
            (*image)[i * 4 + 3] = std::uint8_t(i % 7 == 0 ? 0 : 128 + i % 128);
        }
        m_image = std::shared_ptr<const std::uint8_t>(image, image->data());
        auto lcd = std::make_shared<std::vector<std::uint8_t>>(glyph_width * glyph_height * 3);
        // Three bytes per pixel: full coverage of 255 becomes 255, 127 and 85, so the channels
        // differ visibly.
        for (std::size_t i = 0; i < lcd->size(); ++i)
            (*lcd)[i] = (*glyph)[i / 3] / std::uint8_t(1 + i % 3);
        m_subpixel = std::shared_ptr<const std::uint8_t>(lcd, lcd->data());
    }

    // The glyph images do not depend on the phase, so one scene can paint many different frames.
    void set_phase(int phase) { m_phase = phase; }

    void paint_root_frame(Canvas& canvas) override
    {
        float vw = canvas.viewport.w;
        float vh = canvas.viewport.h;
        Colour sidebar{0.13f, 0.15f, 0.18f, 1};
        canvas_fill_rounded_rect(canvas, {0, 0, vw / 6, vh}, {}, sidebar, std::nullopt,
                                 OverWall::Yes);
        // Translucent fills blend with what is already there, so reordering these calls changes
        // the frame.
        paint_cards(canvas, vw, vh);
        paint_text(canvas, vw, vh);
        paint_rings(canvas, vw, vh);
        paint_dialog(canvas, vw, vh);
        // The opaque content rectangle the frame leaves out of its background clear.
        canvas_fill_rounded_rect(canvas, {vw * 0.9f, vh * 0.9f, vw * 0.05f, vh * 0.05f}, {},
                                 {0.3f, 0.3f, 0.35f, 1}, std::nullopt, OverWall::No);
    }

private:
    // The ring centre in the constructor, 4.5 and 7.5, is derived from this size and must follow
    // it.
    static constexpr std::size_t glyph_width = 10;
    static constexpr std::size_t glyph_height = 16;

    // Stays within 0 and 1, so it can be used directly as a colour channel.
    float wave(int i) const { return 0.5f + 0.5f * std::sin(float(i * 7 + m_phase) * 0.37f); }

    void paint_cards(Canvas& canvas, float vw, float vh)
    {
        float x0 = vw / 6 + 24;
        // Four columns with gaps of 16. A viewport 1200 wide gives x0 = 224 and cards 222 wide;
        // below roughly 135 the width is no longer positive.
        float card_w = (vw - x0 - 24) / 4 - 16;
        float card_h = vh / 5;
        for (int i = 0; i < 12; ++i) {
            float x = x0 + float(i % 4) * (card_w + 16);
            float y = vh / 16 + 24 + float(i / 4) * (card_h + 20);
            // Gives twelve different radii from 2 to 19. Alpha repeats every three cards and
            // OverWall every four, so twelve cards cover each pairing of the two.
            float radius = float(2 + (i * 5) % 18);
            Colour colour{wave(i), 0.4f, 1 - wave(i + 3), i % 3 == 0 ? 0.62f : 1.0f};
            CornerRadii radii{radius, radius * 0.5f, radius, i % 2 ? 0.0f : radius};
            canvas_fill_rounded_rect(canvas, {x, y, card_w, card_h}, radii, colour, std::nullopt,
                                     i % 4 == 1 ? OverWall::Yes : OverWall::No);
        }
        // Large translucent sheets: blended fills big enough to be split into bands.
        canvas_fill_rounded_rect(canvas, {vw * 0.2f, vh * 0.3f, vw * 0.7f, vh * 0.55f}, {},
                                 {0.9f, 0.8f, 0.2f, 0.23f}, std::nullopt, OverWall::No);
        canvas.opacity = 0.5f;
        // The sheet reaches 0.95 vw and 0.9 vh, past the extra rectangle's 0.9 vw and 0.75 vh, so
        // its right and bottom edges fall outside that rectangle.
        canvas_fill_rounded_rect(canvas, {vw * 0.1f, vh * 0.1f, vw * 0.85f, vh * 0.8f}, {},
                                 {0.1f, 0.5f, 0.9f, 0.5f}, LogicalRect{0, 0, vw * 0.9f, vh * 0.75f},
                                 OverWall::No);
        // Opacity and colour_mix are canvas state that outlasts a call; each is put back so that
        // later drawing does not inherit it.
        canvas.opacity = 1;
        canvas.colour_mix = {true, {0.5f, 0.5f, 0.5f, 1}, 0.5f};
        canvas_fill_rounded_rect_uniform(canvas, {vw * 0.55f, vh * 0.62f, vw * 0.3f, vh * 0.2f},
                                         {1, 0.1f, 0.1f, 0.8f}, 20.5f);
        canvas.colour_mix = {};
    }

    void paint_text(Canvas& canvas, float vw, float vh)
    {
        float s = canvas.scale;
        DeviceRect clip = canvas_to_device_rect(canvas, {vw / 6, vh / 16, vw, vh});
        // Counted over the full width although the text starts at one sixth, so the last glyphs
        // begin past the right edge: at 1200 pixels, column 108 starts at 1388.
        int columns = int(vw * s / 11);
        for (int row = 0; row < 40; ++row) {
            std::int32_t y = std::int32_t(vh * s * 0.1f) + row * 18 + m_phase % 5;
            // Steps of 1 to 3 leave uneven gaps: row 0 visits columns 0, 1, 3, 4, 6, row 2 visits
            // 0, 3, 6.
            for (int column = 0; column < columns; column += 1 + (row + column) % 3) {
                GlyphItem item;
                std::int32_t x = std::int32_t(vw * s / 6) + column * 11;
                item.rect = {x, y, x + std::int32_t(glyph_width), y + std::int32_t(glyph_height)};
                item.clip = clip;
                int kind = (row + column) % 11;
                if (kind == 0) {
                    item.kind = GlyphKind::Colour;
                    item.pixels = m_image;
                    item.length = glyph_width * glyph_height * 4;
                    item.colour = 220;
                } else if (kind == 1 && canvas.opaque_target) {
                    // Used only on an opaque target; otherwise this cell falls through to the
                    // plain mask and still gets a glyph.
                    item.kind = GlyphKind::Subpixel;
                    item.pixels = m_subpixel;
                    item.length = glyph_width * glyph_height * 3;
                    item.colour = 0xFFE0E4F0u;
                } else {
                    item.kind = GlyphKind::Mask;
                    item.pixels = m_mask;
                    item.length = glyph_width * glyph_height;
                    item.colour = row % 4 == 0 ? 0x90FFFFFFu : 0xFFD8DEE9u;
                }
                canvas_put_glyph_item(canvas, std::move(item));
            }
        }
    }

    void paint_rings(Canvas& canvas, float vw, float vh)
    {
        // Thin rounded borders: rounded fills with a hole whose corners are cut.
        float s = canvas.scale;
        for (int i = 0; i < 4; ++i) {
            LogicalRect card{vw * 0.22f + float(i) * vw * 0.18f, vh * 0.7f, vw * 0.15f, vh * 0.2f};
            DeviceRect rect = canvas_map_nearest(canvas, card);
            // The fills below write to canvas.target directly, so glyphs still queued under this
            // rectangle have to be drawn first to end up beneath the ring.
            canvas_flush_if_overlapping(canvas, rect);
            std::int32_t border = 1 + i;
            FillHole hole{rect.x0 + border, rect.y0 + border, rect.x1 - border, rect.y1 - border,
                          i};
            std::uint32_t pixel = color_pack_argb(0.8f, 0.85f, 0.9f, i % 2 ? 0.7f : 1.0f);
            // Scaled by hand because the device fill takes pixels, not logical units.
            float r = float(6 + i * 4) * s;
            fill_rounded_rect_device(canvas.target, rect, {r, r, r, r}, pixel, canvas.clip, hole,
                                     nullptr);
            // A bar 36 pixels high, starting 4 below the ring; its hole is inset by 8 at the sides
            // and 6 above and below, whatever the scale.
            target_fill_rect(canvas.target, {rect.x0, rect.y1 + 4, rect.x1, rect.y1 + 40},
                             0xC0406080u, canvas.clip,
                             FillHole{rect.x0 + 8, rect.y1 + 10, rect.x1 - 8, rect.y1 + 34, 3},
                             nullptr);
        }
    }

    void paint_dialog(Canvas& canvas, float vw, float vh)
    {
        LogicalRect area{vw * 0.35f, vh * 0.25f, vw * 0.3f, vh * 0.35f};
        CanvasLayer backdrop;
        canvas_layer_push(canvas, area, backdrop);
        canvas_fill_rounded_rect_uniform(canvas, area, {0.95f, 0.95f, 0.97f, 1}, 12);
        CanvasLayer dialog;
        // Both layers span the same area, and the light fill is painted between the two pushes.
        canvas_layer_push(canvas, area, dialog);
        canvas_layer_compose(canvas, backdrop, {0.05f, 0.05f, 0.1f, 0.4f});
        // For phases from 0 up this runs from 0.55 to 0.85, which makes the last argument below
        // 0.91 to 0.97.
        float progress = 0.55f + 0.05f * float(m_phase % 7);
        canvas_layer_draw(canvas, dialog, 12, progress, 0.8f + 0.2f * progress);
    }

    int m_phase = 0;
    std::shared_ptr<const std::uint8_t> m_mask;
    std::shared_ptr<const std::uint8_t> m_image;
    std::shared_ptr<const std::uint8_t> m_subpixel;
};

/// Renders the sample frame whole into `pixels` (width x height) with the given band budget.
inline void render_sample(SampleScene& scene, std::vector<std::uint32_t>& pixels,
                          std::uint32_t width, std::uint32_t height, std::uint64_t paint_threads,
                          std::shared_ptr<const Wallpaper> wallpaper = nullptr, float scale = 1)
{
    FrameRenderer renderer =
        frame_renderer_new(OffscreenRing{}, nullptr, {0.08f, 0.09f, 0.11f, 1}, scale);
    renderer.paint_threads = paint_threads;
    renderer.wallpaper = std::move(wallpaper);
    auto panels = sample_panels(std::int32_t(width), std::int32_t(height));
    renderer.panel_rects = panels;
    // Must match the last fill of paint_root_frame, since the background clear leaves this area
    // out. Dividing by scale turns pixels into logical units: 1000 pixels at scale 2 give x = 450.
    renderer.opaque_content =
        LogicalRect{float(width) / scale * 0.9f, float(height) / scale * 0.9f,
                    float(width) / scale * 0.05f, float(height) / scale * 0.05f};
    // Clears what an earlier frame left and may reallocate, so it has to come before pixels.data()
    // is taken.
    pixels.assign(std::size_t(width) * height, 0);
    (void)render_frame_into(renderer, scene, whole_target(pixels.data(), width, height), false, 0);
}

} // namespace vorn::render::testing
