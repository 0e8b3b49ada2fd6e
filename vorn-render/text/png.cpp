/*
 * Decodes PNG bytes into straight-alpha RGBA and scales RGBA images by weighted averaging.
 * png_decode walks the chunks, gathers the compressed data, and checks the header and pixel count
 * before it sizes any buffer from them. It then inflates exactly as many bytes as the scanlines
 * need, undoes the row filters in place and puts each pass's samples where they belong in the
 * image. scale_weights works out which source pixels feed each destination pixel along one axis;
 * image_scale_area calls it once per axis and combines both. Nothing is kept between calls.
 */
#include "vorn-render/text/png.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace vorn::render {

std::string_view png_error_text(PngError error)
{
    switch (error) {
    case PngError::NotPng:
        return "not a PNG image";
    case PngError::TooLarge:
        return "the image is too large";
    case PngError::Damaged:
        break;
    }
    return "the image data is damaged";
}

namespace {

// The limit applies to the product of the sides, so 1024 x 1024 passes and 1025 x 1024 does not.
// It also bounds the output buffer to 4 MiB.
constexpr std::uint64_t pixel_limit = 1048576;

// Reads a big-endian word. The caller must make sure that four bytes exist at `at`; nothing is
// checked here.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

// The first pixel of a pass and its steps: column c of row r lands at (x0 + c * dx, y0 + r * dy).
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};

// The order matters, because the scanlines of the passes follow one another in the data in this
// order. In a full 8 x 8 block the passes hold 1, 1, 2, 4, 8, 16 and 32 pixels, 64 together.
constexpr std::array<Pass, 7> adam7{{{0, 0, 8, 8},
                                     {4, 0, 8, 8},
                                     {0, 4, 4, 8},
                                     {2, 0, 4, 4},
                                     {0, 2, 2, 4},
                                     {1, 0, 2, 2},
                                     {0, 1, 1, 2}}};

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t type = 0;
    bool interlaced = false;
};

// Later code leans on this check: depths below 8 divide a byte evenly, so `sample` never has to
// read across a byte border, and `convert_row` can treat its default case as type 6.
bool valid_header(const Header& h)
{
    if (h.width == 0 || h.height == 0)
        return false;
    switch (h.type) {
    case 0:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
    case 3:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    case 2:
    case 4:
    case 6:
        return h.depth == 8 || h.depth == 16;
    default:
        return false;
    }
}

std::uint32_t channels(std::uint32_t type)
{
    switch (type) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

struct PassSize {
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    std::uint64_t row_bytes = 0;
};

// Rounds up, so a partly covered step still counts: with x0 = 4 and dx = 8, a width of 5 gives (5
// - 4 + 7) / 8 = 1 column. A pass that starts outside the image stays all zero and has no
// scanlines in the data. Rows are padded to whole bytes: three 2-bit samples take one byte.
PassSize pass_size(const Header& h, const Pass& pass)
{
    PassSize s;
    if (pass.x0 >= h.width || pass.y0 >= h.height)
        return s;
    s.columns = (std::uint64_t(h.width) - pass.x0 + pass.dx - 1) / pass.dx;
    s.rows = (std::uint64_t(h.height) - pass.y0 + pass.dy - 1) / pass.dy;
    s.row_bytes = (channels(h.type) * h.depth * s.columns + 7) / 8;
    return s;
}

/// Inflates a zlib stream, stopping once `cap` bytes came out. Fails when the stream is broken
/// before that; a stream that ends early gives what it had.
bool inflate_capped(const std::vector<std::uint8_t>& input, std::uint64_t cap,
                    std::vector<std::uint8_t>& out)
{
    out.assign(std::size_t(cap), 0);
    z_stream z{};
    // The zeroed stream selects zlib's default allocators and says that no input is present yet.
    if (inflateInit(&z) != Z_OK)
        return false;
    // inflate advances next_in by itself, so it is set only once; next_out is set afresh each
    // round from `produced`.
    z.next_in = const_cast<Bytef*>(input.data());
    std::uint64_t in_left = input.size();
    std::uint64_t produced = 0;
    bool ok = true;
    while (produced < cap) {
        // zlib's counters are 32-bit, so both sides are handed over in pieces of at most 1 GiB.
        std::uint64_t in_chunk = std::min<std::uint64_t>(in_left, 1u << 30);
        std::uint64_t out_chunk = std::min<std::uint64_t>(cap - produced, 1u << 30);
        z.avail_in = uInt(in_chunk);
        z.next_out = out.data() + produced;
        z.avail_out = uInt(out_chunk);
        int status = inflate(&z, Z_NO_FLUSH);
        std::uint64_t used = in_chunk - z.avail_in;
        in_left -= used;
        produced += out_chunk - z.avail_out;
        // An end before the cap is not an error here. The output is cut to what was produced, and
        // png_decode compares that length with what each pass needs.
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK) {
            ok = status == Z_BUF_ERROR && produced >= cap;
            break;
        }
        if (used == 0 && out_chunk == z.avail_out && in_left == 0)
            break;
    }
    inflateEnd(&z);
    out.resize(std::size_t(produced));
    return ok;
}

