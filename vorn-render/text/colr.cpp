/*
 * Turns a colour glyph described by FreeType's COLR data into a bitmap. colr_glyph_image asks for
 * a version 1 paint graph first and a version 0 layer list otherwise, and feeds either to a
 * ColorGlyphPainter. The painter keeps a transform stack, at most one clip outline and an ok flag,
 * and produces a list of pixel-space outlines with flat colours, bottom layer first.
 * colr_composite rasterises that list and blends it into one image. Once the flag is cleared
 * nothing sets it again, so the walk winds down and the glyph yields no image.
 */
#include "vorn-render/text/colr.h"

#include "vorn-render/text/raster.h"
#include "vorn-render/text/raster_ft.h"

#include FT_COLOR_H

#include <algorithm>
#include <cmath>

namespace vorn::render {

namespace {

// The result applies t first and then m, so a child transform goes on the right. With a scale by 2
// in m and a move by 3 in t, dx is 2 * 3 + 0 = 6: the move is scaled too.
PathAffine multiply(const PathAffine& m, const PathAffine& t)
{
    return {m.xx * t.xx + m.xy * t.yx,        m.yx * t.xx + m.yy * t.yx,
            m.xx * t.xy + m.xy * t.yy,        m.yx * t.xy + m.yy * t.yy,
            m.xx * t.dx + m.xy * t.dy + m.dx, m.yx * t.dx + m.yy * t.dy + m.dy};
}

} // namespace

// The stack starts with glyph_transform, so back() is valid at once. The context pointer is not
// owned and must stay valid for as long as outlines are looked up.
ColorGlyphPainter::ColorGlyphPainter(const PathAffine& glyph_transform,
                                     std::vector<PaletteEntry> palette, OutlineSource outlines,
                                     void* context)
    : m_transforms{glyph_transform}
    , m_palette(std::move(palette))
    , m_outlines(outlines)
    , m_context(context)
{
}

void ColorGlyphPainter::push_transform(const PathAffine& t)
{
    // Storing the product means back() is the full path from font units to pixels, and a pop needs
    // no inverse.
    m_transforms.push_back(multiply(m_transforms.back(), t));
}

void ColorGlyphPainter::pop_transform()
{
    // The base transform stays put, so an unmatched pop cannot empty the stack that outline reads.
    if (m_transforms.size() > 1)
        m_transforms.pop_back();
}

bool ColorGlyphPainter::outline(std::uint16_t glyph, GlyphPath& path) const
{
    path.clear();
    if (!m_outlines(m_context, glyph, path))
        return false;
    // The transform is applied at lookup time, so transforms pushed later do not move an outline
    // already taken.
    glyph_path_transform(path, m_transforms.back());
    return true;
}

void ColorGlyphPainter::push_clip_glyph(std::uint16_t glyph)
{
    GlyphPath path;
    // One optional path cannot hold the intersection of two clips, so a nested clip refuses the
    // glyph, as does a missing outline.
    if (!outline(glyph, path) || m_clip) {
        m_ok = false;
        return;
    }
    m_clip = std::move(path);
}

std::array<float, 4> ColorGlyphPainter::brush_colour(std::uint16_t index, float alpha) const
{
    // An index past the end of the palette, or an empty palette, paints opaque mid-grey.
    std::array<float, 4> c{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    if (index < m_palette.size()) {
        const PaletteEntry& e = m_palette[index];
        c = {float(e.r) / 255.0f, float(e.g) / 255.0f, float(e.b) / 255.0f, float(e.a) / 255.0f};
    }
    // Palette alpha and paint alpha multiply: an entry alpha of 128 with a paint alpha of 0.5
    // gives about 0.25.
    c[3] = std::clamp(c[3] * alpha, 0.0f, 1.0f);
    return c;
}

void ColorGlyphPainter::fill_solid(std::uint16_t palette_index, float alpha)
{
    if (!m_clip) {
        m_ok = false;
        return;
    }
    // The clip is copied rather than moved, since several fills may land inside it before
    // pop_clip.
    m_layers.push_back({*m_clip, brush_colour(palette_index, alpha)});
}

void ColorGlyphPainter::fill_glyph_solid(std::uint16_t glyph, std::uint16_t palette_index,
                                         float alpha)
{
    GlyphPath path;
    if (m_clip || !outline(glyph, path)) {
        m_ok = false;
        return;
    }
    m_layers.push_back({std::move(path), brush_colour(palette_index, alpha)});
}

void ColorGlyphPainter::push_layer(std::uint32_t composite_mode)
{
    // Layers are blended in list order, which already is source-over, so that mode needs no
    // record.
    if (composite_mode != 3)
        m_ok = false;
}

// Works in two passes: rasterise the layers to learn their joint bounds, then blend the masks in
// order into a float buffer of that size.
GlyphImage colr_composite(const std::vector<ColourLayer>& layers, float x_offset)
{
    std::vector<CoverageMask> masks;
    masks.reserve(layers.size());
    bool any = false;
    std::int64_t left = 0, right = 0, top = 0, bottom = 0;
    for (const ColourLayer& layer : layers) {
        // Empty masks are stored too, so masks[i] keeps matching layers[i] in the blending loop.
        masks.push_back(mask_rasterize_path(layer.path, 1, 1, x_offset));
        const CoverageMask& m = masks.back();
        if (m.width == 0 || m.height == 0)
            continue;
        // Top is measured upwards, so the bottom edge is top minus height. The 64-bit type keeps
        // extreme positions from overflowing.
        std::int64_t l = m.left, r = std::int64_t(m.left) + m.width, t = m.top,
                     b = std::int64_t(m.top) - m.height;
        if (!any) {
            left = l, right = r, top = t, bottom = b;
            any = true;
        } else {
            left = std::min(left, l), right = std::max(right, r);
            top = std::max(top, t), bottom = std::min(bottom, b);
        }
    }
    std::int64_t width = right - left;
    std::int64_t height = top - bottom;
    // The 4096 limit bounds the buffer and lets both sizes fit the 16-bit image fields.
    if (!any || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return glyph_image_empty();
    std::vector<float> buffer(std::size_t(width * height) * 4, 0.0f);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const CoverageMask& m = masks[i];
        const auto& colour = layers[i].colour;
        for (std::int32_t row = 0; row < m.height; ++row) {
            // Rows run downwards while top runs upwards: with a joint top of 10 and a mask top of
            // 7, mask row 0 lands on buffer row 3.
            std::int64_t y = top - m.top + row;
            for (std::int32_t col = 0; col < m.width; ++col) {
                std::uint8_t coverage =
                    m.pixels[std::size_t(row) * std::size_t(m.width) + std::size_t(col)];
                if (coverage == 0)
                    continue;
                // Colour is accumulated multiplied by its alpha, so later layers blend correctly
                // over partly covered pixels.
                float a = float(coverage) * colour[3] / 255.0f;
                float* px = &buffer[std::size_t((y * width + (m.left - left + col)) * 4)];
                for (int c = 0; c < 3; ++c)
                    px[c] = px[c] * (1 - a) + colour[std::size_t(c)] * a;
                px[3] = px[3] * (1 - a) + a;
            }
        }
    }
    std::vector<std::uint8_t> bytes(buffer.size());
    auto to_byte = [](float v) {
        return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
    };
    for (std::size_t p = 0; p < buffer.size(); p += 4) {
        float alpha = buffer[p + 3];
        // Untouched pixels stay zero, and the division below never sees a zero alpha.
        if (!(alpha > 0))
            continue;
        // Dividing by alpha restores straight colour: a stored 0.25 at alpha 0.5 becomes 127.5,
        // rounded to 128.
        for (int c = 0; c < 3; ++c)
            bytes[p + std::size_t(c)] = to_byte(buffer[p + std::size_t(c)] / alpha * 255.0f);
        bytes[p + 3] = to_byte(alpha * 255.0f);
    }
    GlyphImage image;
    image.kind = GlyphImageKind::Colour;
    image.width = std::uint16_t(width);
    image.height = std::uint16_t(height);
    image.left = std::int16_t(std::clamp<std::int64_t>(left, -32768, 32767));
    image.top = std::int16_t(std::clamp<std::int64_t>(top, -32768, 32767));
    image.length = bytes.size();
    image.pixels = glyph_pixels_share(std::move(bytes));
    return image;
}

namespace {

bool unscaled_outline(void* context, std::uint16_t glyph, GlyphPath& path)
{
    return ft_unscaled_outline(static_cast<FtFace*>(context)->get(), glyph, path);
}

float fixed(FT_Fixed v)
{
    return float(double(v) / 65536.0);
}

// Paint graphs can lead back to themselves through glyph and layer references, so past this depth
// walk refuses the glyph.
constexpr int max_paint_depth = 32;

void walk(FT_Face face, ColorGlyphPainter& painter, FT_OpaquePaint opaque, int depth);

void walk_child(FT_Face face, ColorGlyphPainter& painter, FT_OpaquePaint child, const PathAffine& t,
                int depth)
{
    painter.push_transform(t);
    walk(face, painter, child, depth + 1);
    painter.pop_transform();
}

PathAffine about_centre(const PathAffine& t, float cx, float cy)
{
    // Reads right to left: move the centre to the origin, apply t, move back. Scaling by 2 about x
    // = 10 keeps 10 in place and sends 12 to 14.
    PathAffine to{1, 0, 0, 1, cx, cy};
    PathAffine back{1, 0, 0, 1, -cx, -cy};
    return multiply(multiply(to, t), back);
}

void walk(FT_Face face, ColorGlyphPainter& painter, FT_OpaquePaint opaque, int depth)
{
    FT_COLR_Paint paint{};
    if (depth > max_paint_depth || !painter.ok() || !FT_Get_Paint(face, opaque, &paint)) {
        painter.refuse();
        return;
    }
    constexpr float pi = 3.14159265f;
    switch (paint.format) {
    case FT_COLR_PAINTFORMAT_COLR_LAYERS: {
        // Copied out of the paint because FT_Get_Paint_Layers advances the iterator it is given.
        FT_LayerIterator it = paint.u.colr_layers.layer_iterator;
        FT_OpaquePaint layer{nullptr, 1};
        while (painter.ok() && FT_Get_Paint_Layers(face, &it, &layer))
            walk(face, painter, layer, depth + 1);
        break;
    }
    case FT_COLR_PAINTFORMAT_SOLID:
        painter.fill_solid(paint.u.solid.color.palette_index,
                           float(paint.u.solid.color.alpha) / 16384.0f);
        break;
    case FT_COLR_PAINTFORMAT_GLYPH:
        // The outline is placed with the transform in force here; transforms further down act on
        // the fill alone, which makes no difference to a solid colour.
        painter.push_clip_glyph(std::uint16_t(paint.u.glyph.glyphID));
        walk(face, painter, paint.u.glyph.paint, depth + 1);
        painter.pop_clip();
        break;
    case FT_COLR_PAINTFORMAT_COLR_GLYPH: {
        FT_OpaquePaint root{nullptr, 1};
        if (!FT_Get_Color_Glyph_Paint(face, paint.u.colr_glyph.glyphID, FT_COLOR_NO_ROOT_TRANSFORM,
                                      &root)) {
            painter.refuse();
            break;
        }
        walk(face, painter, root, depth + 1);
        break;
    }
    case FT_COLR_PAINTFORMAT_TRANSFORM: {
        const FT_Affine23& a = paint.u.transform.affine;
        walk_child(face, painter, paint.u.transform.paint,
                   {fixed(a.xx), fixed(a.yx), fixed(a.xy), fixed(a.yy), fixed(a.dx), fixed(a.dy)},
                   depth);
        break;
    }
    case FT_COLR_PAINTFORMAT_TRANSLATE:
        walk_child(face, painter, paint.u.translate.paint,
                   {1, 0, 0, 1, fixed(paint.u.translate.dx), fixed(paint.u.translate.dy)}, depth);
        break;
    case FT_COLR_PAINTFORMAT_SCALE: {
        const FT_PaintScale& s = paint.u.scale;
        walk_child(face, painter, s.paint,
                   about_centre({fixed(s.scale_x), 0, 0, fixed(s.scale_y), 0, 0}, fixed(s.center_x),
                                fixed(s.center_y)),
                   depth);
        break;
    }
    case FT_COLR_PAINTFORMAT_ROTATE: {
        const FT_PaintRotate& r = paint.u.rotate;
        // FreeType gives angles as 16.16 fractions of 180 degrees, so 0.5 is a quarter turn.
        float angle = fixed(r.angle) * pi;
        float c = std::cos(angle), s = std::sin(angle);
        walk_child(face, painter, r.paint,
                   about_centre({c, s, -s, c, 0, 0}, fixed(r.center_x), fixed(r.center_y)), depth);
        break;
    }
    case FT_COLR_PAINTFORMAT_SKEW: {
        const FT_PaintSkew& k = paint.u.skew;
        // The matrix built from these gives x - tx * y and y + ty * x, hence the minus sign on tx.
        float tx = std::tan(fixed(k.x_skew_angle) * pi);
        float ty = std::tan(fixed(k.y_skew_angle) * pi);
        walk_child(face, painter, k.paint,
                   about_centre({1, ty, -tx, 1, 0, 0}, fixed(k.center_x), fixed(k.center_y)),
                   depth);
        break;
    }
    case FT_COLR_PAINTFORMAT_COMPOSITE:
        // The backdrop goes first, so the layers of the source follow it in the list and end up on
        // top.
        walk(face, painter, paint.u.composite.backdrop_paint, depth + 1);
        painter.push_layer(std::uint32_t(paint.u.composite.composite_mode));
        walk(face, painter, paint.u.composite.source_paint, depth + 1);
        break;
    case FT_COLR_PAINTFORMAT_LINEAR_GRADIENT:
    case FT_COLR_PAINTFORMAT_RADIAL_GRADIENT:
    case FT_COLR_PAINTFORMAT_SWEEP_GRADIENT:
        painter.fill_gradient();
        break;
    default:
        painter.refuse();
        break;
    }
}

std::vector<PaletteEntry> face_palette(FT_Face face)
{
    std::vector<PaletteEntry> out;
    FT_Palette_Data data{};
    if (FT_Palette_Data_Get(face, &data) != 0 || data.num_palettes == 0)
        return out;
    FT_Color* colours = nullptr;
    if (FT_Palette_Select(face, 0, &colours) != 0 || colours == nullptr)
        return out;
    for (FT_UShort i = 0; i < data.num_palette_entries; ++i)
        out.push_back({colours[i].blue, colours[i].green, colours[i].red, colours[i].alpha});
    return out;
}

} // namespace

std::optional<GlyphImage> colr_glyph_image(FtFace& ft, std::uint16_t glyph,
                                           const PathAffine& glyph_transform, float x_offset)
{
    FT_Face face = ft.get();
    FT_OpaquePaint root{nullptr, 1};
    bool v1 = FT_Get_Color_Glyph_Paint(face, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &root) != 0;
    FT_LayerIterator layers{};
    FT_UInt layer_glyph = 0;
    FT_UInt colour_index = 0;
    // This call both tests for version 0 layers and fetches the first one, which is why the loop
    // below paints before it asks for the next.
    bool v0 = !v1 && FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &colour_index, &layers);
    if (!v1 && !v0)
        return std::nullopt;
    ColorGlyphPainter painter(glyph_transform, face_palette(face), unscaled_outline, &ft);
    if (v1) {
        walk(face, painter, root, 0);
    } else {
        do {
            painter.fill_glyph_solid(std::uint16_t(layer_glyph), std::uint16_t(colour_index), 1.0f);
        } while (painter.ok() &&
                 FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &colour_index, &layers));
    }
    // Layers gathered before a refusal are dropped, so a partly painted glyph is not returned.
    if (!painter.ok() || painter.layers().empty())
        return std::nullopt;
    return colr_composite(painter.layers(), x_offset);
}

} // namespace vorn::render
