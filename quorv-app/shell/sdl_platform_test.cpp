/*
 * Checks the X11 scale choice and the startup id parsing and quoting against literal inputs and
 * expected results.
 */
#include "quorv-app/shell/sdl_platform.h"

#include <string>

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
    // A fractional GDK_SCALE is passed over, so "1.5" gets its result from 144 / 96. A dpi of 9600
    // would give 100 but is refused, which leaves 1.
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

TEST(StartupNotification, TimeOfTheUserActionAndTheCompletionMessage)
{
    EXPECT_EQ(startup_id_time("launcher-12-host-app-0_TIME98765"), 98765u);
    EXPECT_EQ(startup_id_time("a_TIME1_TIME22"), 22u) << "the last stamp counts";
    EXPECT_FALSE(startup_id_time("no-stamp"));
    EXPECT_FALSE(startup_id_time("a_TIME"));
    EXPECT_FALSE(startup_id_time("a_TIME12x"));
    // The number does not fit in 32 bits, so there is no time rather than a wrapped one.
    EXPECT_FALSE(startup_id_time("a_TIME99999999999"));

    using namespace std::string_literals;
    // The s suffix keeps the trailing \0 in the expected string; a plain literal would end the
    // comparison before it.
    EXPECT_EQ(startup_remove_message("id-1_TIME5"), "remove: ID=id-1_TIME5\0"s);
    EXPECT_EQ(startup_remove_message(R"(a b"c\d)"), "remove: ID=\"a b\\\"c\\\\d\"\0"s)
        << "blanks, quotes and backslashes need the quoted form";
}

} // namespace
} // namespace quorv::app
