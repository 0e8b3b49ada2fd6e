/*
 * Checks the PNG decoder and the scaler against small images built in memory. make_png wraps
 * hand-written scanlines, filter bytes included, into a complete file, so a test controls exactly
 * what the decoder unpacks. error_of and decoded run the decoder and expect failure or success,
 * leaving the tests to compare error kinds or pixels.
 */
#include "vorn-render/text/png.h"

#include <cstring>
#include <zlib.h>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(v >> s));
}

// `type` must have at least four characters; exactly four are copied, without the terminator.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data,
           bool good_crc = true)
{
    put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, good_crc ? 0x12345678u : 0); // CRCs are not checked
}

/// A PNG of raw (already filtered) scanlines.
std::vector<std::uint8_t>
make_png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
         const std::vector<std::uint8_t>& raw,
         std::vector<std::pair<const char*, std::vector<std::uint8_t>>> extra = {},
         std::uint8_t interlace = 0)
{
    std::vector<std::uint8_t> out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    put32(header, w);
    put32(header, h);
    // The two zeros are the compression and filter method bytes, which come before the interlace
    // byte.
    header.insert(header.end(), {depth, type, 0, 0, interlace});
    chunk(out, "IHDR", header);
    // Extra chunks go ahead of the image data, where a palette and its transparency belong.
    for (auto& [name, data] : extra)
        chunk(out, name, data);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> z(size);
    // compress replaces `size` with the length it really wrote, hence the resize after it.
    compress(z.data(), &size, raw.data(), uLong(raw.size()));
    z.resize(size);
    chunk(out, "IDAT", z, false);
    chunk(out, "IEND", {});
    return out;
}

// An unexpected success is already recorded by the EXPECT, so the NotPng returned then cannot make
// a test pass by accident.
PngError error_of(const std::vector<std::uint8_t>& bytes)
{
    quorv::Result<DecodedImage> result = png_decode(bytes);
    EXPECT_FALSE(result.ok());
    return result.ok() ? PngError::NotPng
                       : result.failure().kind<PngError>().value_or(PngError::NotPng);
}

// On failure the message is reported and an empty image returned.
DecodedImage decoded(const std::vector<std::uint8_t>& bytes)
{
    quorv::Result<DecodedImage> result = png_decode(bytes);
    EXPECT_TRUE(result.ok()) << result.failure().text();
    return result.ok() ? std::move(result).value() : DecodedImage{};
}

TEST(PngDecode, Errors)
{
    std::vector<std::uint8_t> signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(error_of({signature.begin(), signature.begin() + 7}), PngError::NotPng);
    auto short_input = signature;
    short_input.insert(short_input.end(), {0, 0, 0});
    // Eleven bytes: the signature is whole, but no chunk fits.
    EXPECT_EQ(error_of(short_input), PngError::Damaged);
    EXPECT_EQ(png_error_text(PngError::Damaged), "the image data is damaged");
    // The scanlines are empty, so TooLarge rather than Damaged shows that the size is judged
    // before the data.
    EXPECT_EQ(error_of(make_png(1025, 1024, 8, 0, {})), PngError::TooLarge);
    EXPECT_EQ(png_error_text(PngError::TooLarge), "the image is too large");
    EXPECT_EQ(error_of(make_png(1, 1, 8, 0, {5, 0})), PngError::Damaged);    // filter 5
    // A 2 x 2 grey image needs 2 * (2 + 1) = 6 bytes, and three are given.
    EXPECT_EQ(error_of(make_png(2, 2, 8, 0, {0, 1, 2})), PngError::Damaged); // too little data
    EXPECT_EQ(error_of(make_png(1, 1, 3, 0, {0, 0})), PngError::Damaged);    // depth 3
    EXPECT_EQ(error_of(make_png(1, 1, 8, 3, {0, 2}, {{"PLTE", {1, 2, 3, 4, 5, 6}}})),
              PngError::Damaged); // index outside the palette
    // A stream claiming far more image than it holds fails without allocating it all.
    EXPECT_EQ(error_of(make_png(1024, 1024, 8, 6, {0, 0, 0})), PngError::Damaged);
}

