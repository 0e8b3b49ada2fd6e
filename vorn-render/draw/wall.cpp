/*
 * Prepares a background image and paints it, or a plain background, into a pixel target. The image
 * is dimmed once when it is built; the layout step then turns the fit and the device size into one
 * lookup table per axis, so drawing needs no scaling arithmetic. The paint description only
 * borrows the pixels and tables, so they must outlive it, and a new device size needs a new
 * layout. Drawing adds one tint word to each stored pixel, which relies on the stored top byte
 * being zero. Clearing and panel painting split the target into horizontal strips or row bands.
 */
#include "vorn-render/draw/wall.h"

#include "vorn-render/draw/paint_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::render {

std::optional<Wallpaper> wallpaper_new(std::uint64_t width, std::uint64_t height,
                                       std::span<const std::uint8_t> rgba, std::uint8_t fit,
                                       float opacity)
{
    // Dividing the byte count instead of multiplying the sides avoids overflow for huge sizes. The
    // zero test on width has to come first because width is a divisor.
    if (width == 0 || height == 0 || height > rgba.size() / 4 / width)
        return std::nullopt;
    Wallpaper wallpaper;
    wallpaper.width = width;
    wallpaper.height = height;
    // NaN is replaced first, since clamp would let it through and the integer conversion below
    // needs a finite value.
    wallpaper.opacity = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
    wallpaper.fit = fit <= 3 ? WallpaperFit(fit) : WallpaperFit::Cover;
    // Full opacity is 256 rather than 255, so the later shift by 8 loses nothing: an opaque 255
    // channel becomes 255 x 256 >> 8 = 255.
    std::uint32_t e = std::uint32_t(256.0f * wallpaper.opacity);
    wallpaper.pixels.resize(width * height);
    for (std::size_t i = 0; i < wallpaper.pixels.size(); ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        // Combines opacity and pixel alpha into a factor of 0 to 256. At opacity 0.5 and alpha 255
        // it is 128, which turns a channel of 255 into 127. No product can spill out of its byte,
        // and the top byte stays 0.
        std::uint32_t g = e * p[3] / 255;
        wallpaper.pixels[i] = ((p[0] * g) >> 8) << 16 | ((p[1] * g) >> 8) << 8 | (p[2] * g) >> 8;
    }
    return wallpaper;
}

namespace {

// Maps a device coordinate to an image coordinate as device x ratio + offset. The ratio counts
// image pixels per device pixel, so a value below 1 enlarges the image.
struct AxisFit {
    double ratio = 1;
    double offset = 0;
};

void fill_map(std::vector<std::uint32_t>& map, std::uint64_t device_length,
              std::uint64_t image_length, const AxisFit& fit, bool tile)
{
    map.clear();
    map.resize(device_length);
    double length = double(image_length);
    for (std::uint64_t i = 0; i < device_length; ++i) {
        // Samples at the device pixel's centre. With a ratio of 0.5 and no offset, pixels 0 and 1
        // land on 0.25 and 0.75 and share image pixel 0, and pixel 2 moves on to image pixel 1.
        double s = std::floor((double(i) + 0.5) * fit.ratio + fit.offset);
        if (tile) {
            s = std::fmod(s, length);
            if (s < 0)
                s += length;
        }
        // Positions outside the image get its nearest edge pixel, so each entry is a valid index
        // even where the placement excludes the device pixel.
        s = std::clamp(std::isnan(s) ? 0.0 : s, 0.0, length - 1);
        map[i] = std::uint32_t(s);
    }
}

std::int32_t placement_edge(double image_edge, const AxisFit& fit, std::uint64_t device_length)
{
    // Inverts the centre sampling of fill_map: the result is the first device pixel whose centre
    // maps to the image edge or beyond. This serves both as an inclusive start and as an exclusive
    // end.
    double v = std::ceil((image_edge - fit.offset) / fit.ratio - 0.5);
    if (std::isnan(v))
        return 0;
    return std::int32_t(std::clamp(v, 0.0, double(device_length)));
}

} // namespace

