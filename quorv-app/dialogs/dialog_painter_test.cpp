/*
 * Checks the modal dialog's geometry, its pointer input and its painted picture. The layout tests
 * call the layout function directly with a fixed area and font sizes and compare exact pixels, so
 * a change to the painter's constants shows up here. The input tests need no fonts: they set the
 * rectangles by hand or never look at them. The last test paints a whole dialog through
 * paint_popups and compares it with a stored image.
 */
#include "quorv-app/dialogs/dialog_painter.h"

#include "quorv-app/app/app.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/label.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

// Loads fixed fonts so that text measures do not depend on the system's choice, and skips its
// tests where those fonts are not installed.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    vorn::render::FontSystemRef fonts;
    const DialogSizes sizes{13, 12};
    const Rect area{0, 0, 900, 700};
};

// The title is short, so the button row or the minimum width decides how wide the dialog gets.
ModalDialog dialog_with_buttons(std::vector<DialogButton> buttons)
{
    ModalDialog dialog;
    dialog.title = "Delete?";
    dialog.buttons = std::move(buttons);
    return dialog;
}

TEST_F(DialogTest, ButtonsLineUpFromTheRightWithAMinimumWidth)
{
    const ModalDialog dialog = dialog_with_buttons({
        {"OK", dialog_role_plain},
        {"No", dialog_role_cancel},
        {"Delete every file in the folder for good", 'd', DialogButtonStyle::Destructive},
    });
    const DialogLayout layout = modal_dialog_layout(*fonts, dialog, area, sizes);
    ASSERT_EQ(layout.buttons.size(), 3U);
    // Both short labels stay under the minimum with their 28 px of padding, so 72 applies.
    EXPECT_EQ(layout.buttons[0].width, 72);
    EXPECT_EQ(layout.buttons[1].width, 72);
    const float long_width =
        vorn::render::text_measure_width(*fonts, ui_font(13), dialog.buttons[2].label) + 28;
    EXPECT_FLOAT_EQ(layout.buttons[2].width, long_width);
    EXPECT_EQ(layout.buttons[0].right(), layout.rect.right() - 20);
    // Each later button lies 8 px to the left of the one before it.
    EXPECT_EQ(layout.buttons[1].right(), layout.buttons[0].x - 8);
    EXPECT_EQ(layout.buttons[2].right(), layout.buttons[1].x - 8);
    for (const Rect& button : layout.buttons) {
        EXPECT_EQ(button.height, 28);
        EXPECT_EQ(button.bottom(), layout.rect.bottom() - 20);
    }
}

TEST_F(DialogTest, HeightFollowsTheWrappedLinesAndTheDialogIsCentred)
{
    ModalDialog dialog = dialog_with_buttons({{"OK", dialog_role_plain}, {"Cancel", -1}});
    dialog.title = "First line\nSecond line";
    dialog.text = "one\ntwo\nthree";
    const DialogLayout layout = modal_dialog_layout(*fonts, dialog, area, sizes);
    EXPECT_EQ(layout.title_lines.size(), 2U);
    EXPECT_EQ(layout.detail_lines.size(), 3U);
    EXPECT_EQ(layout.rect.height, 188);
    EXPECT_EQ(layout.rect.width, 320) << "the narrowest dialog";
    // Centred: (900 - 320) / 2 = 290 across and (700 - 188) / 2 = 256 down.
    EXPECT_EQ(layout.rect.x, 290);
    EXPECT_EQ(layout.rect.y, 256);

    // One unbroken word far wider than the limit must be split inside the word, as it has no space
    // to break at.
    dialog.title = std::string(400, 'w');
    const DialogLayout wide = modal_dialog_layout(*fonts, dialog, area, sizes);
    EXPECT_EQ(wide.rect.width, 460);
    EXPECT_GT(wide.title_lines.size(), 1U) << "a long title wraps";

    const DialogLayout narrow = modal_dialog_layout(*fonts, dialog, {0, 0, 300, 400}, sizes);
    // The area's 300 px less 32 gives 268, which is below the usual minimum of 320.
    EXPECT_EQ(narrow.rect.width, 268);
    const DialogLayout tiny = modal_dialog_layout(*fonts, dialog, {0, 0, 100, 400}, sizes);
    // 100 less 32 would be 68, so the floor of 160 applies although it exceeds the area.
    EXPECT_EQ(tiny.rect.width, 160);
}

