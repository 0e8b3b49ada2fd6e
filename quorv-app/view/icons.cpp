#include "quorv-app/view/icons.h"

#include "vorn-render/draw/stroke.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorv::app {

namespace {

using vorn::render::PathSegment;

/// Icons are drawn on a unit box centred on the origin (-0.5 .. 0.5 each way).
struct IconBuilder {
    std::vector<PathSegment> segments;

    void line(float x0, float y0, float x1, float y1)
    {
        segments.push_back({PathSegment::Kind::Line, x0, y0, x1, y1, 0});
    }
    void polyline(std::initializer_list<std::array<float, 2>> points)
    {
        const std::array<float, 2>* previous = nullptr;
        for (const std::array<float, 2>& point : points) {
            if (previous != nullptr)
                line((*previous)[0], (*previous)[1], point[0], point[1]);
            previous = &point;
        }
    }
    void circle(float x, float y, float r)
    {
        segments.push_back({PathSegment::Kind::Circle, x, y, r, 0, 0});
    }
    void arc(float x, float y, float r, float from, float to)
    {
        segments.push_back({PathSegment::Kind::Arc, x, y, r, from, to});
    }
    /// A rectangle outline with rounded corners of radius r.
    void rounded_box(float x0, float y0, float x1, float y1, float r)
    {
        constexpr float pi = std::numbers::pi_v<float>;
        line(x0 + r, y0, x1 - r, y0);
        line(x1, y0 + r, x1, y1 - r);
        line(x1 - r, y1, x0 + r, y1);
        line(x0, y1 - r, x0, y0 + r);
        arc(x1 - r, y0 + r, r, -pi / 2, 0);
        arc(x1 - r, y1 - r, r, 0, pi / 2);
        arc(x0 + r, y1 - r, r, pi / 2, pi);
        arc(x0 + r, y0 + r, r, pi, 3 * pi / 2);
    }
};

bool build_icon(std::uint16_t number, IconBuilder& b)
{
    switch (number) {
    case icon::file:
        b.polyline({{-0.3F, -0.45F},
                    {0.1F, -0.45F},
                    {0.32F, -0.23F},
                    {0.32F, 0.45F},
                    {-0.3F, 0.45F},
                    {-0.3F, -0.45F}});
        b.polyline({{0.1F, -0.45F}, {0.1F, -0.23F}, {0.32F, -0.23F}});
        return true;
    case icon::close:
        b.line(-0.35F, -0.35F, 0.35F, 0.35F);
        b.line(0.35F, -0.35F, -0.35F, 0.35F);
        return true;
    case icon::panel_hide:
        b.polyline({{-0.38F, -0.16F}, {0.0F, 0.2F}, {0.38F, -0.16F}});
        return true;
    case icon::panel_maximise:
        b.polyline({{-0.45F, -0.1F}, {-0.45F, -0.45F}, {-0.1F, -0.45F}});
        b.polyline({{0.1F, 0.45F}, {0.45F, 0.45F}, {0.45F, 0.1F}});
        b.line(-0.45F, -0.45F, -0.1F, -0.1F);
        b.line(0.45F, 0.45F, 0.1F, 0.1F);
        return true;
    case icon::panel_restore:
        b.polyline({{-0.45F, -0.1F}, {-0.1F, -0.1F}, {-0.1F, -0.45F}});
        b.polyline({{0.1F, 0.45F}, {0.1F, 0.1F}, {0.45F, 0.1F}});
        b.line(-0.45F, -0.45F, -0.1F, -0.1F);
        b.line(0.45F, 0.45F, 0.1F, 0.1F);
        return true;
    case icon::panel_to_editor:
        b.rounded_box(-0.45F, -0.45F, 0.45F, 0.45F, 0.12F);
        b.line(-0.45F, 0.05F, 0.45F, 0.05F);
        b.polyline({{-0.15F, -0.12F}, {0.0F, -0.27F}, {0.15F, -0.12F}});
        return true;
    case icon::window_minimise:
        b.line(-0.4F, 0.0F, 0.4F, 0.0F);
        return true;
    case icon::window_maximise:
        b.rounded_box(-0.4F, -0.4F, 0.4F, 0.4F, 0.08F);
        return true;
    case icon::window_restore:
        b.rounded_box(-0.4F, -0.2F, 0.2F, 0.4F, 0.08F);
        b.polyline({{-0.2F, -0.2F}, {-0.2F, -0.4F}, {0.4F, -0.4F}, {0.4F, 0.2F}, {0.2F, 0.2F}});
        return true;
    case icon::regex:
        b.line(0.2F, -0.45F, 0.2F, 0.05F);
        b.line(-0.02F, -0.33F, 0.42F, -0.07F);
        b.line(-0.02F, -0.07F, 0.42F, -0.33F);
        b.circle(-0.28F, 0.3F, 0.06F);
        return true;
    case icon::magnifier:
        b.circle(-0.08F, -0.08F, 0.3F);
        b.line(0.14F, 0.14F, 0.45F, 0.45F);
        return true;
    case icon::sidebar_toggle:
    case icon::sidebar_toggle + 1:
        b.rounded_box(-0.45F, -0.38F, 0.45F, 0.38F, 0.12F);
        b.line(-0.12F, -0.38F, -0.12F, 0.38F);
        if (number == icon::sidebar_toggle + 1) {
            b.line(-0.33F, -0.18F, -0.24F, -0.18F);
            b.line(-0.33F, -0.02F, -0.24F, -0.02F);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

bool icon_known(std::uint16_t number)
{
    IconBuilder builder;
    return build_icon(number, builder);
}

void draw_icon(vorn::render::Canvas& canvas, std::uint16_t number, const Rgba& colour,
               const Rect& clip, float cx, float cy, float size, float rotation, float stroke)
{
    IconBuilder b;
    if (!build_icon(number, b) || !(size > 0))
        return;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    auto place = [&](float& x, float& y) {
        const float u = x * size;
        const float v = y * size;
        x = cx + u * c - v * s;
        y = cy + u * s + v * c;
    };
    for (PathSegment& seg : b.segments) {
        place(seg.a, seg.b);
        switch (seg.kind) {
        case PathSegment::Kind::Line:
            place(seg.c, seg.d);
            break;
        case PathSegment::Kind::Circle:
            seg.c *= size;
            break;
        case PathSegment::Kind::Arc:
            seg.c *= size;
            seg.d += rotation;
            seg.e += rotation;
            break;
        }
    }
    vorn::render::canvas_stroke_path(canvas, b.segments, colour, logical(clip), stroke);
}

} // namespace quorv::app