// Picks whichever of left, above and upper left lies closest to a + b - c. Ties go to a, then b;
// decoding depends on that order. With a = 5, b = 9, c = 6 the estimate is 8, the distances are 3,
// 1 and 2, and b wins.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    int p = int(a) + int(b) - int(c);
    int pa = std::abs(p - int(a));
    int pb = std::abs(p - int(b));
    int pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// Restores a row in place. `prior` must be the previous row already restored, or zeros for the
// first row of a pass, and `bpp` is the distance in bytes to the left neighbour. Sums wrap modulo
// 256 through the casts. An unknown filter number gives false.
bool unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
              std::size_t bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        // The first pixel has no left neighbour and stays as it is. The loop must run upwards,
        // since each byte adds one that is already restored.
        for (std::size_t i = bpp; i < n; ++i)
            row[i] = std::uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            // The sum is formed in a wider type: left 200 and above 100 must average to 150, and a
            // sum wrapped to 44 would give 22.
            unsigned left = i >= bpp ? row[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + ((left + prior[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
            std::uint8_t upper_left = i >= bpp ? prior[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + paeth(left, prior[i], upper_left));
        }
        return true;
    default:
        return false;
    }
}

// Views into the caller's bytes, not copies. What trns holds depends on the colour type: one
// 16-bit grey value, three 16-bit colour values, or one alpha byte per palette index.
struct Palette {
    std::span<const std::uint8_t> plte;
    std::span<const std::uint8_t> trns;
};

/// The raw sample `index` of a row (depth bits each).
std::uint32_t sample(const std::uint8_t* row, std::uint64_t index, std::uint32_t depth)
{
    if (depth == 8)
        return row[index];
    if (depth == 16)
        return std::uint32_t(row[index * 2]) << 8 | row[index * 2 + 1];
    // Small samples are packed from the high bits down. For depth 2, index 1 and byte 0b11010000,
    // the bit is 2, the shift is 8 - 2 - 2 = 4, and the result is 1.
    std::uint64_t bit = index * depth;
    std::uint32_t byte = row[bit / 8];
    std::uint32_t shift = 8 - depth - std::uint32_t(bit % 8);
    return (byte >> shift) & ((1u << depth) - 1);
}

std::uint8_t to_byte(std::uint32_t v, std::uint32_t depth)
{
    if (depth == 16)
        return std::uint8_t(v >> 8);
    if (depth == 8)
        return std::uint8_t(v);
    // Stretches the range to 0..255. The divisors 1, 3 and 15 all divide 255, so the result is
    // exact: 1 of 3 gives 85, 7 of 15 gives 119.
    return std::uint8_t(v * 255 / ((1u << depth) - 1));
}

// Writes one restored row of a pass to its pixels in the full image. It fails only for a palette
// index without an entry.
bool convert_row(const Header& h, const Palette& pal, const std::uint8_t* row,
                 std::uint64_t columns, const Pass& pass, std::uint64_t y, std::uint8_t* out)
{
    std::uint32_t n = channels(h.type);
    for (std::uint64_t c = 0; c < columns; ++c) {
        std::uint64_t x = pass.x0 + c * pass.dx;
        std::uint8_t* px = out + (y * h.width + x) * 4;
        std::uint32_t s[4] = {};
        for (std::uint32_t k = 0; k < n; ++k)
            s[k] = sample(row, c * n + k, h.depth);
        switch (h.type) {
        case 0: {
            std::uint8_t v = to_byte(s[0], h.depth);
            px[0] = px[1] = px[2] = v;
            // The key is compared with the raw sample, before reduction to a byte, so 16-bit
            // values that differ only in the low byte stay distinct. A chunk of another length is
            // ignored.
            bool clear =
                pal.trns.size() == 2 && s[0] == (std::uint32_t(pal.trns[0]) << 8 | pal.trns[1]);
            px[3] = clear ? 0 : 255;
            break;
        }
        case 2: {
            for (int k = 0; k < 3; ++k)
                px[k] = to_byte(s[k], h.depth);
            // Starts true only with a complete key and stays true while every channel matches.
            bool clear = pal.trns.size() == 6;
            for (std::size_t k = 0; clear && k < 3; ++k)
                clear = s[k] == (std::uint32_t(pal.trns[2 * k]) << 8 | pal.trns[2 * k + 1]);
            px[3] = clear ? 0 : 255;
            break;
        }
        case 3: {
            std::uint64_t i = s[0];
            // Index i needs 3 * i + 3 bytes, so index 2 needs 9. Without a palette chunk the span
            // is empty and every index fails.
            if (pal.plte.size() < 3 * i + 3)
                return false;
            px[0] = pal.plte[3 * i];
            px[1] = pal.plte[3 * i + 1];
            px[2] = pal.plte[3 * i + 2];
            px[3] = pal.trns.size() > i ? pal.trns[i] : 255;
            break;
        }
        case 4: {
            std::uint8_t v = to_byte(s[0], h.depth);
            px[0] = px[1] = px[2] = v;
            px[3] = to_byte(s[1], h.depth);
            break;
        }
        default:
            for (int k = 0; k < 4; ++k)
                px[k] = to_byte(s[k], h.depth);
            break;
        }
    }
    return true;
}

quorv::Failure png_failure(PngError error)
{
    return quorv::Failure::text(std::string(png_error_text(error))).with_kind(error);
}

} // namespace