DeviceRect wallpaper_layout(const Wallpaper& wallpaper, std::uint64_t device_width,
                            std::uint64_t device_height, std::vector<std::uint32_t>& column_map,
                            std::vector<std::uint32_t>& row_map, float scale)
{
    double iw = double(wallpaper.width);
    double ih = double(wallpaper.height);
    double rx = iw / double(std::max<std::uint64_t>(device_width, 1));
    double ry = ih / double(std::max<std::uint64_t>(device_height, 1));
    bool tile = wallpaper.fit == WallpaperFit::Tile;
    switch (wallpaper.fit) {
    case WallpaperFit::Cover:
        // The smaller ratio enlarges more, so both axes are filled. A 200 x 100 image on a 100 x
        // 100 device has ratios 2 and 1, uses 1, and shows image columns 50 to 149.
        rx = ry = std::isnan(ry) ? rx : std::min(rx, ry);
        break;
    case WallpaperFit::Contain:
        // The larger ratio makes the whole image fit. A 100 x 100 image on a 300 x 100 device uses
        // 1, has a column offset of -100 and is placed in columns 100 to 199.
        rx = ry = std::isnan(ry) ? rx : std::max(rx, ry);
        break;
    case WallpaperFit::Stretch:
        break;
    case WallpaperFit::Tile:
        // The lower bound of 0.1 keeps a zero or tiny scale from producing an infinite or huge
        // ratio.
        rx = ry = 1.0 / std::max(double(scale), 0.1);
        break;
    }
    // Half the difference between the image length and the part the device spans centres the
    // image. It is positive when the image is cut and negative when it leaves margins.
    AxisFit columns{rx, tile ? 0.0 : (iw - rx * double(device_width)) * 0.5};
    AxisFit rows{ry, tile ? 0.0 : (ih - ry * double(device_height)) * 0.5};
    fill_map(column_map, device_width, wallpaper.width, columns, tile);
    fill_map(row_map, device_height, wallpaper.height, rows, tile);
    // Repetition covers the whole device, so there is no image edge to look for.
    if (tile) {
        return {0, 0, std::int32_t(std::min<std::uint64_t>(device_width, INT32_MAX)),
                std::int32_t(std::min<std::uint64_t>(device_height, INT32_MAX))};
    }
    return {placement_edge(0, columns, device_width), placement_edge(0, rows, device_height),
            placement_edge(iw, columns, device_width), placement_edge(ih, rows, device_height)};
}

// Returns a copy that still points to the same pixels and maps; only the two colour words change.
WallPaint wall_colours(const WallPaint& wall, const Colour& colour)
{
    WallPaint result = wall;
    auto tint = [&](float channel) {
        float c = std::clamp(std::isnan(channel) ? 0.0f : channel, 0.0f, 1.0f);
        return std::uint32_t(std::roundf(c * wall.tint_alpha * 255.0f));
    };
    // The image words have a zero top byte, so the 0xFF here becomes the alpha of their sum.
    result.tint_colour = 0xFF000000u | tint(colour.r) << 16 | tint(colour.g) << 8 | tint(colour.b);
    result.solid_colour = color_pack_argb(colour.r, colour.g, colour.b, 1.0f);
    return result;
}

WallPaint wall_colours(const WallPaint& wall, std::uint32_t pixel)
{
    return wall_colours(wall, colour_from_pixel(pixel));
}

namespace {

// The sign test comes before the conversion to size_t, which would turn a negative row into a huge
// index.
bool row_inside(const WallPaint& wall, std::int32_t y)
{
    return y >= wall.placement.y0 && y < wall.placement.y1 && y >= 0 &&
           std::size_t(y) < wall.row_count;
}

const std::uint32_t* image_row(const WallPaint& wall, std::int32_t y)
{
    // Expects a y already checked against row_count. The result is null when the mapped row does
    // not lie fully within the pixel array, which callers have to handle.
    std::size_t start = std::size_t(wall.row_map[y]) * wall.image_width;
    if (start + wall.image_width > wall.pixel_count)
        return nullptr;
    return wall.pixels + start;
}

} // namespace

