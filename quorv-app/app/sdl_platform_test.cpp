/*
 * Checks x11_scale_from against a table of settings, covering which one wins and what malformed
 * values fall back to.
 */
#include "quorv-app/app/sdl_platform.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(X11Scale, WholeGdkScaleThenXftDpi)
{
    struct Case {
        const char* gdk_scale;
        const char* resources;
        double expected;
    };
    // A GDK_SCALE of 2 beats the dpi; 1.5 is not whole, so 144 / 96 = 1.5 comes from Xft.dpi. A
    // dpi of 9600 would give 100 and is refused, leaving 1.
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {"2", "Xft.dpi:\t96\n", 2},
        {"1.5", "Xft.dpi:\t144\n", 1.5},
        {"0", nullptr, 1},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {nullptr, "Xft.dpi:\t120", 1.25},
        {nullptr, "Xcursor.size:\t24\n", 1},
        {nullptr, "Xft.dpi:\tlarge\n", 1},
        {nullptr, "Xft.dpi:\t9600\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources == nullptr ? "(none)" : c.resources);
        EXPECT_DOUBLE_EQ(x11_scale_from(c.gdk_scale, c.resources), c.expected);
    }
}

} // namespace
} // namespace quorv::app