quorv::Result<DecodedImage> png_decode(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return png_failure(PngError::NotPng);
    // A complete signature followed by less than the 12 bytes of the smallest chunk counts as
    // damaged, not as another format.
    if (bytes.size() < 12)
        return png_failure(PngError::Damaged);

    std::optional<Header> header;
    std::vector<std::uint8_t> idat;
    Palette pal;
    std::size_t at = 8;
    // `at` never passes the end, because the length check below runs before it advances; the
    // subtraction therefore cannot wrap.
    while (bytes.size() - at >= 8) {
        std::uint64_t length = be32(bytes, at);
        std::uint32_t type = be32(bytes, at + 4);
        // The 12 covers the length, type and CRC fields. A chunk that runs past the input ends the
        // walk without an error; whether enough arrived is decided later from the header and the
        // inflated size.
        if (at + 12 + length > bytes.size())
            break;
        auto data = bytes.subspan(at + 8, std::size_t(length));
        if (type == 0x49484452) { // IHDR
            if (length < 13)
                return png_failure(PngError::Damaged);
            Header h{be32(data, 0), be32(data, 4), data[8], data[9], data[12] == 1};
            if (!valid_header(h))
                return png_failure(PngError::Damaged);
            header = h;
        } else if (type == 0x49444154) { // IDAT
            // One compressed stream may be split over several chunks at arbitrary places, so the
            // pieces are joined before inflating.
            idat.insert(idat.end(), data.begin(), data.end());
        } else if (type == 0x504C5445) { // PLTE
            pal.plte = data;
        } else if (type == 0x74524E53) { // tRNS
            pal.trns = data;
        } else if (type == 0x49454E44) { // IEND
            break;
        }
        at += std::size_t(12 + length);
        if (bytes.size() - at < 4)
            break;
    }
    if (!header)
        return png_failure(PngError::Damaged);
    const Header& h = *header;
    // Has to come before the allocations below, which take their sizes from the header.
    if (std::uint64_t(h.width) * h.height > pixel_limit)
        return png_failure(PngError::TooLarge);

    // A plain image is handled as a single pass with step 1, so the code below needs no second
    // path.
    static constexpr Pass whole{0, 0, 1, 1};
    std::span<const Pass> passes =
        h.interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(&whole, 1);
    std::uint64_t expected = 0;
    for (const Pass& pass : passes) {
        PassSize s = pass_size(h, pass);
        // Each scanline has a filter byte in front: a 2 x 2 image of 8-bit RGBA needs 2 * (8 + 1)
        // = 18 bytes.
        if (s.columns != 0 && s.rows != 0)
            expected += s.rows * (s.row_bytes + 1);
    }
    std::vector<std::uint8_t> raw;
    if (!inflate_capped(idat, expected, raw))
        return png_failure(PngError::Damaged);

    DecodedImage image;
    image.width = h.width;
    image.height = h.height;
    image.pixels.assign(std::size_t(h.width) * h.height * 4, 0);
    std::size_t bpp = std::max<std::size_t>(1, (channels(h.type) * h.depth + 7) / 8);
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> prior;
    for (const Pass& pass : passes) {
        PassSize s = pass_size(h, pass);
        if (s.columns == 0 || s.rows == 0)
            continue;
        // Checks the whole pass at once, which lets the row loop index `raw` without further
        // tests. `offset` moves only over bytes checked here, so it stays within the data.
        if (raw.size() - offset < s.rows * (s.row_bytes + 1))
            return png_failure(PngError::Damaged);
        // Filters do not reach back into the previous pass, and its rows may have another length.
        prior.assign(std::size_t(s.row_bytes), 0);
        for (std::uint64_t r = 0; r < s.rows; ++r) {
            std::uint8_t filter = raw[std::size_t(offset)];
            std::uint8_t* row = raw.data() + offset + 1;
            if (!unfilter(filter, row, prior.data(), std::size_t(s.row_bytes), bpp))
                return png_failure(PngError::Damaged);
            std::uint64_t y = pass.y0 + r * pass.dy;
            // Shortcuts for layouts that already hold whole bytes in output order. Truecolour with
            // a key colour is left to `convert_row`, which compares each pixel with it.
            if (!h.interlaced && h.depth == 8 && h.type == 6) {
                std::memcpy(image.pixels.data() + y * h.width * 4, row, std::size_t(s.row_bytes));
            } else if (!h.interlaced && h.depth == 8 && h.type == 2 && pal.trns.empty()) {
                std::uint8_t* out = image.pixels.data() + y * h.width * 4;
                for (std::uint64_t x = 0; x < h.width; ++x) {
                    out[x * 4] = row[x * 3];
                    out[x * 4 + 1] = row[x * 3 + 1];
                    out[x * 4 + 2] = row[x * 3 + 2];
                    out[x * 4 + 3] = 255;
                }
            } else if (!convert_row(h, pal, row, s.columns, pass, y, image.pixels.data())) {
                return png_failure(PngError::Damaged);
            }
            // Keeps the restored bytes, not the filtered ones, for the next row's filter.
            std::memcpy(prior.data(), row, std::size_t(s.row_bytes));
            offset += s.row_bytes + 1;
        }
    }
    return image;
}

