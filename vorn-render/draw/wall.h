#pragma once

#include "vorn-render/draw/pixel_target.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::render {

enum class WallpaperFit : std::uint8_t {
    /// Fills the window; the overhang is cut off, centred.
    Cover = 0,
    /// The whole image is visible, centred.
    Contain = 1,
    /// Each axis is scaled on its own.
    Stretch = 2,
    /// One image pixel per logical unit, repeated from the top left.
    Tile = 3,
};

/// The window background image, prepared for drawing by addition: each pixel is 0x00RRGGBB
/// already multiplied by its alpha and by the opacity. Shared between the application and the
/// renderer.
struct Wallpaper {
    std::vector<std::uint32_t> pixels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float opacity = 1;
    WallpaperFit fit = WallpaperFit::Cover;
};

/// Builds a wallpaper from straight RGBA bytes; nothing when there are fewer than
/// width x height x 4 bytes or a side is 0. Fit values beyond 3 behave as cover.
std::optional<Wallpaper> wallpaper_new(std::uint64_t width, std::uint64_t height,
                                       std::span<const std::uint8_t> rgba, std::uint8_t fit,
                                       float opacity);

/// Fits the wallpaper to a device size: fills the column and row maps (image column and row per
/// device column and row) and returns the placement, the device rectangle the image covers.
DeviceRect wallpaper_layout(const Wallpaper& wallpaper, std::uint64_t device_width,
                            std::uint64_t device_height, std::vector<std::uint32_t>& column_map,
                            std::vector<std::uint32_t>& row_map, float scale);

/// What fills need to draw through the wallpaper for one frame size; a null `pixels` stands for
/// no wallpaper. Inside the placement the pixel at (x, y) is
/// pixels[row_map[y] x image_width + column_map[x]] + tint_colour; outside it `solid_colour`.
struct WallPaint {
    const std::uint32_t* pixels = nullptr;
    std::size_t pixel_count = 0;
    const std::uint32_t* column_map = nullptr;
    std::size_t column_count = 0;
    const std::uint32_t* row_map = nullptr;
    std::size_t row_count = 0;
    std::uint64_t image_width = 0;
    DeviceRect placement;
    float tint_alpha = 1;
    std::uint32_t tint_colour = 0;
    std::uint32_t solid_colour = 0;

    bool present() const { return pixels != nullptr; }
};

/// The wall with the colour words of `colour`: the colour times the tint alpha, and the colour
/// made opaque.
WallPaint wall_colours(const WallPaint& wall, const Colour& colour);
/// The same for a pixel word (a panel rectangle's colour).
WallPaint wall_colours(const WallPaint& wall, std::uint32_t pixel);

/// The wall's source pixel at device (x, y) with its colour words.
std::uint32_t wall_pixel(const WallPaint& wall, std::int32_t x, std::int32_t y);

/// Writes `count` wall pixels of device row y from column x.
void fill_run_wallpaper(const WallPaint& wall, std::int32_t y, std::int32_t x,
                        std::uint32_t* pixels, std::size_t count);

/// Draws the wallpaper part of the background: inside the placement (cut to the target clip)
/// each pixel becomes the image pixel plus the tint colour of the clear colour or of the panel
/// rectangle over it (`tinted_panels` carry tint colours).
void wall_blit(const PixelTarget& target, const WallPaint& wall, std::uint32_t clear_tint,
               std::span<const PanelRect> tinted_panels, std::vector<std::uint32_t>& row_buffer);

/// Sets the whole target to `pixel` (alpha 0xFF unless the target keeps alpha), except the
/// hole when one is given.
void target_clear(const PixelTarget& target, std::uint32_t pixel,
                  const std::optional<FillHole>& hole);

/// Sets the whole target to `pixel` with every panel rectangle in its own colour.
void target_clear_with_panels(const PixelTarget& target, std::uint32_t pixel,
                              std::span<const PanelRect> panels);

/// Sets the pixels of `rect`, cut to the target's clip and size, to 0.
void target_clear_rect_transparent(const PixelTarget& target, DeviceRect rect);

} // namespace vorn::render
