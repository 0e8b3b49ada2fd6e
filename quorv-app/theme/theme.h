#pragma once

#include "vorn-render/draw/pixel_target.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quorv::app {

using Rgba = vorn::render::Colour;

/// The colours a person chooses for a theme; every other colour of a `Theme` is derived from
/// them.
struct Palette {
    std::array<Rgba, 16> ansi{};
    Rgba git_modified;
    Rgba git_added;
    Rgba git_deleted;
    Rgba git_conflict;
    Rgba gutter_normal;
    Rgba gutter_current;
    /// text, keyword, type, string, number, comment, function, decorator, property,
    /// interpolation.
    std::array<Rgba, 10> syntax{};
    Rgba frame;
    Rgba card;
    Rgba popup;
    Rgba text;
    Rgba text_muted;
    Rgba text_dim;
    Rgba accent;
    Rgba accent_fill;
    Rgba selection;
    Rgba error;
    Rgba warning;
    bool dark = false;
    /// Tab and card tints lean toward `accent_fill` instead of plain black or white.
    bool tinted_tab = false;
};

/// Every colour the program paints, derived from a `Palette` by `theme_derive`. Shared read-only
/// between the windows that use it.
struct Theme {
    Rgba frame;
    Rgba card;
    Rgba surface;
    Rgba popup;
    Rgba card_tint_soft;
    Rgba card_tint_strong;
    Rgba card_raise_1;
    Rgba card_raise_2;
    Rgba border;
    Rgba shadow;
    Rgba contrast_1;
    Rgba shade_1;
    Rgba shade_2;
    Rgba text;
    Rgba text_muted;
    Rgba text_dim;
    Rgba white;
    Rgba accent;
    Rgba accent_fill;
    Rgba error;
    Rgba warning;
    Rgba text_2;
    Rgba contrast_2;
    Rgba card_accent_strong;
    Rgba card_raise_3;
    Rgba card_accent_soft;
    Rgba contrast_3;
    Rgba contrast_4;
    Rgba white_2;
    Rgba contrast_5;
    Rgba text_muted_2;
    Rgba gutter;
    Rgba gutter_current;
    Rgba contrast_6;
    Rgba selection;
    Rgba card_selected;
    Rgba text_bright;
    Rgba contrast_7;
    Rgba contrast_8;
    Rgba added_soft;
    Rgba added_strong;
    Rgba contrast_9;
    Rgba accent_soft;
    Rgba scrollbar_thumb;
    Rgba contrast_10;
    Rgba contrast_11;
    Rgba scrollbar_thumb_hover;
    Rgba accent_soft_2;
    Rgba text_3;
    Rgba git_modified;
    Rgba git_added;
    Rgba git_deleted;
    Rgba git_conflict;
    std::array<Rgba, 4> modified_steps{};
    std::array<Rgba, 4> added_steps{};
    std::array<Rgba, 3> grey_steps{};
    Rgba grey;
    /// Fill and text of each badge colour pair.
    std::array<std::array<Rgba, 2>, 10> badges{};
    std::array<Rgba, 10> syntax{};
    std::array<Rgba, 16> ansi{};
    bool dark = false;
};

/// The theme of a palette: copies, fixed mixes and translucent overlays whose constants depend
/// only on the appearance and the tint flag.
Theme theme_derive(const Palette& palette);

/// The four mixes of `base` toward `target` at the step weights of the appearance.
std::array<Rgba, 4> theme_mix_steps(const Rgba& target, const Rgba& base, bool dark);

/// Equal dark flags and equal components in slot order; a NaN component is never equal.
bool theme_eq(const Theme& a, const Theme& b);

/// The palette of a built-in theme by its id; none for an id that names no built-in theme.
std::optional<Palette> builtin_palette(std::string_view id);

/// The first built-in theme of the appearance, derived once and shared.
std::shared_ptr<const Theme> default_theme(bool dark);

/// White in a dark theme, black in a light one.
Rgba theme_ink(const Theme& theme);

/// An opaque colour from 0xRRGGBB: each channel the nearest float to n / 255.
constexpr Rgba rgb_colour(std::uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0F,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0F, static_cast<float>(rgb & 0xFF) / 255.0F,
            1.0F};
}

/// The colour with its alpha replaced.
Rgba with_alpha(const Rgba& colour, float alpha);

/// Red, green and blue of `from` moved toward `to` by `t`, opaque.
Rgba colour_mix(const Rgba& from, const Rgba& to, float t);

} // namespace quorv::app
