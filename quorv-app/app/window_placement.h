#pragma once

#include "quorv-config/json.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quorv::app {

enum class PlacementKind : std::uint8_t {
    SizeOnly = 0,
    SizeAndPosition = 1,
    /// Nothing remembered: the window gets the default size.
    None = 2,
};

/// Where a window was and how large it was, as remembered across runs. The position is in
/// physical pixels of the whole desktop, the size in logical pixels.
struct WindowPlacement {
    PlacementKind kind = PlacementKind::None;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    /// The scale factor of the monitor when the placement was taken.
    double scale = 1;
    bool maximized = false;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

/// A monitor as the window system reports it: physical pixels and its scale factor.
struct MonitorArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

/// What a new window asks the window system for.
struct PlacementChoice {
    /// Logical size.
    double width = 0;
    double height = 0;
    /// None: the window system places the window.
    std::optional<PhysicalPosition> position;

    friend bool operator==(const PlacementChoice&, const PlacementChoice&) = default;
};

inline constexpr double default_window_width = 1280;
inline constexpr double default_window_height = 820;
inline constexpr double min_window_width = 640;
inline constexpr double min_window_height = 420;

/// Fits a remembered placement to the monitors (their work areas): a position is kept only while
/// its window would still show a grip of 128 logical pixels on some monitor, and is then moved so
/// that the whole window lies on that monitor; the size never exceeds the monitor it lands on
/// nor falls below the minimum.
PlacementChoice placement_resolve(const WindowPlacement& placement,
                                  std::span<const MonitorArea> monitors);

/// A placement at an asked-for position: the remembered size (the default size when none is
/// remembered), never maximized.
WindowPlacement placement_at(const WindowPlacement& remembered, double x, double y, double scale);

/// Where a window opened from another one at (x, y) goes: 28 logical pixels right and down.
std::pair<double, double> cascade_position(double x, double y, double scale);

/// The state file's form of a placement: width, height, scale and maximized always, x and y
/// only with a position. A placement of kind `None` has no form.
std::optional<config::JsonValue> placement_to_json(const WindowPlacement& placement);

/// Reads the state file's form: width, height and scale must be numbers above 0; x and y give
/// the position only when both are numbers. Nothing for anything else.
std::optional<WindowPlacement> placement_from_json(const config::JsonValue& value);

} // namespace quorv::app
