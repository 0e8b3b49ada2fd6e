/*
 * Checks theme derivation against expected colours written out from the appearance constants, then
 * checks the equality test. Colours are compared exactly, channel by channel, so a changed
 * constant or a changed order of operations shows up.
 */
#include "quorv-app/theme/theme.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Repeats the formula of the tested code in the same order of operations, which the exact
// comparison in expect_colour relies on.
Rgba mixed(const Rgba& x, const Rgba& y, float t)
{
    return {(y.r - x.r) * t + x.r, (y.g - x.g) * t + x.g, (y.b - x.b) * t + x.b, 1};
}

void expect_colour(const Rgba& actual, const Rgba& expected)
{
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.a, expected.a);
}

TEST(Theme, TintsFollowTheTintFlagAndTheAppearance)
{
    Palette light = *builtin_palette("quorv-day");
    // Only the flag differs between the two themes, so the changed tints come from it alone.
    light.tinted_tab = false;
    Theme plain = theme_derive(light);
    expect_colour(plain.card_tint_soft, mixed(light.card, {0, 0, 0, 1}, 0.04F));
    expect_colour(plain.card_tint_strong, mixed(light.card, {0, 0, 0, 1}, 0.11F));
    light.tinted_tab = true;
    Theme tinted = theme_derive(light);
    expect_colour(tinted.card_tint_soft, mixed(light.card, light.accent_fill, 0.1F));
    expect_colour(tinted.card_tint_strong, mixed(light.card, light.accent_fill, 0.45F));
    expect_colour(tinted.text_bright, {0, 0, 0, 1});
    expect_colour(tinted.contrast_2, {0, 0, 0, 0.045F});

    const Palette dark = *builtin_palette("quorv-night");
    const Theme night = theme_derive(dark);
    EXPECT_TRUE(night.dark);
    EXPECT_FLOAT_EQ(night.text_bright.r, (1 - dark.text.r) * 0.4F + dark.text.r);
    expect_colour(night.contrast_2, {1, 1, 1, 0.05F});
    expect_colour(night.card_accent_strong, mixed(dark.card, dark.accent_fill, 0.32F));
    expect_colour(night.shade_1, {0, 0, 0, 0.4F});
    // Feeds the derived grey back into the public helper, since the constant behind it isn't
    // visible here.
    EXPECT_EQ(night.grey_steps[2].r, theme_mix_steps(night.grey, dark.card, true)[2].r);
    EXPECT_FALSE(builtin_palette("no-such-theme"));
}

TEST(Theme, EqualityIsExactAndNeverHoldsForNaN)
{
    const Theme a = *default_theme(true);
    Theme b = a;
    EXPECT_TRUE(theme_eq(a, b));
    b.dark = false;
    EXPECT_FALSE(theme_eq(a, b));
    b = a;
    b.ansi[15].g = std::nanf("");
    // Even an object compared with itself is unequal once it holds a NaN.
    EXPECT_FALSE(theme_eq(b, b));
    b = a;
    // Changes one alpha deep inside a nested array to show that the scan reaches it.
    b.badges[9][1].a = 0.5F;
    EXPECT_FALSE(theme_eq(a, b));
}

} // namespace
} // namespace quorv::app
