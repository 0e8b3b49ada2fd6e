// Paints the sample frame at 3840 x 2160 once per window-image fit mode and writes PNG files:
//   vorn_draw_sample [output-prefix]   ->  <prefix>-cover.png, -contain.png, -stretch.png,
//   -tile.png
#include "vorn-render/draw/wall.h"
#include "vorn-render/testing/sample_scene.h"

#include <cstdio>
#include <memory>
#include <png.h>
#include <string>
#include <vector>

namespace {

// The caller must pass at least width * height words, in rows that follow each other without
// padding.
bool write_png(const std::string& path, const std::vector<std::uint32_t>& pixels,
               std::uint32_t width, std::uint32_t height)
{
    // Zeroing the struct leaves its `opaque` pointer null, which libpng's simplified API requires
    // before a write, along with the version set next.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    image.format = PNG_FORMAT_BGRA;
    // The row stride counts components, which are single bytes in this format, so 3840 pixels give
    // 15360. On failure libpng returns zero and leaves the reason in image.message.
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), png_int_32(width * 4),
                                nullptr) == 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vorn::render;
    std::string prefix = argc > 1 ? argv[1] : "vorn-sample";
    constexpr std::uint32_t width = 3840;
    constexpr std::uint32_t height = 2160;
    struct Mode {
        WallpaperFit fit;
        const char* name;
    };
    const Mode modes[] = {{WallpaperFit::Cover, "cover"},
                          {WallpaperFit::Contain, "contain"},
                          {WallpaperFit::Stretch, "stretch"},
                          {WallpaperFit::Tile, "tile"}};
    testing::SampleScene scene;
    std::vector<std::uint32_t> pixels;
    for (const Mode& mode : modes) {
        // The image is 4:3 and the frame 16:9, so the shapes differ and the fit modes have
        // something to show.
        auto wallpaper = testing::sample_wallpaper(1600, 1200, mode.fit, 0.35f);
        if (!wallpaper)
            return 1;
        testing::render_sample(scene, pixels, width, height, 0,
                               std::make_shared<const Wallpaper>(std::move(*wallpaper)), 2.0f);
        std::string path = prefix + "-" + mode.name + ".png";
        // The first failure ends the run with status 1; images written for earlier modes stay on
        // disk.
        if (!write_png(path, pixels, width, height))
            return 1;
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