// When shrinking, each weight is the overlap of a source pixel with the destination pixel's span,
// divided by the span. For n = 8 and m = 3 the span is 2.667: the first run takes pixels 0 to 2
// with weights 0.375, 0.375 and 0.25. `m` must not be zero.
ScaleWeights scale_weights(std::uint32_t offset, std::uint32_t n, std::uint32_t m)
{
    ScaleWeights w;
    w.first.reserve(m);
    w.runs.reserve(std::size_t(m) + 1);
    double c = double(n) / double(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        w.runs.push_back(std::uint32_t(w.weights.size()));
        if (c <= 1) {
            w.first.push_back(offset + std::uint32_t(std::uint64_t(n) * i / m));
            w.weights.push_back(1.0f);
            continue;
        }
        double from = i * c;
        double to = (i + 1) * c;
        auto lo = std::uint32_t(std::floor(from));
        // Rounding can lift the last `to` slightly above n; the limit keeps the run from taking a
        // pixel beyond the rectangle.
        auto hi = std::min<std::uint32_t>(std::uint32_t(std::ceil(to)), n);
        w.first.push_back(offset + lo);
        for (std::uint32_t l = lo; l < hi; ++l)
            w.weights.push_back(
                float((std::min(to, double(l) + 1) - std::max(from, double(l))) / c));
    }
    w.runs.push_back(std::uint32_t(w.weights.size()));
    return w;
}