std::uint32_t wall_pixel(const WallPaint& wall, std::int32_t x, std::int32_t y)
{
    if (!row_inside(wall, y) || x < wall.placement.x0 || x >= wall.placement.x1 || x < 0 ||
        std::size_t(x) >= wall.column_count)
        return wall.solid_colour;
    const std::uint32_t* row = image_row(wall, y);
    std::uint32_t column = wall.column_map[x];
    if (row == nullptr || column >= wall.image_width)
        return wall.solid_colour;
    // Adds four channels as one word without saturation, so image plus tint must stay within 255
    // per channel or it carries into the next one. With opacity and tint alpha both 0.5, white on
    // white gives 127 + 128 = 255.
    return row[column] + wall.tint_colour;
}

void fill_run_wallpaper(const WallPaint& wall, std::int32_t y, std::int32_t x,
                        std::uint32_t* pixels, std::size_t count)
{
    std::int64_t end = std::int64_t(x) + std::int64_t(count);
    const std::uint32_t* row = row_inside(wall, y) ? image_row(wall, y) : nullptr;
    if (row == nullptr) {
        std::fill_n(pixels, count, wall.solid_colour);
        return;
    }
    // Splits the run into solid, image and solid parts. For x 95, count 20 and a placement of
    // columns 100 to 199, in0 is 100 and in1 is 115: five solid pixels, then fifteen from the
    // image. A run wholly outside the placement gets an empty middle part. Clamping in 64 bits
    // also covers a negative x.
    std::int64_t in0 =
        std::clamp<std::int64_t>(std::max<std::int64_t>(wall.placement.x0, 0), x, end);
    std::int64_t in1 = std::clamp<std::int64_t>(
        std::min<std::int64_t>(wall.placement.x1, std::int64_t(wall.column_count)), in0, end);
    std::fill(pixels, pixels + (in0 - x), wall.solid_colour);
    for (std::int64_t c = in0; c < in1; ++c) {
        std::uint32_t column =
            std::min<std::uint32_t>(wall.column_map[c], std::uint32_t(wall.image_width - 1));
        pixels[c - x] = row[column] + wall.tint_colour;
    }
    std::fill(pixels + (in1 - x), pixels + count, wall.solid_colour);
}

namespace {

/// The first panel edge (top or bottom) strictly after row y and before `end`, or `end`.
std::int32_t strip_end(std::span<const PanelRect> panels, std::int32_t y, std::int32_t end)
{
    // Within the returned strip the set of panels covering a row cannot change. For a panel on
    // rows 10 to 29 and an end of 50, calls from 0, 10 and 30 return 10, 30 and 50. Edges equal to
    // y are ignored, so callers always move forward.
    std::int32_t result = end;
    for (const PanelRect& panel : panels) {
        if (panel.y0 > y && panel.y0 < result)
            result = panel.y0;
        if (panel.y1 > y && panel.y1 < result)
            result = panel.y1;
    }
    return result;
}

/// Runs `band_rows(first_row, row_count)` over the rows of the target, split into bands when
/// the pixel count is large enough.
template <typename Fn>
void for_row_bands(const PixelTarget& target, std::uint64_t pixel_count, const Fn& band_rows)
{
    if (target.stride == 0)
        return;
    // Only whole rows that the pixel count can hold are visited.
    std::uint64_t rows = std::min<std::uint64_t>(pixel_count / target.stride, target.height);
    // Allows at most one band per 2^20 pixels: 3840 x 2160 allows 7, and 1920 x 1080 just 1. The
    // target's own limit and the row count cap it further.
    paint_pool_run_row_bands(rows, std::min({pixel_count >> 20, target.bands, rows}), band_rows);
}

} // namespace

