/*
 * Checks how a wallpaper is prepared, placed in a window and painted, and how the clear functions
 * treat holes, panels and clips. Prepared pixels keep a zero top byte, so a tint colour carrying
 * alpha can be added to them as a plain integer. The layout call returns the placement and fills
 * two lookup tables, from window column and row to image column and row, which painting then reads
 * through WallPaint. Expected values are worked out by hand, and rectangles are half-open: the
 * right and bottom edges lie outside.
 */
#include "vorn-render/draw/wall.h"

#include "vorn-render/draw/fill.h"
#include "vorn-render/testing/pixel_buffer.h"

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;

// Builds an opaque white image, so the layout tests depend on size, fit and opacity alone. The
// result of wallpaper_new is dereferenced unchecked, so callers must pass sizes it accepts.
Wallpaper plain_wallpaper(std::uint64_t width, std::uint64_t height, WallpaperFit fit,
                          float opacity = 1)
{
    std::vector<std::uint8_t> rgba(width * height * 4, 255);
    return *wallpaper_new(width, height, rgba, std::uint8_t(fit), opacity);
}

TEST(Wallpaper, PreparedPixelsCarryAlphaAndOpacity)
{
    std::vector<std::uint8_t> rgba{255, 128, 0, 255, 200, 200, 200, 0};
    // A 2 x 2 image needs 16 bytes and the vector holds 8, so it is refused.
    EXPECT_FALSE(wallpaper_new(2, 2, rgba, 0, 1));
    // The fit byte 9 is no known mode and falls back to Cover instead of failing.
    auto full = wallpaper_new(2, 1, rgba, 9, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->fit, WallpaperFit::Cover);
    // Opaque 255, 128, 0 becomes 0x00FF8000, while the second pixel, with alpha 0, becomes 0
    // despite its colour of 200.
    EXPECT_EQ(full->pixels, (std::vector<std::uint32_t>{0x00FF8000u, 0}));
    EXPECT_EQ(wallpaper_new(2, 1, rgba, 0, 0)->pixels, (std::vector<std::uint32_t>{0, 0}));

    WallPaint wall;
    wall.tint_alpha = 0;
    // With no tint the colour to add is opaque black, which sets alpha and leaves the image's
    // channels as they are.
    EXPECT_EQ(wall_colours(wall, Colour{0.5f, 0.2f, 1, 1}).tint_colour, 0xFF000000u);
    wall.tint_alpha = 0.5f;
    WallPaint coloured = wall_colours(wall, Colour{1, 0.5f, 0, 0.3f});
    // Channels are scaled by the tint alpha: 1 x 0.5 gives 0x80 and 0.5 x 0.5 gives 0x40. The
    // colour's own alpha of 0.3 plays no part.
    EXPECT_EQ(coloured.tint_colour, 0xFF804000u);
    EXPECT_EQ(coloured.solid_colour, 0xFFFF8000u);
}

TEST(Wallpaper, LayoutFitsTheWindow)
{
    std::vector<std::uint32_t> columns;
    std::vector<std::uint32_t> rows;
    Wallpaper wide = plain_wallpaper(2000, 1000, WallpaperFit::Cover);
    EXPECT_EQ(wallpaper_layout(wide, 1000, 1000, columns, rows, 1), (DeviceRect{0, 0, 1000, 1000}));
    // The height fits at scale 1, so the 1000 surplus columns are cut evenly, 500 from each side.
    EXPECT_EQ(columns[0], 500u);
    EXPECT_EQ(columns[999], 1499u);

    wide.fit = WallpaperFit::Contain;
    // At half scale the image is 1000 x 500, centred with (1000 - 500) / 2 = 250 rows free above
    // it.
    EXPECT_EQ(wallpaper_layout(wide, 1000, 1000, columns, rows, 1),
              (DeviceRect{0, 250, 1000, 750}));
    // Samples are taken at pixel centres: (1 + 0.5) x 2 = 3.
    EXPECT_EQ(columns[1], 3u);
    // The table is indexed by window row, so entry 250 is the first placed row: (0 + 0.5) x 2 = 1.
    EXPECT_EQ(rows[250], 1u);
    EXPECT_EQ(rows[749], 999u);

    wide.fit = WallpaperFit::Stretch;
    EXPECT_EQ(wallpaper_layout(wide, 1000, 500, columns, rows, 1), (DeviceRect{0, 0, 1000, 500}));
    EXPECT_EQ(rows[499], 999u);

    Wallpaper tile = plain_wallpaper(100, 50, WallpaperFit::Tile);
    // At scale 2 an image pixel covers two window pixels, so the 100 x 50 tile repeats after 200
    // columns and 100 rows.
    EXPECT_EQ(wallpaper_layout(tile, 450, 120, columns, rows, 2), (DeviceRect{0, 0, 450, 120}));
    EXPECT_EQ(columns[0], 0u);
    EXPECT_EQ(columns[1], 0u);
    EXPECT_EQ(columns[2], 1u);
    EXPECT_EQ(columns[199], 99u);
    EXPECT_EQ(columns[200], 0u);
    EXPECT_EQ(rows[100], 0u);
}

