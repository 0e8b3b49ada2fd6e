#pragma once

#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/draw/wall.h"
#include "vorn-render/present/presenter.h"
#include "vorn-render/region.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::render {

/// What a frame needs from the application: the root painter, and the hooks around the paint
/// that make scroll offsets whole while it runs.
class FrameHost {
public:
    /// Paints the whole window in painting order. It may be called several times per frame
    /// (once per repainted rectangle, each with a different target clip) and must paint the
    /// same picture each time; it restores every canvas field it changes and keeps nothing.
    virtual void paint_root_frame(Canvas& canvas) = 0;
    /// Called before a frame is painted (scroll offsets are snapped to whole pixels).
    virtual void scroll_snap_begin(float /*scale*/) {}
    /// Called after the frame; puts back the offsets the painters did not change.
    virtual void scroll_snap_end() {}

protected:
    ~FrameHost() = default;
};

/// The frame painter's reusable vectors.
struct FrameScratch {
    DeferredGlyphBatch glyph_batch;
    std::vector<std::uint32_t> wall_columns;
    std::vector<std::uint32_t> wall_rows;
    std::vector<PanelRect> wall_panels;
    std::vector<std::uint32_t> wall_row_buffer;
    std::vector<std::uint32_t> scroll_rows;
};

/// For which wallpaper, size and scale the cached wallpaper maps were made.
struct WallLayoutKey {
    const Wallpaper* wallpaper = nullptr;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float scale = 0;

    friend bool operator==(const WallLayoutKey&, const WallLayoutKey&) = default;
};

/// Turns the application's painters into pixels for one window: one per window, owned by the
/// window state and used on the event-loop thread only. The one-frame inputs
/// (`pending_damage`, `opaque_content`, `scroll`, `panel_rects`, `full_redraw`) are consumed
/// by every frame.
struct FrameRenderer {
    /// The damage of the next frame; absent means the whole window.
    std::optional<DamageRegion> pending_damage;
    Presenter presenter;
    CanvasScratch scratch;
    std::vector<PanelRect> panel_rects;
    FrameScratch frame_scratch;
    /// The last four presented frames, newest first.
    std::array<FrameDamage, 4> history{};
    /// Shared with the window; borrowed exclusively while a frame paints.
    FontSystem* font_system = nullptr;
    ContrastTable contrast_table{};
    /// Masks of small strokes, kept across frames.
    MaskCache mask_cache;
    /// Row band budget: 0 for automatic.
    std::uint64_t paint_threads = 0;
    std::shared_ptr<const Wallpaper> wallpaper;
    /// A logical rectangle the painters cover with opaque paint this frame.
    std::optional<LogicalRect> opaque_content;
    std::optional<ScrollShift> scroll;
    /// Device pixels per logical unit: the window's scale factor x zoom.
    float scale = 1;
    float zoom = 1;
    std::uint32_t clear_colour = 0;
    DeviceRect wall_placement;
    WallLayoutKey wall_key;
    bool transparent = false;
    bool dark_background = false;
    bool full_redraw = false;
    std::uint8_t text_render_mode = 5;
};

/// Luminance of a colour's components taken as they are (no conversion to linear light).
float background_luminance(const Colour& colour);
/// Luminance below 0.5; a luminance that is not a number counts as light.
bool is_dark_background(const Colour& colour);
/// Coverage mapped along 1 - (1 - i / 255)^p, p = 1.25 on dark backgrounds, 1.1 on light ones.
ContrastTable contrast_table_for(const Colour& background);

/// A renderer for a window (or offscreen painting) with `background` as its clear colour.
FrameRenderer frame_renderer_new(Presenter presenter, FontSystem* font_system,
                                 const Colour& background, float scale);

/// Where a frame's finished pixels of a logical rectangle are captured for a transition.
struct FrameCapture {
    LogicalRect rect;
    /// Receives the new layer; the one held before is released.
    std::optional<CanvasLayer>* slot = nullptr;
};

/// Paints one frame into `target` (a whole-window buffer whose pixels are `age` frames old
/// when `age_known`), consuming the renderer's one-frame inputs and recording the frame in the
/// history. Returns the repainted region, or nothing after a whole repaint.
std::optional<DamageRegion> render_frame_into(FrameRenderer& renderer, FrameHost& host,
                                              PixelTarget target, bool age_known, std::uint32_t age,
                                              const FrameCapture* capture = nullptr);

/// Draws and presents one frame of the window: through the window surface (whole, or only the
/// repainted rectangles) or into the next buffer of the offscreen ring. A surface or buffer
/// that cannot be had skips the frame and makes the next one whole.
void render_and_present(FrameHost& host, FrameRenderer& renderer,
                        const FrameCapture* capture = nullptr);

/// The window's new size in device pixels (each at least 1) and scale factor; the renderer's
/// scale becomes scale factor x zoom.
void frame_renderer_resize(FrameRenderer& renderer, std::uint32_t width, std::uint32_t height,
                           float scale_factor);

/// The idle step: a window surface marked `release_when_idle` and unused for 2 s is released
/// with the scroll scratch. Returns when to wake up for that, if a release is pending.
std::optional<std::chrono::steady_clock::time_point>
frame_renderer_idle_step(FrameRenderer& renderer, std::chrono::steady_clock::time_point now);

} // namespace vorn::render