void wall_blit(const PixelTarget& target, const WallPaint& wall, std::uint32_t clear_tint,
               std::span<const PanelRect> tinted_panels, std::vector<std::uint32_t>& row_buffer)
{
    if (!wall.present())
        return;
    std::int32_t width = target_bounds(target).x1;
    // Intersects the placement, the clip, the target and the maps once, so the loops below can
    // index without further checks. Pixels outside this area keep what the target already holds.
    std::int32_t x0 = std::max({wall.placement.x0, target.clip.x0, 0});
    std::int32_t x1 = std::min({wall.placement.x1, target.clip.x1, width,
                                std::int32_t(std::min<std::size_t>(wall.column_count, INT32_MAX))});
    std::int32_t y0 = std::max({wall.placement.y0, target.clip.y0, std::int32_t(target.first_row)});
    std::int32_t y1 = std::min({wall.placement.y1, target.clip.y1, target_bounds(target).y1,
                                std::int32_t(std::min<std::size_t>(wall.row_count, INT32_MAX))});
    if (x0 >= x1 || y0 >= y1)
        return;
    row_buffer.assign(std::size_t(width), clear_tint);
    for (std::int32_t y = y0; y < y1;) {
        // The tints are the same for every row of a strip, so one row of them is built per strip
        // and indexed by device column. Where panels overlap, the later one wins.
        std::int32_t end = strip_end(tinted_panels, y, y1);
        std::fill(row_buffer.begin(), row_buffer.end(), clear_tint);
        for (const PanelRect& panel : tinted_panels) {
            if (y < panel.y0 || y >= panel.y1)
                continue;
            std::int32_t p0 = std::clamp(panel.x0, 0, width);
            // Using p0 as the lower bound turns an inverted or off-target panel into an empty
            // range.
            std::int32_t p1 = std::clamp(panel.x1, p0, width);
            std::fill(row_buffer.begin() + p0, row_buffer.begin() + p1, panel.colour);
        }
        for (std::int32_t row = y; row < end; ++row) {
            std::uint32_t* out = target_row_pixels(target, row);
            // An enlarged image repeats its rows, so an equal map entry lets the finished row
            // above be copied. The first row of a strip is excluded because the row above it may
            // carry other tints.
            if (row != y && wall.row_map[row] == wall.row_map[row - 1]) {
                std::memcpy(out + x0, target_row_pixels(target, row - 1) + x0,
                            std::size_t(x1 - x0) * sizeof(std::uint32_t));
                continue;
            }
            const std::uint32_t* image = image_row(wall, row);
            if (image == nullptr)
                continue;
            for (std::int32_t x = x0; x < x1; ++x) {
                std::uint32_t column = std::min<std::uint32_t>(wall.column_map[x],
                                                               std::uint32_t(wall.image_width - 1));
                out[x] = image[column] + row_buffer[std::size_t(x)];
            }
        }
        y = end;
    }
}

