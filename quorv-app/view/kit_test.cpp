/*
 * Checks the small rules behind the view kit: equality of hit targets, shortcut hints, icon choice
 * and placement, text clean-up and shortening, and widget layout. Most cases call a function with
 * literal input and compare the value it returns. The painting cases draw into a small black
 * buffer and read single pixels back. Cases that measure text need the DejaVu fonts and are
 * skipped without them.
 */
#include "quorv-app/view/entry_icons.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shortcut_label.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-app/view/widgets.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(UiTargetEq, ComparesOnlyTheFieldsTheTagUses)
{
    UiTarget a = ui_target_byte(UiTag::WindowButton, 1);
    UiTarget b = a;
    b.w1 = 99;
    EXPECT_TRUE(ui_target_eq(a, b)) << "tag 3 reads its button byte only";
    b.b1 = 2;
    EXPECT_FALSE(ui_target_eq(a, b));

    // Log panel kinds 0 and 1 carry a tab index; the header buttons compare by kind alone.
    EXPECT_FALSE(ui_target_eq(ui_target_log_panel(LogPanelHit::Tab, 1),
                              ui_target_log_panel(LogPanelHit::Tab, 2)));
    // Kind 3 is past the two kinds that carry a tab index, so the differing second words 1 and 2
    // are ignored.
    EXPECT_TRUE(ui_target_eq(ui_target_words(UiTag::GitLogPanel, 3, 1),
                             ui_target_words(UiTag::GitLogPanel, 3, 2)));
    EXPECT_FALSE(ui_target_eq(ui_target(UiTag::SidebarToggle), ui_target(UiTag::None)));

    UiTarget with_third = ui_target_words(UiTag::Tag22, 0, 5);
    UiTarget other_third = with_third;
    // w3 differs in both checks that follow. Only w1 going from 0 to 1 makes that difference
    // count.
    other_third.w3 = 8;
    EXPECT_TRUE(ui_target_eq(with_third, other_third)) << "tag 22's third word needs its first";
    with_third.w1 = other_third.w1 = 1;
    EXPECT_FALSE(ui_target_eq(with_third, other_third));

    const HitId id{4, 2, 10, 11};
    EXPECT_TRUE(ui_target_eq(ui_target_git(id), ui_target_git(id)));
    EXPECT_FALSE(ui_target_eq(ui_target_git(id), ui_target_git({4, 3, 10, 11})));
}

TEST(ShortcutLabel, PrefersKeysOverMouseButtons)
{
    const std::vector<BindingSummary> bindings{
        {7, 20}, {7, 1}, {8, 19}, {9, 21}, {9, 20},
    };
    // The result is an index into the list, not a binding. For 7 the later entry, index 1, beats
    // index 0, so list order alone does not decide; for 9 neither entry is preferred and the
    // earlier one, index 3, is returned.
    EXPECT_EQ(shortcut_binding_index(bindings, 7), std::optional<std::size_t>(1));
    EXPECT_EQ(shortcut_binding_index(bindings, 8), std::optional<std::size_t>(2));
    EXPECT_EQ(shortcut_binding_index(bindings, 9), std::optional<std::size_t>(3));
    EXPECT_EQ(shortcut_binding_index(bindings, 10), std::nullopt);

    EXPECT_EQ(text_with_shortcut("Hide", std::string_view("Ctrl+K B")), "Hide\tCtrl+K B");
    EXPECT_EQ(text_with_shortcut("Hide", std::nullopt), "Hide");
    // The tab is the separator in both directions: split_shortcut_hint undoes what
    // text_with_shortcut joined.
    const auto [label, hint] = split_shortcut_hint("Hide\tCtrl+K B");
    EXPECT_EQ(label, "Hide");
    EXPECT_EQ(hint, "Ctrl+K B");
}

FileKindIcon badge(std::string_view letters)
{
    return file_kind_icon(file_kind_style(FileKind::Badge, letters, 0, 0), true);
}

FileKindIcon of_kind(FileKind kind)
{
    return file_kind_icon(file_kind_style(kind, {}, 0, 0), true);
}