TEST(PngDecode, SampleFormats)
{
    // 2-bit grey 3 -> 255, 1 -> 85.
    auto grey = decoded(make_png(2, 1, 2, 0, {0, 0b11010000}));
    // Stops the test here on a wrong size, since the lines below index the pixels.
    ASSERT_EQ(grey.pixels.size(), 8u);
    EXPECT_EQ(grey.pixels[0], 255);
    EXPECT_EQ(grey.pixels[4], 85);
    // Palette with a short tRNS: indices past it are opaque.
    auto pal = decoded(
        make_png(2, 1, 8, 3, {0, 0, 1}, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {7}}}));
    EXPECT_EQ(pal.pixels, (std::vector<std::uint8_t>{10, 20, 30, 7, 40, 50, 60, 255}));
    // Truecolour with the tRNS key colour, and 16-bit samples taking their high byte.
    auto key = decoded(make_png(2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}));
    // The first pixel equals the key 1, 2, 3 and becomes transparent; the second does not match.
    EXPECT_EQ(key.pixels[3], 0);
    EXPECT_EQ(key.pixels[7], 255);
    auto deep = decoded(make_png(1, 1, 16, 4, {0, 0xAB, 0xCD, 0x80, 0x00}));
    EXPECT_EQ(deep.pixels, (std::vector<std::uint8_t>{0xAB, 0xAB, 0xAB, 0x80}));
    // Filters: sub, up, average and Paeth on RGBA rows.
    std::vector<std::uint8_t> raw{1, 10, 20, 30, 255, 5, 5, 5, 0,  // sub
                                  2, 1,  1,  1,  0,   1, 1, 1, 0,  // up
                                  3, 2,  2,  2,  0,   4, 4, 4, 0,  // average
                                  4, 1,  1,  1,  0,   1, 1, 1, 0}; // Paeth
    auto filtered = decoded(make_png(2, 4, 8, 6, raw));
    EXPECT_EQ(std::vector<std::uint8_t>(filtered.pixels.begin(), filtered.pixels.begin() + 8),
              (std::vector<std::uint8_t>{10, 20, 30, 255, 15, 25, 35, 255}));
    // Up adds the pixel above: 10 + 1 = 11, and 15 + 1 = 16 for the second pixel.
    EXPECT_EQ(filtered.pixels[8], 11);
    EXPECT_EQ(filtered.pixels[12], 16);
    // The first pixel has no left neighbour, so the average is half of the 11 above, rounded down
    // to 5, plus the stored 2.
    EXPECT_EQ(filtered.pixels[16], 11 / 2 + 2);
    // An interlaced 1 x 1 image has only the first pass.
    auto tiny = decoded(make_png(1, 1, 8, 0, {0, 77}, {}, 1));
    // The other six passes start at x or y of at least 1 and so have no rows here.
    EXPECT_EQ(tiny.pixels, (std::vector<std::uint8_t>{77, 77, 77, 255}));
    // Exactly 1,048,576 pixels, the largest count accepted; each row is one filter byte and 1024
    // samples.
    auto big = decoded(make_png(1024, 1024, 8, 0, std::vector<std::uint8_t>(1024 * 1025, 0)));
    EXPECT_EQ(big.width, 1024u);
}

TEST(PngDecode, AreaScaling)
{
    // Halving opaque red and transparent black keeps pure red at half alpha.
    std::vector<std::uint32_t> quad{0xFF0000FFu, 0, 0, 0xFF0000FFu};
    // Two of four pixels are opaque, so alpha averages 127.5 and rounds to 128. Red stays 255
    // because the transparent pixels carry no colour weight.
    EXPECT_EQ(image_scale_area(quad, 2, 0, 0, 2, 2, 1, 1),
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
    ScaleWeights up = scale_weights(0, 2, 5);
    // Enlarging takes floor(2 * i / 5) for i from 0 to 4.
    EXPECT_EQ(up.first, (std::vector<std::uint32_t>{0, 0, 0, 1, 1}));
    ScaleWeights down = scale_weights(3, 8, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        float sum = 0;
        for (std::uint32_t k = down.runs[i]; k < down.runs[i + 1]; ++k)
            sum += down.weights[k];
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    // The offset of 3 is part of the reported source position.
    EXPECT_EQ(down.first[0], 3u);
}

} // namespace
} // namespace vorn::render