// Ignores the target's clip. Pixels in the hole are not written at all and keep their earlier
// contents.
void target_clear(const PixelTarget& target, std::uint32_t pixel,
                  const std::optional<FillHole>& hole)
{
    if (!target.keeps_alpha)
        pixel |= 0xFF000000u;
    // Without a hole the count includes any padding between width and stride; the path with a hole
    // writes the visible width only.
    std::uint64_t count = std::min(target.len, target.stride * target.height);
    if (!hole) {
        for_row_bands(target, count, [&](std::uint64_t first, std::uint64_t rows) {
            std::uint64_t start = first * target.stride;
            std::uint64_t end = std::min(count, (first + rows) * target.stride);
            std::fill(target.pixels + start, target.pixels + end, pixel);
        });
        return;
    }
    if (target.stride == 0)
        return;
    std::int64_t width = std::int64_t(std::min(target.width, target.stride));
    std::uint64_t rows = std::min<std::uint64_t>(count / target.stride, target.height);
    for (std::uint64_t i = 0; i < rows; ++i) {
        std::uint32_t* row = target.pixels + i * target.stride;
        // The hole is given in device rows, while i counts from the target's first row.
        std::int64_t y = std::int64_t(target.first_row + i);
        if (y < hole->y0 || y >= hole->y1) {
            std::fill_n(row, width, pixel);
            continue;
        }
        // The inset narrows the hole only near its top and bottom. For columns 10 to 109, rows 20
        // to 79 and an inset of 4, rows 20 to 23 and 76 to 79 skip columns 14 to 105, and the rows
        // between skip 10 to 109.
        std::int64_t inset = hole->corner_inset;
        if (std::int64_t(hole->y0) + inset <= y && y < std::int64_t(hole->y1) - inset)
            inset = 0;
        std::int64_t a = std::clamp<std::int64_t>(std::int64_t(hole->x0) + inset, 0, width);
        std::int64_t b = std::clamp<std::int64_t>(std::int64_t(hole->x1) - inset, 0, width);
        // The insets met or the hole lies off the target, so nothing is left to spare in this row.
        if (a >= b) {
            std::fill_n(row, width, pixel);
            continue;
        }
        std::fill(row, row + a, pixel);
        std::fill(row + b, row + width, pixel);
    }
}

void target_clear_with_panels(const PixelTarget& target, std::uint32_t pixel,
                              std::span<const PanelRect> panels)
{
    std::uint32_t alpha = target.keeps_alpha ? 0 : 0xFF000000u;
    pixel |= alpha;
    std::uint64_t count = std::min(target.len, target.stride * target.height);
    std::int32_t width = std::int32_t(std::min<std::uint64_t>(target.width, target.stride));
    // Each band finds its own strips and paints its own first row, so it never reads rows that
    // another band may still be writing.
    for_row_bands(target, count, [&](std::uint64_t first, std::uint64_t rows) {
        std::int32_t y = std::int32_t(target.first_row + first);
        std::int32_t y_end = std::int32_t(target.first_row + first + rows);
        while (y < y_end) {
            std::int32_t end = strip_end(panels, y, y_end);
            std::uint32_t* strip_row = target_row_pixels(target, y);
            std::fill_n(strip_row, width, pixel);
            for (const PanelRect& panel : panels) {
                if (y < panel.y0 || y >= panel.y1)
                    continue;
                std::int32_t p0 = std::clamp(panel.x0, 0, width);
                std::int32_t p1 = std::clamp(panel.x1, p0, width);
                std::fill(strip_row + p0, strip_row + p1, panel.colour | alpha);
            }
            // The first row already holds the background and all its panels, so the rest of the
            // strip is a plain copy.
            for (std::int32_t row = y + 1; row < end; ++row) {
                std::memcpy(target_row_pixels(target, row), strip_row,
                            std::size_t(width) * sizeof(std::uint32_t));
            }
            y = end;
        }
    });
}

// Unlike the clears above, this respects the clip and writes zero words even when the target does
// not keep alpha.
void target_clear_rect_transparent(const PixelTarget& target, DeviceRect rect)
{
    std::int32_t x0 = std::max({rect.x0, target.clip.x0, 0});
    std::int32_t x1 = std::min({rect.x1, target.clip.x1, target_bounds(target).x1});
    std::int32_t y0 = std::max({rect.y0, target.clip.y0, std::int32_t(target.first_row)});
    std::int32_t y1 = std::min({rect.y1, target.clip.y1, target_bounds(target).y1});
    if (x0 >= x1 || y0 >= y1)
        return;
    for (std::int32_t y = y0; y < y1; ++y)
        std::fill(target_row_pixels(target, y) + x0, target_row_pixels(target, y) + x1, 0u);
}

} // namespace vorn::render
