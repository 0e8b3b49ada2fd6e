/*
 * Finds a glyph's colour bitmap in a font's embedded strikes and turns it into a scaled glyph
 * image. Both table parsers read through Reader, pick a strike with choose_strike and return a
 * StrikeBitmap whose data is a view into the font table, not a copy, so the table bytes must
 * outlive it. bitmap_glyph_image then decodes the PNG or converts the BGRA rows, scales the pixels
 * from the strike's ppem to the requested size and works out the placement.
 */
#include "vorn-render/text/bitmap.h"

#include "vorn-render/text/png.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <hb.h>

namespace vorn::render {

namespace {

/// Colour bitmaps larger than this on either side are not made: the glyph is drawn from its
/// outline instead, which keeps the image's 16-bit fields and the buffers bounded.
constexpr std::uint32_t largest_bitmap_side = 1024;

// Reads big-endian numbers at byte offsets of a font table. Only has() checks bounds; the readers
// index directly, so a has() call must cover the range first.
struct Reader {
    std::span<const std::uint8_t> bytes;
    bool has(std::size_t at, std::size_t n) const
    {
        // Comparing n with the space left, once `at` is known to lie inside, avoids forming at +
        // n, which could wrap round for large offsets.
        return at <= bytes.size() && n <= bytes.size() - at;
    }
    std::uint32_t u8(std::size_t at) const { return bytes[at]; }
    std::int32_t i8(std::size_t at) const { return std::int8_t(bytes[at]); }
    std::uint32_t u16(std::size_t at) const
    {
        return std::uint32_t(bytes[at]) << 8 | bytes[at + 1];
    }
    std::int32_t i16(std::size_t at) const { return std::int16_t(std::uint16_t(u16(at))); }
    std::uint32_t u32(std::size_t at) const
    {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
};

/// Picks among strike ppems: the smallest at least `size`, else the largest.
template <typename Ppem>
std::optional<std::size_t> choose_strike(std::size_t count, float size, Ppem ppem)
{
    std::optional<std::size_t> best_above;
    std::optional<std::size_t> largest;
    // With ppems 20, 40 and 109, size 32 picks 40 and size 128 picks 109. Strict comparisons keep
    // the first of equal strikes, and a count of 0 gives none.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p = ppem(i);
        if (float(p) >= size && (!best_above || p < ppem(*best_above)))
            best_above = i;
        if (!largest || p > ppem(*largest))
            largest = i;
    }
    return best_above ? best_above : largest;
}

std::optional<StrikeBitmap> cbdt_bitmap(const FaceHandle& face, std::uint16_t glyph, float size)
{
    Reader cblc{face.table(HB_TAG('C', 'B', 'L', 'C'))};
    Reader cbdt{face.table(HB_TAG('C', 'B', 'D', 'T'))};
    if (!cblc.has(0, 8) || cbdt.bytes.empty())
        return std::nullopt;
    // One check covers all the 48-byte strike records, which follow the 8-byte header.
    std::uint32_t sizes = cblc.u32(4);
    if (!cblc.has(8, std::size_t(sizes) * 48))
        return std::nullopt;
    // Only strikes that hold the glyph take part.
    std::vector<std::size_t> usable;
    for (std::uint32_t i = 0; i < sizes; ++i) {
        std::size_t rec = 8 + std::size_t(i) * 48;
        // Bytes 40 and 42 hold the strike's first and last glyph, both inclusive. The range may
        // have gaps, so the subtables below can still turn the glyph down.
        if (glyph >= cblc.u16(rec + 40) && glyph <= cblc.u16(rec + 42))
            usable.push_back(rec);
    }
    auto chosen = choose_strike(usable.size(), size, [&](std::size_t i) {
        return std::max(cblc.u8(usable[i] + 44), cblc.u8(usable[i] + 45));
    });
    if (!chosen)
        return std::nullopt;
    std::size_t rec = usable[*chosen];
    std::uint32_t array_offset = cblc.u32(rec);
    std::uint32_t subtables = cblc.u32(rec + 8);
    StrikeBitmap out;
    out.ppem_x = cblc.u8(rec + 44);
    out.ppem_y = cblc.u8(rec + 45);
    std::uint32_t bit_depth = cblc.u8(rec + 46);
    for (std::uint32_t k = 0; k < subtables; ++k) {
        // Each 8-byte entry gives a glyph range and a subtable offset, counted from the start of
        // this array and not from the table.
        std::size_t entry = std::size_t(array_offset) + std::size_t(k) * 8;
        if (!cblc.has(entry, 8))
            return std::nullopt;
        std::uint32_t first = cblc.u16(entry);
        std::uint32_t last = cblc.u16(entry + 2);
        if (glyph < first || glyph > last)
            continue;
        std::size_t sub = std::size_t(array_offset) + cblc.u32(entry + 4);
        if (!cblc.has(sub, 8))
            return std::nullopt;
        std::uint32_t index_format = cblc.u16(sub);
        std::uint32_t image_format = cblc.u16(sub + 2);
        std::uint64_t data_offset = cblc.u32(sub + 4);
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::optional<std::size_t> big_metrics;
        std::uint32_t g = glyph - first;
        switch (index_format) {
        case 1:
            // An image ends where the next one starts, so the check covers two neighbouring
            // offsets, 4 bytes each here and 2 bytes each in format 3.
            if (!cblc.has(sub + 8 + std::size_t(g) * 4, 8))
                return std::nullopt;
            start = cblc.u32(sub + 8 + std::size_t(g) * 4);
            end = cblc.u32(sub + 12 + std::size_t(g) * 4);
            break;
        case 3:
            if (!cblc.has(sub + 8 + std::size_t(g) * 2, 4))
                return std::nullopt;
            start = cblc.u16(sub + 8 + std::size_t(g) * 2);
            end = cblc.u16(sub + 10 + std::size_t(g) * 2);
            break;
        case 2:
            if (!cblc.has(sub + 8, 12))
                return std::nullopt;
            // Images of equal size need no offsets: at 100 bytes each, glyph 13 in a range from 10
            // has g = 3 and spans bytes 300 to 400.
            start = std::uint64_t(cblc.u32(sub + 8)) * g;
            end = start + cblc.u32(sub + 8);
            big_metrics = sub + 12;
            break;
        case 4:
        case 5: {
            bool five = index_format == 5;
            // Both formats list their glyphs one by one. In format 5 the count lies past the image
            // size and the shared metrics, so checking it covers those reads too.
            std::size_t count_at = five ? sub + 20 : sub + 8;
            if (!cblc.has(count_at, 4))
                return std::nullopt;
            std::uint32_t count = cblc.u32(count_at);
            bool found = false;
            for (std::uint32_t i = 0; i < count && !found; ++i) {
                if (five) {
                    if (!cblc.has(sub + 24 + std::size_t(i) * 2, 2))
                        return std::nullopt;
                    if (cblc.u16(sub + 24 + std::size_t(i) * 2) == glyph) {
                        start = std::uint64_t(cblc.u32(sub + 8)) * i;
                        end = start + cblc.u32(sub + 8);
                        big_metrics = sub + 12;
                        found = true;
                    }
                } else {
                    // A pair is a glyph and its data offset. The 8 bytes checked take in the next
                    // pair too, because its offset is where this image ends.
                    std::size_t pair = sub + 12 + std::size_t(i) * 4;
                    if (!cblc.has(pair, 8))
                        return std::nullopt;
                    if (cblc.u16(pair) == glyph) {
                        start = cblc.u16(pair + 2);
                        end = cblc.u16(pair + 6);
                        found = true;
                    }
                }
            }
            if (!found)
                return std::nullopt;
            break;
        }
        default:
            return std::nullopt;
        }
        // Offsets count from the subtable's data offset, and an empty or reversed span means no
        // image. Everything read from cbdt below stays within this checked span.
        if (end <= start || !cbdt.has(std::size_t(data_offset + start), std::size_t(end - start)))
            return std::nullopt;
        std::size_t at = std::size_t(data_offset + start);
        std::size_t length = std::size_t(end - start);
        // Image formats 1, 2, 5, 6 and 7 hold raw pixels; in a 32-bit strike each pixel is four
        // bytes, so the bit-aligned and byte-aligned layouts are the same rows.
        // The first four metric bytes (height, width, bearings) lead the small and the big
        // metrics alike, whether they sit in the data or in the index.
        auto read_metrics = [&out](const auto& table, std::size_t pos) {
            out.height = table.u8(pos);
            out.width = table.u8(pos + 1);
            out.bearing_x = table.i8(pos + 2);
            out.bearing_y = table.i8(pos + 3);
        };
        std::size_t header = 0;
        switch (image_format) {
        case 17: // PNG, small metrics
        case 1:  // raw, small metrics
        case 2:
        case 18: // PNG, big metrics
        case 6:  // raw, big metrics
        case 7:
            // Small metrics take 5 bytes and big ones 8. Ruling out shorter data here keeps the
            // later length - header from wrapping below zero; with metrics in the index the header
            // stays 0.
            header = image_format == 17 || image_format == 1 || image_format == 2 ? 5 : 8;
            if (length < header)
                return std::nullopt;
            read_metrics(cbdt, at);
            break;
        case 19: // PNG, metrics in the index
        case 5:  // raw, metrics in the index
            if (!big_metrics)
                return std::nullopt;
            read_metrics(cblc, *big_metrics);
            break;
        default: // composites and unknown formats
            return std::nullopt;
        }
        if (image_format >= 17) {
            if (length - header < 4)
                return std::nullopt;
            std::uint32_t data_length = cbdt.u32(at + header);
            if (data_length > length - header - 4)
                return std::nullopt;
            out.format = StrikeFormat::Png;
            out.data = cbdt.bytes.subspan(at + header + 4, data_length);
            return out;
        }
        // Raw pixels are colour only in a 32-bit strike; 1- to 8-bit strikes are masks.
        if (bit_depth != 32)
            return std::nullopt;
        // Width and height come from single bytes, so this is at most 255 * 255 * 4 = 260100.
        // Bytes after the pixels are cut off.
        std::size_t pixel_bytes = std::size_t(out.width) * out.height * 4;
        if (pixel_bytes > length - header)
            return std::nullopt;
        out.format = StrikeFormat::Bgra;
        out.data = cbdt.bytes.subspan(at + header, pixel_bytes);
        return out;
    }
    return std::nullopt;
}

std::optional<StrikeBitmap> sbix_bitmap(const FaceHandle& face, std::uint16_t glyph, float size)
{
    Reader sbix{face.table(HB_TAG('s', 'b', 'i', 'x'))};
    Reader maxp{face.table(HB_TAG('m', 'a', 'x', 'p'))};
    if (!sbix.has(0, 8) || !maxp.has(0, 6))
        return std::nullopt;
    // A strike's offset array does not state its length; it has one entry per glyph plus one, so
    // the glyph count has to come from maxp.
    std::uint32_t glyphs = maxp.u16(4);
    if (glyph >= glyphs)
        return std::nullopt;
    std::uint32_t strikes = sbix.u32(4);
    if (!sbix.has(8, std::size_t(strikes) * 4))
        return std::nullopt;
    auto strike_at = [&](std::size_t i) {
        return std::size_t(sbix.u32(8 + i * 4));
    };
    std::vector<std::size_t> valid;
    for (std::uint32_t i = 0; i < strikes; ++i) {
        std::size_t at = strike_at(i);
        // A strike is 4 bytes, ppem first, then glyphs + 1 offsets. Dropping strikes too short for
        // them lets the two offsets be read below without another check.
        if (sbix.has(at, 4 + (std::size_t(glyphs) + 1) * 4))
            valid.push_back(at);
    }
    auto chosen =
        choose_strike(valid.size(), size, [&](std::size_t i) { return sbix.u16(valid[i]); });
    if (!chosen)
        return std::nullopt;
    std::size_t strike = valid[*chosen];
    std::size_t start = strike + sbix.u32(strike + 4 + std::size_t(glyph) * 4);
    std::size_t end = strike + sbix.u32(strike + 8 + std::size_t(glyph) * 4);
    // A record needs 8 bytes before its image: two signed origin offsets and a type tag. Equal
    // offsets, which mark a glyph without a bitmap, fail here too.
    if (end < start + 8 || !sbix.has(start, end - start))
        return std::nullopt;
    if (sbix.u32(start + 4) != HB_TAG('p', 'n', 'g', ' '))
        return std::nullopt;
    StrikeBitmap out;
    out.ppem_x = out.ppem_y = sbix.u16(strike);
    out.bearing_x = sbix.i16(start);
    out.bearing_y = sbix.i16(start + 2);
    // The origin offset places the image's lower edge, so bitmap_glyph_image adds the height once
    // the PNG is decoded. The format stays at its default, Png.
    out.top_from_height = true;
    out.data = sbix.bytes.subspan(start + 8, end - start - 8);
    return out;
}

/// Premultiplied blue, green, red, alpha rows as straight red, green, blue, alpha.
DecodedImage bgra_unpremultiply(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                std::uint32_t height)
{
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * height * 4, 0);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::uint32_t alpha = bgra[i + 3];
        if (alpha == 0)
            continue;
        for (std::size_t c = 0; c < 3; ++c) {
            // Index i + 2 - c takes red first, which turns the channel order round. Blue 64 at
            // alpha 128 gives 127.5, rounded to 128. The cap matters when a stored colour exceeds
            // its alpha.
            double straight = std::round(double(bgra[i + 2 - c]) / alpha * 255.0);
            image.pixels[i + c] = std::uint8_t(std::min(straight, 255.0));
        }
        image.pixels[i + 3] = std::uint8_t(alpha);
    }
    return image;
}

