/*
 * Turns a small set of chosen colours into the full set the program paints. A built-in table is
 * unpacked into a Palette, and theme_derive combines that palette with the constants of the dark
 * or the light appearance, by copying, by opaque mixing or by laying translucent black, white or
 * accent over what is beneath. default_theme runs this path once for both appearances and hands
 * out shared read-only results. Several tables here are read by position, so the order of fields
 * and slots carries meaning.
 */
#include "quorv-app/theme/theme.h"

#include <cstddef>

namespace quorv::app {

namespace {

/// The constants of one appearance.
struct Appearance {
    // Mix weights from the card toward the tint. The tinted value applies when the tint is the
    // accent fill, the plain one when it is pure black or white.
    float tint_soft_tinted;
    float tint_soft_plain;
    float tint_strong_tinted;
    float tint_strong_plain;
    // Mix weights that move the card toward white in a dark theme and toward black in a light one.
    float raise_1;
    float raise_2;
    float raise_3;
    // Weight of the first of the two mixes behind card_selected.
    float selected_base;
    float accent_mix_strong;
    float accent_mix_soft;
    // From here on the single values are alphas, not mix weights. The contrast and thumb values
    // apply to white in a dark theme and black in a light one, while shadow and shade stay black
    // in both.
    float border;
    float shadow;
    float contrast_1;
    float shade_1;
    float shade_2;
    float contrast_2;
    float contrast_3;
    float contrast_4;
    float contrast_5;
    float contrast_6;
    float contrast_7;
    float contrast_8;
    // Also the alpha of contrast_10, which has no constant of its own, so a change here moves both
    // colours.
    float added_soft;
    float added_strong;
    float contrast_9;
    float accent_soft;
    float thumb;
    float contrast_11;
    float thumb_hover;
    // Weights of theme_mix_steps, from the step closest to the base colour to the one closest to
    // the target.
    std::array<float, 4> steps;
    std::uint32_t grey;
    // Fill and then text colour of each pair, as 0xRRGGBB. They belong to the appearance, so a
    // palette can't change them.
    std::array<std::array<std::uint32_t, 2>, 10> badges;
};

// The values are matched to the fields by position: 0.24 is tint_soft_tinted, 0.085 is
// tint_soft_plain and so on. A float inserted or moved in the struct without the same change in
// both tables shifts the values after it with no compile error.
constexpr Appearance k_dark{0.24F,
                            0.085F,
                            0.6F,
                            0.14F,
                            0.035F,
                            0.07F,
                            0.12F,
                            0.12F,
                            0.32F,
                            0.16F,
                            0.09F,
                            0.5F,
                            0.08F,
                            0.4F,
                            0.5F,
                            0.05F,
                            0.08F,
                            0.16F,
                            0.06F,
                            0.03F,
                            0.07F,
                            0.2F,
                            0.34F,
                            0.62F,
                            0.12F,
                            0.14F,
                            0.16F,
                            0.55F,
                            0.32F,
                            {0.21F, 0.36F, 0.46F, 0.75F},
                            0x9da1a8,
                            {{{0xf2949f, 0x1a1b1f},
                              {0xf5b07e, 0x1a1b1f},
                              {0xebcb72, 0x1a1b1f},
                              {0x9ad3a2, 0x1a1b1f},
                              {0x7dd3cb, 0x1a1b1f},
                              {0x86c5ee, 0x1a1b1f},
                              {0x9fb4f7, 0x1a1b1f},
                              {0xc4a8f2, 0x1a1b1f},
                              {0xeba0d2, 0x1a1b1f},
                              {0xb6bfcc, 0x1a1b1f}}}};

constexpr Appearance k_light{0.1F,
                             0.04F,
                             0.45F,
                             0.11F,
                             0.03F,
                             0.09F,
                             0.07F,
                             0.08F,
                             0.16F,
                             0.08F,
                             0.08F,
                             0.14F,
                             0.1F,
                             0.08F,
                             0.3F,
                             0.045F,
                             0.07F,
                             0.14F,
                             0.07F,
                             0.025F,
                             0.08F,
                             0.24F,
                             0.24F,
                             0.46F,
                             0.1F,
                             0.1F,
                             0.18F,
                             0.45F,
                             0.36F,
                             {0.16F, 0.30F, 0.42F, 0.62F},
                             0x70737d,
                             {{{0xd9475d, 0xffffff},
                               {0xde7333, 0xffffff},
                               {0xb98618, 0xffffff},
                               {0x3e9c58, 0xffffff},
                               {0x1f948c, 0xffffff},
                               {0x2e86c7, 0xffffff},
                               {0x4767db, 0xffffff},
                               {0x8454d4, 0xffffff},
                               {0xc14596, 0xffffff},
                               {0x637189, 0xffffff}}}};

/// The slots of a palette in their order, 8-bit hexadecimal, then the two flags.
struct PaletteTable {
    std::string_view id;
    // Layout: 0 to 15 terminal colours, 16 to 19 git, 20 and 21 gutter, 22 to 31 syntax, 32 to 42
    // the single colours from frame to warning. palette_from_table reads by these indices.
    std::array<std::uint32_t, 43> slots;
    bool dark;
    bool tinted_tab;
};

// default_theme looks both ids up and dereferences the result without a check, so an id renamed
// here has to be renamed there too.
constexpr std::array<PaletteTable, 2> k_builtin{{
    {"quorv-day",
     {0x24272e, 0xc23b3b, 0x2e7d32, 0x8a6400, 0x2563c9, 0x8e3fb0, 0x0f7480, 0x6b7280, 0x575e6a,
      0xd14b4b, 0x3c8f3f, 0x9e7400, 0x3577e0, 0xa052c4, 0x1a8794, 0xb4b9c2, 0x2b66d2, 0x16805f,
      0xc4432f, 0xa43f98, 0xa4aab5, 0x5a606b, 0x24272e, 0xa43e3a, 0x156686, 0x1d691a, 0x58309d,
      0x6b717d, 0x0a59ca, 0x574504, 0x7e2166, 0x0a59ca, 0xe9ebef, 0xfbfbfc, 0xffffff, 0x24272e,
      0x5c6370, 0x9aa0ab, 0x2b66d2, 0x2b66d2, 0xc9dcfa, 0xc2373a, 0x9a6200},
     false,
     true},
    {"quorv-night",
     {0x2a2e36, 0xec7a7a, 0x8ec48a, 0xddbb6e, 0x6fa6ee, 0xc890d0, 0x5fc6c2, 0xc9ced6, 0x6b7280,
      0xf59a98, 0xa6d6a0, 0xebcd88, 0x91bcf5, 0xdaaae0, 0x80dad6, 0xeef0f4, 0x72a7ec, 0x5fbfa0,
      0xeb7f6c, 0xd898e0, 0x4e5562, 0xa9b0bc, 0xd4d8df, 0xd7915c, 0x6ddad6, 0x75b18b, 0xc28ec4,
      0x7f8796, 0x6fb7f0, 0xe4cf7a, 0xf9aeb9, 0x78aef2, 0x15171c, 0x1b1e24, 0x23272e, 0xd4d8df,
      0x959ca8, 0x656c78, 0x78aef2, 0x3d6fc4, 0x2c4468, 0xf07f7f, 0xe2ba6a},
     true,
     true},
}};

Palette palette_from_table(const PaletteTable& table)
{
    const auto& s = table.slots;
    Palette p;
    for (std::size_t i = 0; i < 16; ++i)
        p.ansi[i] = rgb_colour(s[i]);
    p.git_modified = rgb_colour(s[16]);
    p.git_added = rgb_colour(s[17]);
    p.git_deleted = rgb_colour(s[18]);
    p.git_conflict = rgb_colour(s[19]);
    p.gutter_normal = rgb_colour(s[20]);
    p.gutter_current = rgb_colour(s[21]);
    // The last round reads slot 31, right before the frame colour at 32.
    for (std::size_t i = 0; i < 10; ++i)
        p.syntax[i] = rgb_colour(s[22 + i]);
    p.frame = rgb_colour(s[32]);
    p.card = rgb_colour(s[33]);
    p.popup = rgb_colour(s[34]);
    p.text = rgb_colour(s[35]);
    p.text_muted = rgb_colour(s[36]);
    p.text_dim = rgb_colour(s[37]);
    p.accent = rgb_colour(s[38]);
    p.accent_fill = rgb_colour(s[39]);
    p.selection = rgb_colour(s[40]);
    p.error = rgb_colour(s[41]);
    p.warning = rgb_colour(s[42]);
    p.dark = table.dark;
    p.tinted_tab = table.tinted_tab;
    return p;
}

/// (y - x) * t + x per channel, in this operation order, opaque.
Rgba mix(const Rgba& x, const Rgba& y, float t)
{
    // The tests compare mixed colours for exact equality, so a rearranged formula could fail them
    // by a rounding step. A weight of 0 returns the first colour's channels unchanged, and the
    // alpha of both inputs is ignored.
    auto channel = [t](float a, float b) {
        const float difference = b - a;
        const float scaled = difference * t;
        return scaled + a;
    };
    return {channel(x.r, y.r), channel(x.g, y.g), channel(x.b, y.b), 1.0F};
}

Rgba grey_level(float c, float alpha)
{
    return {c, c, c, alpha};
}

} // namespace

Rgba with_alpha(const Rgba& colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

Rgba colour_mix(const Rgba& from, const Rgba& to, float t)
{
    return mix(from, to, t);
}

std::array<Rgba, 4> theme_mix_steps(const Rgba& target, const Rgba& base, bool dark)
{
    // The target is the first parameter, but mixing starts from the base. In the dark appearance a
    // channel that is 0 in the base and 1 in the target gives 0.21, 0.36, 0.46 and 0.75.
    const Appearance& a = dark ? k_dark : k_light;
    return {mix(base, target, a.steps[0]), mix(base, target, a.steps[1]),
            mix(base, target, a.steps[2]), mix(base, target, a.steps[3])};
}

Theme theme_derive(const Palette& p)
{
    const Appearance& a = p.dark ? k_dark : k_light;
    // The level that stands out from the card: white on a dark theme, black on a light one. The
    // contrast overlays, the border and the scrollbar thumbs use it too.
    const float c = p.dark ? 1.0F : 0.0F;
    const Rgba contrast = grey_level(c, 1);
    const Rgba tint =
        p.tinted_tab ? Rgba{p.accent_fill.r, p.accent_fill.g, p.accent_fill.b, 1} : contrast;
    const Rgba white{1, 1, 1, 1};
    const Rgba grey = rgb_colour(a.grey);

    Theme t;
    t.frame = p.frame;
    t.card = p.card;
    t.surface = p.card;
    t.popup = p.popup;
    // With the light built-in card, whose red is 251/255 or about 0.984, a plain tint of 0.04
    // toward black gives about 0.945.
    t.card_tint_soft = mix(p.card, tint, p.tinted_tab ? a.tint_soft_tinted : a.tint_soft_plain);
    t.card_tint_strong =
        mix(p.card, tint, p.tinted_tab ? a.tint_strong_tinted : a.tint_strong_plain);
    t.card_raise_1 = mix(p.card, contrast, a.raise_1);
    t.card_raise_2 = mix(p.card, contrast, a.raise_2);
    // Stored as a translucent level instead of being mixed into the card, so the result depends on
    // whatever it is painted over.
    t.border = grey_level(c, a.border);
    t.shadow = grey_level(0, a.shadow);
    t.contrast_1 = grey_level(c, a.contrast_1);
    t.shade_1 = grey_level(0, a.shade_1);
    t.shade_2 = grey_level(0, a.shade_2);
    t.text = p.text;
    t.text_muted = p.text_muted;
    t.text_dim = p.text_dim;
    t.white = white;
    t.accent = p.accent;
    t.accent_fill = p.accent_fill;
    t.error = p.error;
    t.warning = p.warning;
    t.text_2 = p.text;
    t.contrast_2 = grey_level(c, a.contrast_2);
    t.card_accent_strong = mix(p.card, p.accent_fill, a.accent_mix_strong);
    t.card_raise_3 = mix(p.card, contrast, a.raise_3);
    t.card_accent_soft = mix(p.card, p.accent_fill, a.accent_mix_soft);
    t.contrast_3 = grey_level(c, a.contrast_3);
    t.contrast_4 = grey_level(c, a.contrast_4);
    t.white_2 = white;
    t.contrast_5 = grey_level(c, a.contrast_5);
    t.text_muted_2 = p.text_muted;
    t.gutter = p.gutter_normal;
    t.gutter_current = p.gutter_current;
    t.contrast_6 = grey_level(c, a.contrast_6);
    t.selection = p.selection;
    // Two mixes in a row, first toward the contrast level, then 30 percent toward the selection
    // colour in both appearances. For the dark built-in theme the red goes from about 0.106 to
    // 0.213 and then back to 0.201, because the selection is darker than the raised card.
    t.card_selected = mix(mix(p.card, contrast, a.selected_base), p.selection, 0.3F);
    if (p.dark) {
        auto bright = [](float v) {
            // Covers 40 percent of the distance left to full brightness, so a channel of at most 1
            // stays at most 1. The dark built-in text has a red of about 0.831, which becomes
            // about 0.899.
            const float rest = (1.0F - v) * 0.4F;
            return rest + v;
        };
        t.text_bright = {bright(p.text.r), bright(p.text.g), bright(p.text.b), 1.0F};
    } else {
        // A light theme takes pure black whatever the palette's text colour is.
        t.text_bright = {0, 0, 0, 1};
    }
    t.contrast_7 = grey_level(c, a.contrast_7);
    t.contrast_8 = grey_level(c, a.contrast_8);
    t.added_soft = with_alpha(p.git_added, a.added_soft);
    t.added_strong = with_alpha(p.git_added, a.added_strong);
    t.contrast_9 = grey_level(c, a.contrast_9);
    t.accent_soft = with_alpha(p.accent, a.accent_soft);
    t.scrollbar_thumb = grey_level(c, a.thumb);
    t.contrast_10 = grey_level(c, a.added_soft);
    t.contrast_11 = grey_level(c, a.contrast_11);
    t.scrollbar_thumb_hover = grey_level(c, a.thumb_hover);
    t.accent_soft_2 = with_alpha(p.accent, a.accent_soft);
    t.text_3 = p.text;
    t.git_modified = p.git_modified;
    t.git_added = p.git_added;
    t.git_deleted = p.git_deleted;
    t.git_conflict = p.git_conflict;
    t.modified_steps = theme_mix_steps(p.git_modified, p.card, p.dark);
    t.added_steps = theme_mix_steps(p.git_added, p.card, p.dark);
    // The helper returns four steps, but the theme keeps the first three for grey.
    const std::array<Rgba, 4> grey_steps = theme_mix_steps(grey, p.card, p.dark);
    t.grey_steps = {grey_steps[0], grey_steps[1], grey_steps[2]};
    t.grey = grey;
    for (std::size_t i = 0; i < t.badges.size(); ++i)
        t.badges[i] = {rgb_colour(a.badges[i][0]), rgb_colour(a.badges[i][1])};
    t.syntax = p.syntax;
    t.ansi = p.ansi;
    t.dark = p.dark;
    return t;
}

bool theme_eq(const Theme& a, const Theme& b)
{
    if (a.dark != b.dark)
        return false;
    // The record is colours only up to the flag: compare them as one run of floats.
    static_assert(offsetof(Theme, dark) == 111 * sizeof(Rgba));
    // Reading the colours as one run works only while they fill everything before the flag. A new
    // colour therefore goes before `dark`, and the 111 in the assertion has to be raised with it.
    constexpr std::size_t count = offsetof(Theme, dark) / sizeof(float);
    const auto* x = reinterpret_cast<const float*>(&a);
    const auto* y = reinterpret_cast<const float*>(&b);
    for (std::size_t i = 0; i < count; ++i) {
        // Compares values, not bytes: zero and negative zero count as equal, and there is no
        // tolerance for rounding.
        if (!(x[i] == y[i]))
            return false;
    }
    return true;
}

std::optional<Palette> builtin_palette(std::string_view id)
{
    for (const PaletteTable& table : k_builtin) {
        if (table.id == id)
            return palette_from_table(table);
    }
    return std::nullopt;
}

std::shared_ptr<const Theme> default_theme(bool dark)
{
    // The first call builds both themes, whichever one is asked for, and the language runs each
    // static initialiser once even when threads race. Later calls just copy a shared pointer, so
    // callers share one object.
    static const std::shared_ptr<const Theme> s_dark =
        std::make_shared<const Theme>(theme_derive(*builtin_palette("quorv-night")));
    static const std::shared_ptr<const Theme> s_light =
        std::make_shared<const Theme>(theme_derive(*builtin_palette("quorv-day")));
    return dark ? s_dark : s_light;
}

Rgba theme_ink(const Theme& theme)
{
    return theme.dark ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
}

} // namespace quorv::app
