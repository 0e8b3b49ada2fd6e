#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorn::render {

/// A decoded image: width x height pixels of straight-alpha red, green, blue, alpha bytes,
/// rows top first.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

/// Why a PNG did not decode: the kind its failure carries.
enum class PngError : std::uint8_t {
    NotPng,
    TooLarge,
    Damaged,
};

/// The decoder's message for an error: "not a PNG image", "the image is too large", "the
/// image data is damaged".
std::string_view png_error_text(PngError error);

/// Decodes a PNG of at most 1,048,576 pixels (the colour glyph images of fonts). Every read is
/// bounded; inflating stops at the size the image needs. A failure carries its `PngError` and
/// the decoder's message as literal text.
quorv::Result<DecodedImage> png_decode(std::span<const std::uint8_t> bytes);

/// For each destination pixel along one axis: the first source pixel and the weights of the
/// consecutive source pixels it takes (summing to 1).
struct ScaleWeights {
    std::vector<std::uint32_t> first;
    /// Start of each destination pixel's run in `weights`, plus one final end.
    std::vector<std::uint32_t> runs;
    std::vector<float> weights;
};

ScaleWeights scale_weights(std::uint32_t offset, std::uint32_t source_length,
                           std::uint32_t destination_length);

/// Scales the rectangle (x, y, w, h) of an RGBA image (32-bit words, red in the low byte,
/// `source_width` words per row) to destination width x height: area averaging of
/// premultiplied pixels when shrinking, nearest pixel when enlarging. The source must hold the
/// rectangle and both destination sizes must be at least 1. Returns RGBA bytes.
std::vector<std::uint8_t> image_scale_area(std::span<const std::uint32_t> source,
                                           std::uint32_t source_width, std::uint32_t x,
                                           std::uint32_t y, std::uint32_t w, std::uint32_t h,
                                           std::uint32_t destination_width,
                                           std::uint32_t destination_height);

} // namespace vorn::render