TEST(FileKindIcon, GlyphsByKindAndBadge)
{
    // An empty glyph means that no icon stands for the badge. Length does not decide this: "C" has
    // a glyph while "R" has none, and "R" gets the same 10.85 size as an empty badge.
    const struct {
        FileKindIcon icon;
        std::optional<std::uint16_t> glyph;
        float size;
    } cases[] = {
        {badge("RS"), 88, 11.5F},
        {badge("R"), std::nullopt, 10.85F},
        {badge("C++"), 80, 11},
        {badge("C"), 79, 11.5F},
        {badge(""), std::nullopt, 10.85F},
        {of_kind(FileKind::Lock), 99, 10.4625F},
        {of_kind(FileKind::File), 48, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.icon.badge()) + " kind " +
                     std::to_string(static_cast<int>(c.icon.kind)));
        EXPECT_EQ(file_kind_glyph(c.icon).glyph, c.glyph);
        EXPECT_FLOAT_EQ(file_kind_glyph(c.icon).size, c.size);
    }
    EXPECT_FLOAT_EQ(file_kind_glyph(of_kind(FileKind::ProjectFile)).dx, 0.4F);
}

TEST(FileKindIcon, ThinBadgesSnapToDevicePixels)
{
    // The unsnapped centre is the origin plus (6, 7.5), here (10.3, 20.2), or (15.45, 30.3) in
    // device pixels at scale 1.5. The expected result is device (15, 30.5): a whole pixel across
    // but a half pixel down, and 30.5 / 1.5 = 20.333.
    const auto [cx, cy] = file_kind_icon_centre(badge("C#"), 10.3F - 6, 20.2F - 7.5F, 1.5F);
    EXPECT_FLOAT_EQ(cx, 10.0F);
    EXPECT_NEAR(cy, 20.0F + 1.0F / 3, 1e-5);
    const auto [rx, ry] = file_kind_icon_centre(badge("RS"), 4.3F, 12.7F, 1.5F);
    EXPECT_FLOAT_EQ(rx, 10.3F) << "badges with ordinary strokes stay where they are";
    EXPECT_FLOAT_EQ(ry, 20.2F);

    // Red and blue show which colour is used: the third argument for a dark theme, the fourth for
    // a light one.
    const FileKindStyle style = file_kind_style(FileKind::File, {}, 0xFF0000, 0x0000FF);
    EXPECT_FLOAT_EQ(file_kind_icon(style, true).tint.r, 1);
    EXPECT_FLOAT_EQ(file_kind_icon(style, false).tint.b, 1);
}

TEST(EntryIcons, GitStatusCodeByPath)
{
    GitStatusMap map;
    // 255 stands for "no status". A path with a status does not lend it to its sibling in the same
    // folder.
    EXPECT_EQ(path_git_status_code(map, "/a"), 255);
    map.emplace("/repo/a.txt", 4);
    EXPECT_EQ(path_git_status_code(map, "/repo/a.txt"), 4);
    EXPECT_EQ(path_git_status_code(map, "/repo/b.txt"), 255);
}