TEST_F(DialogTest, CheckboxStopsShortOfTheButtons)
{
    ModalDialog dialog = dialog_with_buttons({{"Move", dialog_role_plain}, {"Cancel", -1}});
    // The label is much wider than any dialog may be, so the checkbox must be cut to the room left
    // of the buttons.
    dialog.checkbox = DialogCheckbox{std::string(200, 'x'), false};
    const DialogLayout layout = modal_dialog_layout(*fonts, dialog, area, sizes);
    ASSERT_TRUE(layout.checkbox);
    EXPECT_EQ(layout.checkbox->x, layout.rect.x + 20);
    // The last button is the leftmost, hence the one the checkbox has to stay clear of.
    EXPECT_EQ(layout.checkbox->right(), layout.buttons.back().x - 20);
}

TEST(DialogInput, PointerPressesButtonsAndTogglesTheCheckbox)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    std::vector<std::pair<std::size_t, bool>> answers;
    ModalDialog dialog = dialog_with_buttons({{"Yes", dialog_role_plain}, {"No", -1}});
    dialog.checkbox = DialogCheckbox{"Don't ask", false};
    // Records which button was pressed and the state of the checkbox at that moment; returning
    // none sends no further message.
    dialog.action = [&answers](std::size_t button, bool checked) -> std::optional<AppMessage> {
        answers.emplace_back(button, checked);
        return std::nullopt;
    };
    // No frame is painted here, so the rectangles a press is tested against are given by hand: the
    // first button spans x 200 to 272, the second 120 to 192 and the checkbox 20 to 100.
    dialog.layout.buttons = {{200, 100, 72, 28}, {120, 100, 72, 28}};
    dialog.layout.checkbox = Rect{20, 100, 80, 28};
    dialog_open(window, std::move(dialog));

    // x 110 falls in the gap between the checkbox and the second button, so nothing may be
    // answered or closed.
    dialog_pointer_press(window, 110, 110);
    EXPECT_TRUE(window.modal) << "between the buttons";
    dialog_pointer_press(window, 30, 110);
    EXPECT_TRUE(window.modal->checkbox->checked);
    // x 150 is inside the second button: the answer is index 1 together with the box ticked just
    // before.
    dialog_pointer_press(window, 150, 110);
    EXPECT_FALSE(window.modal);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0], std::make_pair(std::size_t{1}, true));
}

TEST(DialogInput, SecondDialogIsRefusedWithANotice)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // With the status bar hidden, the refusal is expected in the stack of notices, which is where
    // the test looks for it.
    window.status_bar_shown = false;
    EXPECT_TRUE(dialog_try_open(window, dialog_with_buttons({{"First", dialog_role_plain}})));
    EXPECT_FALSE(dialog_try_open(window, dialog_with_buttons({{"Second", dialog_role_plain}})));
    ASSERT_TRUE(window.modal);
    EXPECT_EQ(window.modal->buttons[0].label, "First");
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].text,
              i18n::format_localized_message_current("common-close-dialog-first"));
}

TEST_F(DialogTest, MatchesReviewedGolden)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // Must match the canvas size, because the popup painter centres the dialog in this rectangle
    // and covers it with the scrim.
    window.layout.window = {0, 0, 560, 300};
    ModalDialog dialog;
    dialog.title = "Do you want to save the changes you made to \u201Cnotes.md\u201D?";
    dialog.text = "Your changes will be lost if you don\u2019t save them.";
    dialog.buttons = {{"Save", dialog_role_plain},
                      {"Don\u2019t Save", 'd', DialogButtonStyle::Destructive},
                      {"Cancel", dialog_role_cancel}};
    dialog.checkbox = DialogCheckbox{"Don\u2019t ask again", true};
    dialog_open(window, std::move(dialog));

    const Theme& theme = *window.theme;
    vorn::render::testing::TextCanvas surface(*fonts, 560, 300, 1, 5,
                                              vorn::render::color_pack_argb(theme.card));
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;
    paint_popups(window, surface.canvas);
    // Deferred drawing reaches the buffer only with this flush, so it has to come before the
    // comparison.
    vorn::render::canvas_flush_deferred_batch(surface.canvas);

    ASSERT_TRUE(window.modal);
    EXPECT_EQ(window.modal->layout.buttons.size(), 3U) << "painting records the buttons";
    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(surface.buffer, "modal_dialog_s1", 2, "quorv-app");
    // The image must exist and have the same size before a count of differing pixels means
    // anything.
    ASSERT_TRUE(result.found) << "golden image missing";
    ASSERT_TRUE(result.same_size);
    EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
}

} // namespace
} // namespace quorv::app
