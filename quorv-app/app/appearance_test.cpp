/*
 * Checks the order in which light or dark is decided and how DesktopColorScheme waits. The first
 * test passes the variable's value in directly, so the process environment plays no part; the
 * second covers a timeout, a late answer and an answer from another thread.
 */
#include "quorv-app/app/appearance.h"

#include <thread>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(Appearance, ConfiguredModeThenVariableThenDesktop)
{
    struct Case {
        ThemeMode mode;
        const char* variable;
        ResolvedTheme expected;
    };
    const Case cases[] = {
        {ThemeMode::Light, "dark", ResolvedTheme::Light},
        {ThemeMode::Dark, "light", ResolvedTheme::Dark},
        {ThemeMode::Auto, "dark", ResolvedTheme::Dark},
        {ThemeMode::Auto, "light", ResolvedTheme::Light},
        {ThemeMode::Auto, "Dark", ResolvedTheme::Undecided},
        {ThemeMode::Auto, "", ResolvedTheme::Undecided},
        {ThemeMode::Auto, nullptr, ResolvedTheme::Undecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable == nullptr ? "(unset)" : c.variable);
        EXPECT_EQ(resolve_theme_mode(c.mode, c.variable), c.expected);
    }
}

TEST(Appearance, DesktopSchemeWaitsOnceThenFollowsAnswers)
{
    DesktopColorScheme silent;
    // No answer in time: dark, and the cell stops waiting for good.
    EXPECT_TRUE(silent.prefers_dark(std::chrono::milliseconds(0)));
    // The hour would stall the test here if the timeout above had not been stored as Unavailable.
    EXPECT_TRUE(silent.prefers_dark(std::chrono::hours(1)));
    silent.store(DesktopColorScheme::Answer::Light);
    EXPECT_FALSE(silent.prefers_dark(std::chrono::hours(1)));

    // An answer that arrives while a window waits ends the wait.
    DesktopColorScheme scheme;
    // Declared after scheme, so it is joined before scheme is destroyed. The store may land before
    // or during the wait; both give light.
    std::jthread portal([&] { scheme.store(DesktopColorScheme::Answer::Light); });
    EXPECT_FALSE(scheme.prefers_dark(std::chrono::hours(1)));
}

} // namespace
} // namespace quorv::app