TEST(EntryIcons, VisibleSegmentWalkYieldsOnlyVisiblePieces)
{
    // Columns 0-10, 10-20, 20-30, 30-40 at 2 px per column; x 25 .. 45 is visible.
    const std::vector<WalkSegment> segments{{10, 0}, {10, 1}, {10, 2}, {10, 3}};
    VisibleSegmentWalk walk;
    walk.segments = segments;
    walk.scale = 2;
    walk.visible_left = 25;
    walk.visible_right = 45;
    std::vector<std::pair<std::uint64_t, bool>> seen;
    while (const std::optional<VisibleSegment> next = visible_segment_next(walk))
        seen.emplace_back(next->payload, next->end);
    // In pixels the segments cover 0-20, 20-40, 40-60 and 60-80. Payloads 1 and 2 overlap 25 to
    // 45; payload 3 is the first one beyond the right edge and comes back once with `end` set,
    // after which the walk yields nothing.
    const std::vector<std::pair<std::uint64_t, bool>> expected{{1, false}, {2, false}, {3, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(visible_segment_next(walk));

    VisibleSegmentWalk skipping;
    skipping.segments = segments;
    skipping.skip = 5;
    EXPECT_FALSE(visible_segment_next(skipping)) << "skipping past the end ends the walk";
}

TEST(DisplaySafeText, ShowsControlsAndCapsLength)
{
    // The pairs cover one rule each: printable text is kept, C0 controls and DEL become visible
    // pictures (0x0A becomes U+240A), and bidi controls, C1 controls such as U+0085 and invalid
    // bytes become U+FFFD.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"a\nb\tc", "a\u240Ab\u2409c"},
        {"evil\u202Etxt.exe", "evil\uFFFDtxt.exe"},
        {"iso\u2066late\u2069", "iso\uFFFDlate\uFFFD"},
        {"\x7F\xC2\x85", "\u2421\uFFFD"},
        {"bad\xFF", "bad\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_safe_text(c.in), c.out) << c.in;
    EXPECT_EQ(display_safe_text("abcdef", 4), "abcd\u2026");
    // The last character takes bytes 2 and 3, so it would need a cap of 4. The cap counts input
    // bytes only; the ellipsis comes on top of it.
    EXPECT_EQ(display_safe_text("ab\u00e9", 3), "ab\u2026") << "cut on a character boundary";
}

TEST(Ellipsize, KeepsWholeGraphemesAtTheEndOrInTheMiddle)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = "history-of-a-long-file-name.txt";
    const float full = vorn::render::text_measure_width(*fonts, ui_font(12), text);
    EXPECT_EQ(ellipsize_to_width(*fonts, text, EllipsisPlace::End, 12, full), text);
    const std::string end = ellipsize_to_width(*fonts, text, EllipsisPlace::End, 12, full / 2);
    EXPECT_TRUE(end.ends_with("\u2026"));
    EXPECT_LE(vorn::render::text_measure_width(*fonts, ui_font(12), end), full / 2);
    // The ellipsis is three bytes in UTF-8, hence the 3 here and in the offsets below.
    EXPECT_TRUE(text.starts_with(end.substr(0, end.size() - 3)));
    const std::string middle =
        ellipsize_to_width(*fonts, text, EllipsisPlace::Middle, 12, full / 2);
    EXPECT_TRUE(middle.starts_with("hist"));
    EXPECT_TRUE(middle.ends_with(".txt"));
    EXPECT_NE(middle.find("\u2026"), std::string::npos);

    // Middle cuts keep as many graphemes on the left as on the right, or one more.
    for (const float width : {40.0F, 60.0F, 90.0F, 130.0F}) {
        const std::string cut = ellipsize_to_width(*fonts, text, EllipsisPlace::Middle, 12, width);
        const std::size_t dots = cut.find("\u2026");
        ASSERT_NE(dots, std::string::npos) << width;
        // Byte counts serve as grapheme counts here because the text is plain ASCII.
        const std::size_t left = dots;
        const std::size_t right = cut.size() - dots - 3;
        EXPECT_TRUE(left == right || left == right + 1) << cut;
        EXPECT_LE(vorn::render::text_measure_width(*fonts, ui_font(12), cut), width) << cut;
        EXPECT_EQ(cut.substr(0, left), text.substr(0, left));
        EXPECT_EQ(cut.substr(dots + 3), text.substr(text.size() - right));
    }
    EXPECT_EQ(ellipsize_to_width(*fonts, text, EllipsisPlace::End, 12, 1), "\u2026")
        << "narrower than the ellipsis itself";
    EXPECT_EQ(ellipsize_to_width(*fonts, "", EllipsisPlace::End, 12, 0), "");

    // Two flags, each a single grapheme made of two code points of four bytes. One pixel too
    // little must drop the second flag whole, not just its last code point.
    const std::string flags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";
    const std::string cut =
        ellipsize_to_width(*fonts, flags, EllipsisPlace::End, 12,
                           vorn::render::text_measure_width(*fonts, ui_font(12), flags) - 1);
    EXPECT_EQ(cut, "\U0001F1E9\U0001F1EA\u2026") << "a flag is never split";
}

TEST(Widgets, SmallDerivedValues)
{
    EXPECT_EQ(git_changes_badge_text(0), std::nullopt);
    EXPECT_EQ(git_changes_badge_text(1), "1");
    EXPECT_EQ(git_changes_badge_text(99), "99");
    // 99 is the last count shown exactly; larger ones share one text, which bounds the badge's
    // width.
    EXPECT_EQ(git_changes_badge_text(150), "99+");

    Theme dark;
    dark.dark = true;
    const auto [first, second] = tint_pair(dark, {0, 0, 0, 0.5F});
    EXPECT_FLOAT_EQ(first.r, 0.09F);
    EXPECT_FLOAT_EQ(second.b, 0.14F);
    EXPECT_EQ(second.a, 1) << "opaque";
    Theme light;
    light.card = {0, 0, 0, 1};
    const auto [card, base] = tint_pair(light, {1, 1, 1, 1});
    EXPECT_FLOAT_EQ(card.g, 0.7F);
    EXPECT_FLOAT_EQ(base.r, 0.92F);
}

TEST(Widgets, SwitcherSegmentsSlideWhileTheThirdShrinks)
{
    const Rect sidebar{0, 0, 300, 600};
    const Rect title{8, 10, 60, 24};
    const std::vector<SwitcherSegment> open = sidebar_switcher_layout(sidebar, title, 1);
    ASSERT_EQ(open.size(), 3U);
    // T = 3 x 28 + 2 x 2 + 4 = 92; start = 300 - 8 - 92 + 2.
    EXPECT_FLOAT_EQ(open[0].x, 202);
    EXPECT_FLOAT_EQ(open[1].x, 232);
    EXPECT_FLOAT_EQ(open[2].x, 262);
    EXPECT_FLOAT_EQ(open[0].y, 11);
    const std::vector<SwitcherSegment> fading = sidebar_switcher_layout(sidebar, title, 0.5F);
    ASSERT_EQ(fading.size(), 3U);
    // Half of the full 28 px. At 0 the third segment is left out altogether rather than returned
    // with no width.
    EXPECT_FLOAT_EQ(fading[2].width, 14);
    EXPECT_GT(fading[0].x, open[0].x) << "the others slide right";
    EXPECT_EQ(sidebar_switcher_layout(sidebar, title, 0).size(), 2U);
    // Two segments by the same sum take 2 x 28 + 2 + 4 = 62, which would start them at 100 - 8 -
    // 62 + 2 = 32, on top of the title. The start is held at the title's right edge plus 8
    // instead: 68 + 8 = 76.
    const std::vector<SwitcherSegment> narrow = sidebar_switcher_layout({0, 0, 100, 600}, title, 0);
    EXPECT_FLOAT_EQ(narrow[0].x, 76) << "never over the title";
}

TEST(Widgets, EdgeFadeCheckboxAndMessagePlacement)
{
    vorn::render::testing::PixelBuffer buffer(40, 20, 0xFF000000U);
    vorn::render::Canvas canvas;
    canvas.target = buffer.target();
    canvas.clip = {0, 0, 40, 20};
    const Rgba white{1, 1, 1, 1};
    paint_edge_fade(canvas, {0, 0, 0.4F, 4}, white, false);
    EXPECT_NE(buffer.at(0, 1), 0xFF000000U) << "a fade under a pixel wide paints one column";
    paint_edge_fade(canvas, {10, 0, 10, 4}, white, false);
    // White over black makes any one channel a measure of the fade's strength, so comparing the
    // low byte is enough. The fades use separate columns, so none disturbs another's samples.
    EXPECT_LT(buffer.at(10, 1) & 0xFF, buffer.at(15, 1) & 0xFF);
    EXPECT_LT(buffer.at(15, 1) & 0xFF, buffer.at(19, 1) & 0xFF) << "growing toward the right";
    paint_edge_fade(canvas, {20, 0, 10, 4}, white, true);
    EXPECT_GT(buffer.at(20, 1) & 0xFF, buffer.at(29, 1) & 0xFF) << "reversed";

    const Rect clip{0, 0, 40, 20};
    paint_checkbox(canvas, CheckState::Off, white, white, white, clip, 8, 12);
    EXPECT_EQ(buffer.at(8, 12), 0xFF000000U) << "off is an outline";
    EXPECT_NE(buffer.at(2, 12), 0xFF000000U);
    // The last colour is black like the background, so a changed pixel at (22, 8) has to come from
    // the fill.
    paint_checkbox(canvas, CheckState::On, white, white, {0, 0, 0, 1}, clip, 26, 12);
    EXPECT_NE(buffer.at(22, 8), 0xFF000000U) << "on is filled";

    // Without fonts only the placement is computed: a short area keeps the top 16 px down.
    const CenteredMessageRects rects{{0, 100, 300, 50}, 0, 20};
    EXPECT_FLOAT_EQ(paint_centered_message(canvas, Theme{}, rects, "Empty", std::nullopt, 13, 12),
                    116 + 22);
    // With enough height the 22-px line is centred on y 180, so it starts at 169 and the returned
    // bottom is 191.
    const CenteredMessageRects tall{{0, 0, 300, 400}, 0, 400};
    EXPECT_FLOAT_EQ(paint_centered_message(canvas, Theme{}, tall, "Empty", std::nullopt, 13, 12),
                    180 - 11 + 22);
}

TEST(Widgets, WrapParagraphsKeepsBlankLines)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::vector<std::string> lines =
        wrap_paragraphs(*fonts, "first line\n\nthird paragraph that wraps", 12, 80);
    // Two lines for the first paragraph and the blank, plus at least two for the third, which is
    // too wide for 80 px. The blank has to survive as an empty string, or the paragraphs would run
    // together.
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[0], "first line");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 5), "third");
    EXPECT_FLOAT_EQ(text_widest_piece(*fonts, "a\nbbb\ncc", '\n', 12),
                    vorn::render::text_measure_width(*fonts, ui_font(12), "bbb"));
    EXPECT_EQ(text_widest_piece(*fonts, "", '\n', 12), 0);
}

} // namespace
} // namespace quorv::app