// For each destination row, every contributing source row is premultiplied, reduced horizontally
// and added to the accumulator with its vertical weight. Dividing by the averaged alpha at the end
// returns to straight colour.
std::vector<std::uint8_t> image_scale_area(std::span<const std::uint32_t> source,
                                           std::uint32_t source_width, std::uint32_t x,
                                           std::uint32_t y, std::uint32_t w, std::uint32_t h,
                                           std::uint32_t dw, std::uint32_t dh)
{
    ScaleWeights horizontal = scale_weights(x, w, dw);
    ScaleWeights vertical = scale_weights(y, h, dh);
    std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4, 0);
    std::vector<float> accumulator(std::size_t(dw) * 4);
    std::vector<float> premultiplied(std::size_t(w) * 4);
    auto round_byte = [](float v) {
        return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
    };
    for (std::uint32_t row = 0; row < dh; ++row) {
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        std::uint32_t begin = vertical.runs[row];
        std::uint32_t end = vertical.runs[std::size_t(row) + 1];
        for (std::uint32_t k = begin; k < end; ++k) {
            std::uint32_t sy = vertical.first[row] + (k - begin);
            float vw = vertical.weights[k];
            const std::uint32_t* line = source.data() + std::size_t(sy) * source_width + x;
            for (std::uint32_t i = 0; i < w; ++i) {
                std::uint32_t p = line[i];
                float a = float(p >> 24);
                premultiplied[i * 4] = float(p & 0xFF) * a;
                premultiplied[i * 4 + 1] = float((p >> 8) & 0xFF) * a;
                premultiplied[i * 4 + 2] = float((p >> 16) & 0xFF) * a;
                premultiplied[i * 4 + 3] = a;
            }
            for (std::uint32_t col = 0; col < dw; ++col) {
                float sum[4] = {};
                std::uint32_t hb = horizontal.runs[col];
                std::uint32_t he = horizontal.runs[std::size_t(col) + 1];
                for (std::uint32_t j = hb; j < he; ++j) {
                    // `first` includes the rectangle's x, while `premultiplied` starts at the
                    // rectangle's left edge.
                    std::uint32_t sx = horizontal.first[col] + (j - hb) - x;
                    float hw = horizontal.weights[j];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += premultiplied[std::size_t(sx) * 4 + c] * hw;
                }
                for (int c = 0; c < 4; ++c)
                    accumulator[std::size_t(col) * 4 + c] += sum[c] * vw;
            }
        }
        for (std::uint32_t col = 0; col < dw; ++col) {
            const float* acc = &accumulator[std::size_t(col) * 4];
            std::uint8_t* px = &out[(std::size_t(row) * dw + col) * 4];
            float a = acc[3];
            // Fully transparent results would divide by zero and become black instead.
            for (int c = 0; c < 3; ++c)
                px[c] = a > 0 ? round_byte(acc[c] / a) : 0;
            px[3] = round_byte(a);
        }
    }
    return out;
}

} // namespace vorn::render
