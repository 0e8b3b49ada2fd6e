#pragma once

// Fonts and a canvas for the text drawing tests. Header-only, like the other helpers here.

#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/text/font_system.h"

#include <cstdint>
#include <filesystem>

namespace vorn::render::testing {

inline constexpr const char* dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// A clip rectangle that holds everything a test draws.
inline constexpr LogicalRect everywhere{-1e6f, -1e6f, 2e6f, 2e6f};

/// A font system with DejaVu Sans for the interface and DejaVu Sans Mono for the editor; null
/// when either file is missing.
inline FontSystemRef dejavu_font_system()
{
    if (!std::filesystem::exists(dejavu_sans) || !std::filesystem::exists(dejavu_mono))
        return nullptr;
    FontSystemConfig config;
    config.ui_fonts.push_back(ConfiguredFont{ConfiguredFont::File{dejavu_sans}});
    config.editor_fonts.push_back(ConfiguredFont{ConfiguredFont::File{dejavu_mono}});
    auto fonts = font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

/// A canvas over a buffer filled with one background pixel, with that background's contrast
/// table and text render mode `mode`.
struct TextCanvas {
    TextCanvas(FontSystem& fonts, std::uint32_t width, std::uint32_t height, float scale,
               std::uint8_t mode = 5, std::uint32_t fill = 0xFFFFFFFFu)
        : buffer(width, height, fill)
        , contrast(contrast_table_for(colour_from_pixel(fill)))
    {
        canvas.target = buffer.target();
        canvas.font_system = &fonts;
        canvas.contrast_table = &contrast;
        canvas.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
        canvas.scale = scale;
        canvas.text_render_mode = mode;
        canvas.dark_background = is_dark_background(colour_from_pixel(fill));
    }
    PixelBuffer buffer;
    ContrastTable contrast;
    Canvas canvas;
};

} // namespace vorn::render::testing
