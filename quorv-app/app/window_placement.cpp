/*
 * Converts between remembered window placements, the monitors present now and the JSON form kept
 * in the state file. Resolving first looks for a monitor that can host the remembered position,
 * then fits the size to the chosen monitor, and at last clamps the position using the fitted size;
 * that order matters because the clamp needs the final extent. Positions and monitor areas are
 * physical pixels while window sizes are logical, so each comparison between them goes through a
 * scale factor. Monitor values that are not numbers are treated as unknown limits where a fallback
 * exists.
 */
#include "quorv-app/app/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quorv::app {

namespace {

constexpr double k_grip = 128;
constexpr double k_cascade_step = 28;

/// `a` unless it is not a number, then `fallback`.
double or_own(double a, double fallback)
{
    return std::isnan(a) ? fallback : a;
}

/// The first monitor at exactly (0, 0), else the first one.
const MonitorArea* default_monitor(std::span<const MonitorArea> monitors)
{
    for (const MonitorArea& monitor : monitors) {
        if (monitor.x == 0 && monitor.y == 0)
            return &monitor;
    }
    return monitors.empty() ? nullptr : &monitors.front();
}

// Horizontally the overlap counts, vertically just the top edge. With a 1920x1080 monitor at scale
// 1 and a window 1000 wide, x = 1792 overlaps by 1920 - 1792 = 128 and passes, while y may run
// from 0 to 1080 - 128 = 952.
bool hosts(const MonitorArea& monitor, const WindowPlacement& placement)
{
    const double grip = k_grip * placement.scale;
    // The scale stored with the placement, not the monitor's, gives the physical width the window
    // had when it was remembered.
    const double right = placement.x + placement.width * placement.scale;
    // An unknown monitor edge is replaced by the window's own edge, so it does not limit the
    // overlap.
    const double overlap = std::min(right, or_own(monitor.x + monitor.width, right)) -
                           std::max(placement.x, or_own(monitor.x, placement.x));
    return overlap >= grip && monitor.y <= placement.y &&
           placement.y <= monitor.y + monitor.height - grip;
}

// Halves round away from zero: 10.5 gives 11 and -0.5 gives -1.
std::int32_t to_position(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // Both limits are tested before the cast, since converting a double outside the range of the
    // integer type is undefined behaviour.
    if (rounded <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(rounded);
}

/// The larger of the value and the minimum; a value that is not a number gives the minimum.
double at_least(double value, double minimum)
{
    return value > minimum ? value : minimum;
}

} // namespace

PlacementChoice placement_resolve(const WindowPlacement& placement,
                                  std::span<const MonitorArea> monitors)
{
    PlacementChoice choice;
    if (placement.kind == PlacementKind::None) {
        const MonitorArea* monitor = default_monitor(monitors);
        if (monitor == nullptr)
            return {default_window_width, default_window_height, std::nullopt};
        // The minimum is applied last and wins over a small monitor: 1366x768 at scale 2 is
        // 683x384 logical, which becomes 683x420.
        choice.width = std::max(min_window_width,
                                std::min(default_window_width, monitor->width / monitor->scale));
        choice.height = std::max(min_window_height,
                                 std::min(default_window_height, monitor->height / monitor->scale));
        return choice;
    }

    const MonitorArea* monitor = nullptr;
    bool keep_position = false;
    if (placement.kind == PlacementKind::SizeAndPosition) {
        // The first hosting monitor in list order wins, even if a later one shows more of the
        // window.
        for (const MonitorArea& candidate : monitors) {
            if (hosts(candidate, placement)) {
                monitor = &candidate;
                keep_position = true;
                break;
            }
        }
    }
    if (monitor == nullptr)
        monitor = default_monitor(monitors);

    choice.width = placement.width;
    choice.height = placement.height;
    if (monitor != nullptr) {
        // Dividing by the monitor's scale gives its logical size; a quotient that is not a number
        // leaves the remembered size as it is.
        choice.width =
            std::min(placement.width, or_own(monitor->width / monitor->scale, placement.width));
        choice.height =
            std::min(placement.height, or_own(monitor->height / monitor->scale, placement.height));
    }
    choice.width = at_least(choice.width, min_window_width);
    choice.height = at_least(choice.height, min_window_height);
    if (keep_position) {
        // The whole window stays on its monitor: a placement taken at another scale (or on a
        // larger work area) would put the title bar's buttons and the status bar out of reach.
        const double scale = monitor->scale > 0 ? monitor->scale : 1;
        // The far edge is limited first and the start last, so a window larger than the monitor is
        // aligned to its left or top edge and overruns on the other side.
        const auto clamp_axis = [](double at, double start, double length, double extent) {
            if (std::isnan(start) || std::isnan(length))
                return at;
            return std::max(start, std::min(at, start + length - extent));
        };
        // The extent uses the new monitor's scale. A window 1000 wide at x = 1792 on a 1920 wide
        // monitor at scale 1 moves to 1920 - 1000 = 920.
        const double x = clamp_axis(placement.x, monitor->x, monitor->width, choice.width * scale);
        const double y =
            clamp_axis(placement.y, monitor->y, monitor->height, choice.height * scale);
        choice.position = PhysicalPosition{to_position(x), to_position(y)};
    }
    return choice;
}

WindowPlacement placement_at(const WindowPlacement& remembered, double x, double y, double scale)
{
    // Kind `None` carries no usable size, so the defaults are filled in; otherwise the remembered
    // width and height stay.
    WindowPlacement placement = remembered;
    if (remembered.kind == PlacementKind::None) {
        placement.width = default_window_width;
        placement.height = default_window_height;
    }
    placement.kind = PlacementKind::SizeAndPosition;
    placement.x = x;
    placement.y = y;
    placement.scale = scale;
    placement.maximized = false;
    return placement;
}

std::pair<double, double> cascade_position(double x, double y, double scale)
{
    // The step is logical and the position physical, hence the factor: at scale 2, 100 becomes 100
    // + 56 = 156.
    return {x + k_cascade_step * scale, y + k_cascade_step * scale};
}

std::optional<config::JsonValue> placement_to_json(const WindowPlacement& placement)
{
    if (placement.kind == PlacementKind::None)
        return std::nullopt;
    std::vector<std::pair<std::string, config::JsonValue>> entries{
        {"width", placement.width},
        {"height", placement.height},
        {"scale", placement.scale},
        {"maximized", placement.maximized},
    };
    if (placement.kind == PlacementKind::SizeAndPosition) {
        entries.emplace_back("x", placement.x);
        entries.emplace_back("y", placement.y);
    }
    return config::json_object_from_entries(std::move(entries));
}

std::optional<WindowPlacement> placement_from_json(const config::JsonValue& value)
{
    // Written as a negated comparison so that a number that is not a number is refused together
    // with zero and negatives.
    auto positive = [&](std::string_view key) -> std::optional<double> {
        const config::JsonValue* member = config::json_object_get(value, key);
        const double* number = member == nullptr ? nullptr : member->find_number();
        if (number == nullptr || !(*number > 0))
            return std::nullopt;
        return *number;
    };
    const std::optional<double> width = positive("width");
    const std::optional<double> height = positive("height");
    const std::optional<double> scale = positive("scale");
    if (!width || !height || !scale)
        return std::nullopt;
    WindowPlacement placement;
    placement.kind = PlacementKind::SizeOnly;
    placement.width = *width;
    placement.height = *height;
    placement.scale = *scale;
    // A missing or non-boolean flag leaves the default of false and does not reject the placement.
    if (const config::JsonValue* maximized = config::json_object_get(value, "maximized")) {
        if (const bool* flag = maximized->find_bool())
            placement.maximized = *flag;
    }
    // One coordinate alone is ignored and the result stays size-only, with x and y at 0.
    const config::JsonValue* x = config::json_object_get(value, "x");
    const config::JsonValue* y = config::json_object_get(value, "y");
    if (x != nullptr && y != nullptr && x->find_number() != nullptr &&
        y->find_number() != nullptr) {
        placement.kind = PlacementKind::SizeAndPosition;
        placement.x = *x->find_number();
        placement.y = *y->find_number();
    }
    return placement;
}

} // namespace quorv::app
