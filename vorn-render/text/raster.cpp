/*
 * Turns glyph keys into images and decides how glyphs are to be rendered. glyph_render_settings
 * merges the caller's mode with fontconfig's answer and the font's gasp table into one packed
 * word. glyph_rasterize serves a key from the glyph cache or has the glyph drawn: colour layers
 * first, then an embedded bitmap, then the FreeType outline, which is rasterized, optionally
 * emboldened, and filtered for subpixel modes. Settings, opened faces and sized hinting instances
 * are kept in the font system's raster state, and a FreeType size has to be activated before a
 * glyph is loaded with it.
 */
#include "vorn-render/text/raster.h"

#include "vorn-render/text/bitmap.h"
#include "vorn-render/text/colr.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/fontconfig.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/raster_ft.h"

#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <hb.h>

namespace vorn::render {

// Takes over the FreeType size and leaves null behind, so that just one instance releases it.
HintingInstance::HintingInstance(HintingInstance&& other) noexcept
    : size_bits(other.size_bits)
    , opsz(other.opsz)
    , slot(other.slot)
    , grid_fit(other.grid_fit)
    , face(std::move(other.face))
    , size(std::exchange(other.size, nullptr))
{
}

// The old size is released while the old face is still held, because replacing `face` first could
// drop the last reference to the face that the size belongs to. Moving onto itself changes
// nothing.
HintingInstance& HintingInstance::operator=(HintingInstance&& other) noexcept
{
    if (this != &other) {
        if (size != nullptr)
            FT_Done_Size(static_cast<FT_Size>(size));
        size_bits = other.size_bits;
        opsz = other.opsz;
        slot = other.slot;
        grid_fit = other.grid_fit;
        face = std::move(other.face);
        size = std::exchange(other.size, nullptr);
    }
    return *this;
}

// The body runs before the members are destroyed, so the face is still held when its size is
// released.
HintingInstance::~HintingInstance()
{
    if (size != nullptr)
        FT_Done_Size(static_cast<FT_Size>(size));
}

// The memos must go together with the maps: lookups consult a memo first, and one left behind
// would keep answering for a slot whose font may have changed.
void RasterState::clear()
{
    settings.clear();
    settings_memo = {};
    gasp.clear();
    gasp_memo = {};
    instances.clear();
    ft_faces.clear();
}

namespace {

/// OpenType weight to fontconfig weight, interpolated between the rows.
int fc_weight_from_opentype(int weight)
{
    static constexpr int table[][2] = {{100, 0},   {200, 40},  {300, 50},  {350, 55},
                                       {380, 75},  {400, 80},  {500, 100}, {600, 180},
                                       {700, 200}, {800, 205}, {900, 210}, {1000, 215}};
    // Clamping guarantees that a row matches, and starting at row 1 guarantees a row below it. A
    // weight of 450 lies halfway between 400 and 500 and gives 80 + 20 * 50 / 100 = 90.
    weight = std::clamp(weight, 100, 1000);
    for (std::size_t i = 1; i < std::size(table); ++i) {
        if (weight <= table[i][0]) {
            int x0 = table[i - 1][0], y0 = table[i - 1][1];
            int x1 = table[i][0], y1 = table[i][1];
            return y0 + (y1 - y0) * (weight - x0) / (x1 - x0);
        }
    }
    return 215;
}

// Asks fontconfig how this slot's font should be rendered at this size. If the slot is not loaded,
// fontconfig cannot start or the face has no family name, `answer` stays empty and the preferences
// alone decide.
std::uint32_t fc_settings_query(FontSystem& fonts, std::uint8_t slot, std::uint32_t size_q)
{
    const FontSlot::Loaded* loaded = find_loaded_slot(fonts, slot);
    std::optional<FcRenderAnswer> answer;
    if (loaded != nullptr && fc_init_once()) {
        const FaceHandle& face = *loaded->face.face;
        if (auto family = face_family_name(face)) {
            FcRenderQuery query;
            query.family = *family;
            int weight = std::clamp<int>(face.weight(), 0, 65535);
            query.weight = weight <= 100 ? 0 : fc_weight_from_opentype(weight);
            // 100 and 110 are fontconfig's values for italic and oblique.
            query.slant = face.slope() == FaceSlope::Italic    ? 100
                          : face.slope() == FaceSlope::Oblique ? 110
                                                               : 0;
            // `size_q` counts quarter pixels: 50 means 12.5 pixels.
            query.pixel_size = double(size_q) / 4.0;
            std::uint8_t aa = fonts.antialias_preference;
            // 255 leaves antialiasing and subpixel order out of the query. 4 turns antialiasing
            // off, 0 to 3 become fontconfig's orders 1 to 4, and 5 is its value for no subpixel
            // order.
            if (aa != 255) {
                query.antialias = aa != 4;
                if (aa != 4)
                    query.rgba = aa == 5 ? 5 : aa + 1;
            }
            // 2 leaves hinting out of the query, so that fontconfig's own configuration decides.
            if (fonts.hinting_preference != 2)
                query.hinting = fonts.hinting_preference == 1;
            ++fonts.raster.fc_queries;
            answer = fc_render_settings(query);
        }
    }
    return render_settings_word(answer, fonts.antialias_preference, fonts.hinting_preference);
}

// Tells whether the font wants grid fitting at this size. It tries the last answer, then the map,
// then the font's table; a slot that is not loaded counts as yes.
bool gasp_answer(FontSystem& fonts, std::uint8_t slot, std::uint32_t ppem)
{
    RasterState& r = fonts.raster;
    // A flag of 2 marks a memo without an answer; real answers are 0 and 1.
    if (r.gasp_memo.flag != 2 && r.gasp_memo.slot == slot && r.gasp_memo.ppem == ppem)
        return r.gasp_memo.flag == 1;
    // The slot sits above the 32 bits of the size, so different pairs cannot share a key.
    std::uint64_t key = std::uint64_t(slot) << 32 | ppem;
    bool value = true;
    if (auto hit = r.gasp.find(key); hit != r.gasp.end()) {
        value = hit->second;
    } else {
        if (const FontSlot::Loaded* loaded = find_loaded_slot(fonts, slot))
            value = gasp_grid_fit(loaded->face.face->table(HB_TAG('g', 'a', 's', 'p')), ppem);
        // A full map is emptied as a whole; the answers can be worked out again from the font.
        if (r.gasp.size() >= RasterState::cache_limit)
            r.gasp.clear();
        r.gasp.emplace(key, value);
    }
    r.gasp_memo = {slot, ppem, std::uint8_t(value ? 1 : 0)};
    return value;
}

} // namespace

// Packs the settings: bit 0 antialiasing, bit 8 hinting, bits 16 to 23 the filter, bits 24 to 31
// the subpixel order, with 255 for none. Antialiasing and hinting on, lcdfilter 1 and rgba 2 give
// 0x01000101.
std::uint32_t render_settings_word(const std::optional<FcRenderAnswer>& answer,
                                   std::uint8_t antialias_preference,
                                   std::uint8_t hinting_preference)
{
    // Without an answer, antialiasing is on unless the preference is 4, hinting is on unless it is
    // 0, and only preferences 0 to 3 name a subpixel order.
    if (!answer) {
        std::uint32_t word = antialias_preference != 4 ? 1u : 0u;
        if (hinting_preference != 0)
            word |= 1u << 8;
        std::uint32_t order = antialias_preference <= 3 ? antialias_preference : 255u;
        return word | order << 24;
    }
    std::uint32_t word = answer->antialias.value_or(true) ? 1u : 0u;
    // A hint style of 0 switches hinting off even where hinting itself is on.
    if (answer->hinting.value_or(true) && (!answer->hintstyle || *answer->hintstyle != 0))
        word |= 1u << 8;
    // These numbers are used directly as the render mode by `glyph_render_settings`, which is why
    // fontconfig's 0 and 2 turn into 2 and 1. Anything else, including no value, is 0.
    std::uint32_t filter = 0;
    if (answer->lcdfilter == 0)
        filter = 2;
    else if (answer->lcdfilter == 2)
        filter = 1;
    word |= filter << 16;
    int rgba = answer->rgba.value_or(0);
    // fontconfig counts the orders from 1, this code from 0; unset and "none" both end as 255.
    std::uint32_t order = rgba >= 1 && rgba <= 4 ? std::uint32_t(rgba - 1) : 255u;
    return word | order << 24;
}

// Looks for the first range whose upper size is not below `ppem`: with limits 8, 16 and 65535,
// size 12 uses the second. Ranges are expected in ascending order. A missing or cut-off table, or
// one without a matching range, means grid fitting is wanted.
bool gasp_grid_fit(std::span<const std::uint8_t> gasp, std::uint32_t ppem)
{
    if (gasp.size() < 4)
        return true;
    auto u16 = [&](std::size_t at) {
        return std::uint32_t(gasp[at]) << 8 | gasp[at + 1];
    };
    std::uint32_t version = u16(0);
    std::uint32_t ranges = u16(2);
    for (std::uint32_t i = 0; i < ranges; ++i) {
        std::size_t at = 4 + std::size_t(i) * 4;
        if (at + 4 > gasp.size())
            return true;
        if (u16(at) >= ppem) {
            std::uint32_t behaviour = u16(at + 2);
            // Version 1 tables have a separate bit for symmetric grid fitting, and that one
            // decides; version 0 has only the plain bit.
            return version >= 1 ? (behaviour & 0x0004) != 0 : (behaviour & 0x0001) != 0;
        }
    }
    return true;
}

// The result holds the mode in bits 0 to 7, the order in bits 8 to 15 and grid fitting in bit 16.
// Mode 4 follows the system settings, modes 0 to 3 on an opaque target force that subpixel order,
// and everything else keeps mode 3.
RenderSettings glyph_render_settings(FontSystem& fonts, std::uint8_t slot, std::uint32_t size_q,
                                     std::uint8_t text_render_mode, bool opaque_target)
{
    std::uint32_t mode = 3;
    std::uint32_t order = 0;
    // Only whole pixel sizes may be grid fitted: 48 quarters are 12 pixels, while 50 would be
    // 12.5.
    bool candidate = size_q % 4 == 0;
    if (text_render_mode == 4) {
        RasterState& r = fonts.raster;
        std::uint32_t word;
        // A real word has 0 or 1 in its low byte, so 2 there marks a memo that holds nothing.
        if ((r.settings_memo.word & 0xFF) != 2 && r.settings_memo.slot == slot &&
            r.settings_memo.size_q == size_q) {
            word = r.settings_memo.word;
        } else {
            std::uint64_t key = std::uint64_t(slot) << 32 | size_q;
            if (r.settings.size() >= RasterState::cache_limit)
                r.settings.clear();
            if (auto hit = r.settings.find(key); hit != r.settings.end()) {
                word = hit->second;
            } else {
                word = fc_settings_query(fonts, slot, size_q);
                r.settings.emplace(key, word);
            }
            r.settings_memo = {slot, size_q, word};
        }
        candidate = candidate && (word & 0x100) != 0;
        // No antialiasing selects mode 4. Antialiasing without a subpixel order leaves the default
        // 3.
        if ((word & 1) == 0) {
            mode = 4;
        } else if ((word >> 24) != 255) {
            mode = (word >> 16) & 0xFF;
            order = word >> 24;
        }
        // Modes below 3 are kept for opaque targets only.
        if (mode < 3 && !opaque_target)
            mode = 3;
    } else if (text_render_mode <= 3 && opaque_target) {
        mode = 0;
        order = text_render_mode;
    }
    // The gasp lookup comes last, so it is skipped when something else already rules out grid
    // fitting. The division is exact because a candidate's size is a multiple of 4.
    bool grid_fit = candidate && fonts.honour_gasp != 0 && gasp_answer(fonts, slot, size_q / 4);
    return mode | order << 8 | std::uint32_t(grid_fit ? 1 : 0) << 16;
}

namespace {

/// Masks larger than this on either side are not made (the glyph draws nothing): the image's
/// fields are 16-bit and the buffer would be unreasonable.
constexpr double largest_mask_side = 4096;

// A box in scaled pixels with y upwards, so y0 is the bottom and y1 the top.
struct Bounds {
    double x0, y0, x1, y1;
};

// Takes control points along with end points. The box may be larger than the curve but always
// contains it.
std::optional<Bounds> path_bounds(const GlyphPath& path, float sx, float sy, float x_offset)
{
    if (path.points.size() < 2)
        return std::nullopt;
    Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i + 1 < path.points.size(); i += 2) {
        double x = double(path.points[i]) * sx + x_offset;
        double y = double(path.points[i + 1]) * sy;
        // Infinite or undefined coordinates must not reach the integer conversions in
        // `render_in_box`.
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

CoverageMask render_in_box(const GlyphPath& path, float sx, float sy, float x_offset,
                           const Bounds& b, const PathPaint& paint)
{
    CoverageMask mask;
    // Rounds outwards to whole pixels: x from 0.3 to 5.2 and y from -1.5 to 7.1 give left 0, width
    // 6, top 8 and height 10.
    double left = std::floor(b.x0);
    double right = std::ceil(b.x1);
    double bottom = std::floor(b.y0);
    double top = std::ceil(b.y1);
    // Tested on the doubles, before the casts, so an enormous box cannot overflow the integers.
    // The caller gets an empty mask.
    if (right - left > largest_mask_side || top - bottom > largest_mask_side || right <= left ||
        top <= bottom)
        return mask;
    mask.left = std::int32_t(left);
    mask.top = std::int32_t(top);
    mask.width = std::int32_t(right - left);
    mask.height = std::int32_t(top - bottom);
    mask.pixels.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
    // Into mask space: x from the left edge, y downwards from the top row.
    PathAffine affine{sx, 0, 0, -sy, float(double(x_offset) - left), float(top)};
    path_rasterize(path, affine, paint, mask.pixels.data(), mask.width, mask.height, 0, 0);
    return mask;
}

void trim_mask(CoverageMask& mask)
{
    // The bounds start inverted, so a mask without coverage leaves x0 >= x1 and becomes empty.
    std::int32_t x0 = mask.width, x1 = 0, y0 = mask.height, y1 = 0;
    for (std::int32_t y = 0; y < mask.height; ++y) {
        for (std::int32_t x = 0; x < mask.width; ++x) {
            if (mask.pixels[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    if (x0 >= x1 || y0 >= y1) {
        mask = {};
        return;
    }
    if (x0 == 0 && y0 == 0 && x1 == mask.width && y1 == mask.height)
        return;
    CoverageMask out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.left = mask.left + x0;
    // Rows run downwards while `top` is measured upwards, so dropping two rows from a top of 10
    // gives 8.
    out.top = mask.top - y0;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (std::int32_t y = 0; y < out.height; ++y)
        std::copy_n(&mask.pixels[std::size_t(y + y0) * std::size_t(mask.width) + std::size_t(x0)],
                    out.width, &out.pixels[std::size_t(y) * std::size_t(out.width)]);
    mask = std::move(out);
}

} // namespace

// `x_offset` is added after scaling, so it must be given in scaled pixels: three times as large
// when x is oversampled threefold.
CoverageMask mask_rasterize_path(const GlyphPath& path, float sx, float sy, float x_offset)
{
    auto b = path_bounds(path, sx, sy, x_offset);
    if (!b)
        return {};
    return render_in_box(path, sx, sy, x_offset, *b, PathFill{0});
}

// Strokes the outline and merges the stroke with the fill, which thickens each edge by half of
// `width`. `fill` must come from the same path, scales and offset, or the two will not line up. It
// is returned unchanged when there is no usable width or stroke.
CoverageMask mask_embolden(const CoverageMask& fill, const GlyphPath& path, float sx, float sy,
                           float x_offset, float width)
{
    auto b = path_bounds(path, sx, sy, x_offset);
    if (!b || !(width > 0))
        return fill;
    // Miter joins with limit 4 reach at most twice the width beyond the outline.
    double grow_x = 2.0 * double(width) * sx + 1;
    double grow_y = 2.0 * double(width) * sy + 1;
    Bounds wide{b->x0 - grow_x, b->y0 - grow_y, b->x1 + grow_x, b->y1 + grow_y};
    PathStroke stroke;
    stroke.width = width;
    stroke.miter_limit = 4;
    stroke.join = PathJoin::Miter;
    stroke.cap = PathCap::Butt;
    // The pen is round in pixel space even when the path is oversampled along one axis.
    stroke.device_space = false;
    CoverageMask out = render_in_box(path, sx, sy, x_offset, wide, stroke);
    if (out.width == 0)
        return fill;
    for (std::int32_t row = 0; row < fill.height; ++row) {
        // Both masks are placed by their top edges: with tops 12 and 10, row 0 of the fill meets
        // row 2 of the stroke.
        std::int32_t y = out.top - fill.top + row;
        if (y < 0 || y >= out.height)
            continue;
        for (std::int32_t col = 0; col < fill.width; ++col) {
            std::int32_t x = fill.left - out.left + col;
            if (x < 0 || x >= out.width)
                continue;
            std::uint8_t& o = out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)];
            // The larger value is taken, not the sum, because stroke and fill overlap inside the
            // outline.
            o = std::max(
                o, fill.pixels[std::size_t(row) * std::size_t(fill.width) + std::size_t(col)]);
        }
    }
    // The box was sized for the longest possible miter, so empty borders are common.
    trim_mask(out);
    return out;
}

// Weights in 1/256 for five neighbouring subpixels. Each set adds up to 256, which keeps fully
// covered areas at full strength.
std::array<std::uint32_t, 5> lcd_filter_taps(RenderMode mode)
{
    switch (mode) {
    case RenderMode::SubpixelLight:
        return {0, 85, 86, 85, 0};
    case RenderMode::SubpixelNone:
        return {0, 0, 256, 0, 0};
    default:
        return {8, 77, 86, 77, 8};
    }
}

namespace {

// Plain division rounds towards zero, which would be wrong left of the origin: -1 must give -1 and
// -4 must give -2.
std::int64_t floor_div3(std::int64_t v)
{
    return v >= 0 ? v / 3 : -((-v + 2) / 3);
}

} // namespace

// Turns a mask that is oversampled threefold along one axis into three coverage bytes per pixel,
// running the five taps along that axis. The image widens, since the filter spreads coverage past
// the edges.
CoverageMask lcd_filter_run(const CoverageMask& in, RenderMode mode, SubpixelOrder order)
{
    auto taps = lcd_filter_taps(mode);
    bool vertical = order == SubpixelOrder::VerticalRgb || order == SubpixelOrder::VerticalBgr;
    bool reversed = order == SubpixelOrder::Bgr || order == SubpixelOrder::VerticalBgr;
    // Along the oversampled axis: start L (subpixels) and length W.
    std::int64_t L = vertical ? -std::int64_t(in.top) : in.left;
    std::int64_t W = vertical ? in.height : in.width;
    // `first` and `last` enclose every pixel whose taps can touch the mask, `last` being
    // exclusive. For L = 0 and W = 3 they are -1 and 2, which makes three pixels.
    std::int64_t first = floor_div3(L - 2);
    std::int64_t last = floor_div3(L + W + 4);
    std::int64_t count = last - first;
    CoverageMask out;
    if (W <= 0 || count <= 0)
        return out;
    std::int64_t across = vertical ? in.width : in.height;
    if (vertical) {
        out.width = in.width;
        out.height = std::int32_t(count);
        out.left = in.left;
        // `first` counts downwards in the vertical case and is negated to return to an upward top.
        out.top = std::int32_t(-first);
    } else {
        out.width = std::int32_t(count);
        out.height = in.height;
        out.left = std::int32_t(first);
        out.top = in.top;
    }
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height) * 3, 0);
    auto coverage = [&](std::int64_t line, std::int64_t s) -> std::uint32_t {
        // Samples beyond the mask count as uncovered, so the taps may run over either end.
        if (s < 0 || s >= W)
            return 0;
        std::size_t at =
            vertical ? std::size_t(s * in.width + line) : std::size_t(line * in.width + s);
        return in.pixels[at];
    };
    for (std::int64_t line = 0; line < across; ++line) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::int64_t p = first + i;
            std::uint8_t* px = vertical ? &out.pixels[std::size_t((i * out.width + line) * 3)]
                                        : &out.pixels[std::size_t((line * out.width + i) * 3)];
            for (std::int64_t j = 0; j < 3; ++j) {
                // The first of five taps centred on subpixel 3 * p + j, relative to the mask's
                // start. With p = 0, j = 1 and L = 0 they cover -1 to 3.
                std::int64_t s = 3 * p + j - 2 - L;
                // Starting at 128 makes the shift round to nearest: one subpixel of 100 under the
                // middle tap gives (86 * 100 + 128) >> 8 = 34.
                std::uint32_t v = 128;
                for (std::int64_t k = 0; k < 5; ++k)
                    v += taps[std::size_t(k)] * coverage(line, s + k);
                std::uint8_t byte = v >= 65280 ? 255 : std::uint8_t(v >> 8);
                px[reversed ? 2 - j : j] = byte;
            }
        }
    }
    return out;
}