std::int16_t clamp16(double v)
{
    // Converting a double outside the 16-bit range is undefined, so the limit comes before the
    // cast.
    return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

std::optional<StrikeBitmap> face_strike_bitmap(const FaceHandle& face, std::uint16_t glyph,
                                               float pixel_size)
{
    if (auto bitmap = cbdt_bitmap(face, glyph, pixel_size))
        return bitmap;
    return sbix_bitmap(face, glyph, pixel_size);
}

std::optional<GlyphImage> bitmap_glyph_image(const FaceHandle& face, std::uint16_t glyph,
                                             float pixel_size)
{
    auto bitmap = face_strike_bitmap(face, glyph, pixel_size);
    if (!bitmap)
        return std::nullopt;
    std::optional<DecodedImage> pixels;
    if (bitmap->format == StrikeFormat::Png) {
        quorv::Result<DecodedImage> decoded = png_decode(bitmap->data);
        if (decoded.ok())
            pixels = std::move(decoded).value();
    } else {
        pixels = bgra_unpremultiply(bitmap->data, bitmap->width, bitmap->height);
    }
    if (!pixels || pixels->width == 0 || pixels->height == 0)
        return std::nullopt;
    const DecodedImage* image = &*pixels;
    std::uint32_t strike = std::max(bitmap->ppem_x, bitmap->ppem_y);
    // One factor for both sides keeps the aspect ratio: a 136 by 128 image in a 109 ppem strike
    // drawn at 20 pixels becomes 25 by 23. A ppem of 0 counts as 1 to avoid dividing by zero.
    double s = double(pixel_size) / double(strike == 0 ? 1 : strike);
    double tw = std::max(1.0, std::round(image->width * s));
    double th = std::max(1.0, std::round(image->height * s));
    if (tw > largest_bitmap_side || th > largest_bitmap_side)
        return std::nullopt;
    std::vector<std::uint32_t> words(std::size_t(image->width) * image->height);
    std::memcpy(words.data(), image->pixels.data(), words.size() * 4);
    // The words hold red in the low byte on this (little-endian) machine, as the scaler reads.
    std::vector<std::uint8_t> scaled =
        image_scale_area(words, image->width, 0, 0, image->width, image->height, std::uint32_t(tw),
                         std::uint32_t(th));

    double sx = double(pixel_size) / double(bitmap->ppem_x == 0 ? 1 : bitmap->ppem_x);
    double sy = double(pixel_size) / double(bitmap->ppem_y == 0 ? 1 : bitmap->ppem_y);
    // The top is summed in strike pixels and scaled afterwards. An offset of -10 with an image 160
    // pixels high gives 150, which at half the strike's ppem becomes 75.
    double top = bitmap->bearing_y + (bitmap->top_from_height ? double(image->height) : 0.0);
    double lower = 0;
    // Name 6 is the PostScript name. This font's images are moved down by 100 font units,
    // converted to pixels: 4 pixels at size 32 if the em is 800 units.
    if (bitmap->top_from_height &&
        face_name_string(face, 6) == std::optional<std::string>("AppleColorEmoji"))
        lower = 100.0 * double(pixel_size) / double(face.units_per_em());
    GlyphImage out;
    out.kind = GlyphImageKind::Colour;
    out.width = std::uint16_t(tw);
    out.height = std::uint16_t(th);
    out.left = clamp16(std::round(bitmap->bearing_x * sx));
    out.top = clamp16(std::round(top * sy - lower));
    // The length has to be taken before the next line moves the buffer away.
    out.length = scaled.size();
    out.pixels = glyph_pixels_share(std::move(scaled));
    return out;
}

} // namespace vorn::render