TEST(Wallpaper, PanelsInsideThePlacementShowTheTintedImage)
{
    Wallpaper wallpaper = plain_wallpaper(10, 10, WallpaperFit::Contain, 0.5f);
    std::vector<std::uint32_t> columns;
    std::vector<std::uint32_t> rows;
    // The 10 x 10 image grows to 20 x 20 and is centred in 40 columns, leaving 10 free on both
    // sides.
    DeviceRect placement = wallpaper_layout(wallpaper, 40, 20, columns, rows, 1);
    EXPECT_EQ(placement, (DeviceRect{10, 0, 30, 20}));
    // WallPaint receives raw pointers into the wallpaper and both tables, so those vectors must
    // stay alive and unresized while it is used.
    WallPaint wall{wallpaper.pixels.data(),
                   wallpaper.pixels.size(),
                   columns.data(),
                   columns.size(),
                   rows.data(),
                   rows.size(),
                   wallpaper.width,
                   placement,
                   0.5f};
    WallPaint panel = wall_colours(wall, Colour{0, 0, 1, 1});
    PixelBuffer buffer(40, 20);
    PixelTarget target = buffer.target();
    target_fill_rect(target, {0, 0, 40, 20}, 0xFF0000FFu, target.clip, std::nullopt, &panel);
    // Column 5 lies left of the placement, where the panel's solid colour shows.
    EXPECT_EQ(buffer.at(5, 5), 0xFF0000FFu);
    EXPECT_EQ(buffer.at(15, 5), wallpaper.pixels[0] + panel.tint_colour);
    // White at half opacity is 0x7F per channel and the blue tint adds 0x80, so blue reaches 0xFF
    // without carrying into green.
    EXPECT_EQ(buffer.at(15, 5), 0xFF7F7FFFu);

    PixelBuffer blit(40, 20);
    PixelTarget blit_target = blit.target();
    std::vector<std::uint32_t> row_buffer;
    std::vector<PanelRect> tinted{{0, 10, 40, 20, panel.tint_colour}};
    wall_blit(blit_target, wall, 0xFF000000u, tinted, row_buffer);
    EXPECT_EQ(blit.at(5, 5), 0xFF000000u);
    EXPECT_EQ(blit.at(15, 5), wallpaper.pixels[0] + 0xFF000000u);
    // The blit with a tinted panel must give the same pixel as the panel fill above.
    EXPECT_EQ(blit.at(15, 15), buffer.at(15, 15));
}

TEST(Clears, HolesPanelsAndTransparentRectangles)
{
    PixelBuffer holed(20, 20, 0);
    // The clear colour has a zero top byte but is written opaque.
    target_clear(holed.target(), 0x00ABCDEFu, FillHole{4, 4, 16, 16, 3});
    EXPECT_EQ(holed.at(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(holed.at(10, 10), 0u);
    // The hole's corner has radius 3: (5, 4) is still outside the curve, while (7, 4), at 4 + 3,
    // starts the straight edge.
    EXPECT_EQ(holed.at(5, 4), 0xFFABCDEFu);
    EXPECT_EQ(holed.at(7, 4), 0u);

    // The band count must not change the picture.
    for (std::uint64_t bands : {1u, 4u}) {
        PixelBuffer panels(1024, 2100, 0);
        target_clear_with_panels(panels.target(bands), 0xFF111111u,
                                 std::vector<PanelRect>{{0, 0, 100, 2100, 0xFF222222u},
                                                        {50, 1000, 2000, 1100, 0xFF333333u}});
        EXPECT_EQ(panels.at(500, 10), 0xFF111111u);
        EXPECT_EQ(panels.at(10, 2000), 0xFF222222u);
        // Both panels cover this pixel and the later one in the list wins.
        EXPECT_EQ(panels.at(60, 1099), 0xFF333333u);
        // The second panel reaches to column 2000 and is cut at the buffer's last column, 1023.
        EXPECT_EQ(panels.at(1023, 1050), 0xFF333333u);
        EXPECT_EQ(panels.at(500, 1100), 0xFF111111u);
    }

    PixelBuffer clear(10, 10, 0xFFFFFFFFu);
    PixelTarget target = clear.target(1, true);
    target.clip = {0, 0, 5, 10};
    target_clear_rect_transparent(target, {3, 3, 8, 8});
    // The clip ends at column 5, so of the rectangle's columns 3 to 7 only 3 and 4 are cleared.
    EXPECT_EQ(clear.at(4, 4), 0u);
    EXPECT_EQ(clear.at(5, 4), 0xFFFFFFFFu);
}

} // namespace
} // namespace vorn::render