namespace {

// Returns the opened FreeType face, opening it on first use. The pointer stays owned by the map
// and is good only until the map is emptied. A failed open is not remembered, so the next call
// tries again.
FtFace* ft_face_for(FontSystem& fonts, const FaceRef& face)
{
    RasterState& r = fonts.raster;
    if (auto hit = r.ft_faces.find(face.get()); hit != r.ft_faces.end())
        return hit->second.get();
    // The instances go first, because their sizes belong to the faces dropped after them.
    if (r.ft_faces.size() >= 64) {
        r.instances.clear();
        r.ft_faces.clear();
    }
    std::shared_ptr<FtFace> opened = FtFace::open(face);
    if (!opened)
        return nullptr;
    FtFace* raw = opened.get();
    r.ft_faces.emplace(face.get(), std::move(opened));
    return raw;
}

/// The hinting instance for a size, coordinate, slot and grid fit, made on a miss; the list
/// keeps the 8 most recently used.
HintingInstance* hinting_instance(FontSystem& fonts, const FaceRef& face, float pixel_size,
                                  std::int16_t opsz, std::uint8_t slot, std::uint8_t grid_fit)
{
    RasterState& r = fonts.raster;
    // Sizes are matched by their bits, so only an identical float is a hit.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(pixel_size);
    auto& list = r.instances;
    for (std::size_t i = 0; i < list.size(); ++i) {
        HintingInstance& h = list[i];
        if (h.size_bits == bits && h.opsz == opsz && h.slot == slot && h.grid_fit == grid_fit &&
            h.face && &h.face->handle() == face.get()) {
            // Moves the hit to the back, keeping the least recently used at the front: a hit on A
            // in A, B, C leaves B, C, A.
            std::rotate(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 1,
                        list.end());
            return &list.back();
        }
    }
    FtFace* ft = ft_face_for(fonts, face);
    if (ft == nullptr)
        return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(ft->get(), &size) != 0)
        return nullptr;
    // FT_Set_Char_Size acts on the face's active size, so the new one has to be activated first.
    FT_Activate_Size(size);
    // FreeType takes 1/64 points, and at 72 dpi a point is a pixel: 12.5 pixels become 800. Tiny
    // sizes are raised to 1.
    FT_F26Dot6 char_size = FT_F26Dot6(std::lround(double(pixel_size) * 64.0));
    if (FT_Set_Char_Size(ft->get(), 0, std::max<FT_F26Dot6>(char_size, 1), 72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    // Evicts only once the new size is ready, so a failed attempt costs no existing instance.
    if (list.size() >= RasterState::instance_limit)
        list.erase(list.begin());
    HintingInstance h;
    h.size_bits = bits;
    h.opsz = opsz;
    h.slot = slot;
    h.grid_fit = grid_fit;
    // Shares ownership, so the face cannot go away before the size made from it.
    h.face = r.ft_faces.at(face.get());
    h.size = size;
    list.push_back(std::move(h));
    return &list.back();
}

void apply_contrast(std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, 256>& table)
{
    for (std::uint8_t& b : bytes)
        b = table[b];
}

GlyphImage image_from_mask(CoverageMask mask, GlyphImageKind kind)
{
    if (mask.width <= 0 || mask.height <= 0 || mask.width > 65535 || mask.height > 65535)
        return glyph_image_empty();
    GlyphImage image;
    image.kind = kind;
    image.width = std::uint16_t(mask.width);
    image.height = std::uint16_t(mask.height);
    image.left = std::int16_t(std::clamp(mask.left, -32768, 32767));
    image.top = std::int16_t(std::clamp(mask.top, -32768, 32767));
    // The length must be read before the pixels are moved away. For subpixel images it is three
    // bytes per pixel, while the width counts pixels.
    image.length = mask.pixels.size();
    image.pixels = glyph_pixels_share(std::move(mask.pixels));
    return image;
}

// Sideways shift per unit of height, the tangent of 10 degrees.
constexpr float italic_slant = 0.17632698f;
constexpr float largest_colour_size = 1024;

// Draws one glyph without consulting the glyph cache. Every failure returns an empty image, which
// the caller can store like any other result.
GlyphImage rasterize_glyph(FontSystem& fonts, const FontSlot::Loaded& loaded, const GlyphKey& key,
                           const std::array<std::uint8_t, 256>& contrast, float size)
{
    FaceRef face = slot_face_at_opsz(loaded.face, key.opsz);
    float slant = key.synthetic_italic != 0 ? italic_slant : 0.0f;
    // A step is 1/72 em: three steps are 1/24 em, or one pixel at size 24. The face's own
    // emboldening is added.
    float embolden_em = float(key.embolden_steps) / 24.0f / 3.0f + loaded.face.embolden;
    float embolden_px = embolden_em * size;
    // The phase counts quarter pixels, so 3 shifts the glyph by 0.75.
    float x_offset = float(key.x_phase) / 4.0f;

    FtFace* ft = ft_face_for(fonts, face);
    if (ft == nullptr)
        return glyph_image_empty();
    float scale = size / float(face->units_per_em());
    // Colour glyphs are composited in a float buffer: very large text draws the outline.
    if (FT_HAS_COLOR(ft->get()) && size <= largest_colour_size) {
        PathAffine transform{scale, 0, slant * scale, scale, 0, 0};
        if (auto image = colr_glyph_image(*ft, key.glyph, transform, x_offset))
            return *image;
    }
    if (auto image = bitmap_glyph_image(*face, key.glyph, size))
        return *image;

    HintingInstance* instance =
        hinting_instance(fonts, face, size, key.opsz, key.slot, key.grid_fit);
    if (instance == nullptr)
        return glyph_image_empty();
    // Needed on a cache hit too: instances of different sizes share one face, and the last one
    // used may still be active.
    FT_Activate_Size(static_cast<FT_Size>(instance->size));
    // Embedded bitmaps were tried above, so only the outline is wanted here.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
    flags |= key.grid_fit != 0 ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING;
    GlyphPath path;
    // Scaling by 1/64 turns FreeType's units into pixels, which is why the masks below use scale
    // 1. A glyph without contours, such as a space, also ends here.
    if (FT_Load_Glyph(ft->get(), key.glyph, flags) != 0 ||
        !ft_outline_to_path(ft->get()->glyph, path, 1.0 / 64.0) || path.empty())
        return glyph_image_empty();
    // The slant is applied to the loaded outline, so hinting has worked on the upright shape. A
    // point 10 pixels up moves right by about 1.76.
    if (slant != 0) {
        for (std::size_t i = 0; i + 1 < path.points.size(); i += 2)
            path.points[i] += path.points[i + 1] * slant;
    }

    auto mode = RenderMode(key.render_mode);
    if (mode == RenderMode::Grayscale || mode == RenderMode::Aliased) {
        CoverageMask mask = mask_rasterize_path(path, 1, 1, x_offset);
        if (embolden_px > 0)
            mask = mask_embolden(mask, path, 1, 1, x_offset, embolden_px);
        // The threshold comes after emboldening, so the thickened edge is also reduced to on or
        // off.
        if (mode == RenderMode::Aliased) {
            for (std::uint8_t& b : mask.pixels)
                b = b >= 128 ? 255 : 0;
        }
        apply_contrast(mask.pixels, contrast);
        return image_from_mask(std::move(mask), GlyphImageKind::Coverage);
    }
    auto order = SubpixelOrder(key.subpixel_order & 3);
    bool vertical = order == SubpixelOrder::VerticalRgb || order == SubpixelOrder::VerticalBgr;
    // Only the axis along which the subpixels lie is oversampled. The offset is horizontal, so it
    // is tripled just when x is.
    float sx = vertical ? 1.0f : 3.0f;
    float sy = vertical ? 3.0f : 1.0f;
    float offset = vertical ? x_offset : 3.0f * x_offset;
    CoverageMask mask = mask_rasterize_path(path, sx, sy, offset);
    if (embolden_px > 0)
        mask = mask_embolden(mask, path, sx, sy, offset, embolden_px);
    CoverageMask filtered = lcd_filter_run(mask, mode, order);
    // Contrast is applied to the filtered bytes, the final coverage of each colour channel.
    apply_contrast(filtered.pixels, contrast);
    return image_from_mask(std::move(filtered), GlyphImageKind::Subpixel);
}

} // namespace

// Gives nothing when the slot is not loaded or the glyph has nothing to draw. The cache is
// searched by key alone, while the contrast table and pixel size take effect only on a miss, so
// callers must pass the same ones for equal keys.
std::optional<GlyphImage> glyph_rasterize(FontSystem& fonts, const GlyphKey& key,
                                          const std::array<std::uint8_t, 256>& contrast_table,
                                          float pixel_size, float nominal_size)
{
    (void)nominal_size; // the opsz coordinate for it is part of the key
    const FontSlot::Loaded* loaded = find_loaded_slot(fonts, key.slot);
    if (loaded == nullptr)
        return std::nullopt;
    GlyphCache& cache = fonts.glyph_cache;
    glyph_cache_age(cache, cache.insert_limit);
    std::optional<GlyphImage> image = glyph_cache_find(cache, key);
    if (!image) {
        image = rasterize_glyph(fonts, *loaded, key, contrast_table, pixel_size);
        // Empty images are stored as well, so spaces and glyphs that failed are not attempted
        // again while the entry lasts.
        glyph_cache_insert(cache, key, *image);
    }
    if (!image->draws())
        return std::nullopt;
    return image;
}

} // namespace vorn::render
