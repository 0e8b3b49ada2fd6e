#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorv::app {

/// The icons of the table: every `IconId` below this number names one.
inline constexpr std::uint16_t icon_count = 158;

/// An icon's run of sub-path records.
struct IconRun {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

/// One sub-path: its commands and where its coordinates begin, how it is filled (0 none,
/// 1 tinted: the colour's alpha times 0.14, 2 solid) and whether it is stroked.
struct IconSubPath {
    std::uint16_t command_start = 0;
    std::uint16_t command_count = 0;
    std::uint16_t coordinate_start = 0;
    std::uint8_t fill = 0;
    std::uint8_t stroke = 0;
};

/// Path commands of the icon table and the coordinates each consumes.
enum class IconCommand : std::uint8_t {
    /// x, y.
    Move = 0,
    /// x, y.
    Line = 1,
    /// Control point, end point.
    Quad = 2,
    /// Two control points, end point.
    Cubic = 3,
    /// Closes the figure; any other value closes too.
    Close = 4,
};

/// The static icon table: coordinates are x, y pairs on a 24-unit grid centred on (12, 12),
/// y downward.
struct IconTable {
    std::span<const IconRun> icons;
    std::span<const IconSubPath> sub_paths;
    std::span<const std::uint8_t> commands;
    std::span<const float> coordinates;
};

IconTable icon_table();

} // namespace quorv::app
