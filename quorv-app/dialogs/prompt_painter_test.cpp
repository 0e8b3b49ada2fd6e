/*
 * Exercises the prompt dialog from its geometry to its painted picture. The first tests check
 * plain functions: the dialog's rectangle, the equality of prompt kinds and the points that
 * overlays cover. The middle ones open a prompt on a window, feed it keys, text or pointer events,
 * and read the effect from the document or the field. The layout rectangles they need are written
 * by hand, so most tests run without painting. The last one paints two dialogs and compares them
 * with a stored image.
 */
#include "quorv-app/dialogs/prompt_painter.h"

#include "quorv-app/app/app.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/panes/areas.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::size_t open_numbered_document(WindowState& window, int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "line " + std::to_string(i) + "\n";
    const std::size_t index = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope(text)));
    window.docs.active = index;
    return index;
}

std::uint64_t caret_line(const WindowState& window, std::size_t index)
{
    const editor::Document& doc = window.docs.docs[index];
    return core::text_char_to_line(doc.text, doc.selection.head).value();
}

TEST(InputPrompt, DialogWidthByKind)
{
    // 300 px less 20 on each side leaves 260, under the 320 of a go-to prompt. So x is 100 + 20
    // and y is 40 + 8.
    const Rect narrow{100, 40, 300, 500};
    EXPECT_EQ(input_dialog_rect(narrow, PromptTag::GoToLine), (Rect{120, 48, 260, 36}));
    // The full 480 px fits. Centring gives (601 - 480) / 2 = 60.5, and the expected 61 pins the
    // rounding to whole pixels.
    const Rect wide{0, 40, 601, 500};
    EXPECT_EQ(input_dialog_rect(wide, PromptTag::Stash), (Rect{61, 48, 480, 36}));
    // 30 px less both 20 px margins would be negative, so the width has to stop at 0.
    EXPECT_EQ(input_dialog_rect({0, 0, 30, 10}, PromptTag::NewTag).width, 0);
}

// Only the payload that a tag uses counts: the commit for a new tag, the direction for a Vim
// search, the paths for stashed paths. A plain stash uses none, so its differing commit strings
// are ignored.
TEST(InputPrompt, KindsCompareByTheirPayload)
{
    const auto tag = [](std::string commit) {
        return InputPromptKind{PromptTag::NewTag, {}, std::move(commit), false};
    };
    const auto search = [](bool backward) {
        return InputPromptKind{PromptTag::VimSearch, {}, {}, backward};
    };
    const InputPromptKind stash{PromptTag::Stash, {}, "ignored", false};
    const InputPromptKind other_stash{PromptTag::Stash, {}, "other", false};
    EXPECT_FALSE(prompt_kind_eq(tag("abc"), tag("abd")));
    EXPECT_TRUE(prompt_kind_eq(tag("abc"), tag("abc")));
    EXPECT_TRUE(prompt_kind_eq(stash, other_stash));
    EXPECT_FALSE(prompt_kind_eq(search(false), search(true)));
    EXPECT_FALSE(prompt_kind_eq(stash, InputPromptKind{PromptTag::StashPaths, {}, {}, false}));
    EXPECT_FALSE(prompt_kind_eq(InputPromptKind{PromptTag::StashPaths, {"a"}, {}, false},
                                InputPromptKind{PromptTag::StashPaths, {"b"}, {}, false}));
}

TEST(InputPrompt, OverlaysCoverPoints)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // The box spans x 100 to 300 and y 50 to 150. The left and top edges belong to it, the right
    // and bottom ones do not.
    window.layout.picker = {100, 50, 200, 100};
    EXPECT_FALSE(point_in_picker(window, 150, 60)) << "the picker is closed";
    window.layout_inputs.picker.open = true;
    EXPECT_TRUE(point_in_picker(window, 100, 50));
    EXPECT_TRUE(point_in_picker(window, 299.5F, 149.5F));
    EXPECT_FALSE(point_in_picker(window, 300, 100)) << "the right edge is outside";
    EXPECT_FALSE(point_in_picker(window, 150, 150)) << "the bottom edge is outside";
    // An open context menu covers the whole window, so even a point far from the picker's box
    // counts.
    window.frame.context_menu_open = true;
    EXPECT_TRUE(point_in_picker(window, 5, 5));
}

TEST(InputPrompt, GoToLineMovesTheCaretWhileTyping)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200;
    const std::size_t doc = open_numbered_document(window, 100);
    // A leftover owner of input method text, which opening the prompt has to clear.
    window.input.preedit_field = "stale";
    prompt_open(window, InputPromptKind{}, go_to_line_field());
    EXPECT_EQ(window.focus, FocusArea::Prompt);
    EXPECT_TRUE(window.input.preedit_field.empty());

    EXPECT_TRUE(prompt_field_key(window, testing::key_press('1', "1")));
    EXPECT_EQ(caret_line(window, doc), 0U);
    EXPECT_TRUE(prompt_field_key(window, testing::key_press('2', "2")));
    EXPECT_EQ(caret_line(window, doc), 11U) << "line 12, live";
    // The refused letter still counts as handled, so it can't fall through to the editor as typed
    // text.
    EXPECT_TRUE(prompt_field_key(window, testing::key_press('x', "x")));
    EXPECT_EQ(window.prompt.field->text, "12") << "the filter refuses letters";

    // Escape closes the prompt but does not take the caret back to where it was before the
    // preview.
    EXPECT_TRUE(prompt_field_key(window, testing::key_press(key::escape)));
    EXPECT_FALSE(prompt_is_open(window));
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_EQ(caret_line(window, doc), 11U);

    prompt_open(window, InputPromptKind{}, go_to_line_field());
    prompt_field_key(window, testing::key_press('7', "7"));
    EXPECT_TRUE(prompt_field_key(window, testing::key_press(key::enter)));
    EXPECT_FALSE(prompt_is_open(window));
    EXPECT_EQ(caret_line(window, doc), 6U);
}

TEST(InputPrompt, UndoInTheFieldFollowsUp)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    const std::size_t doc = open_numbered_document(window, 50);
    prompt_open(window, InputPromptKind{}, go_to_line_field());
    TextField& field = *window.prompt.field;
    field_type_text(window, field, "30");
    // With the caret at the front, the 4 goes before the 30 and makes 430, beyond the document's
    // 50 numbered lines.
    field_move_caret(field, 0, false);
    field_type_text(window, field, "4");
    EXPECT_EQ(caret_line(window, doc), 50U) << "430 is past the end: the last line";
    field_command_undo_redo(window, field, true);
    EXPECT_EQ(field.text, "30");
    EXPECT_EQ(caret_line(window, doc), 29U);
}

TEST(InputPrompt, GoToOffsetSelectsTheByteInTheHexView)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    const std::size_t doc = open_numbered_document(window, 3);
    editor::Document& document = window.docs.docs[doc];
    document.hex_view = std::make_unique<editor::HexView>();
    // With 100 bytes the last valid offset is 99, which is where the typed 500 ends up.
    document.hex_view->size = 100;
    // The order matters, as all cases share one hex view. The last two hold no number and must
    // leave the selection alone, so they expect the 99 left by the 500 case.
    const struct {
        const char* typed;
        std::uint64_t head;
    } cases[] = {{"0x1f", 31}, {"42", 42}, {"500", 99}, {"", 99}, {"0x", 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TextField field;
        text_field_insert(field, c.typed);
        prompt_open(window, InputPromptKind{PromptTag::GoToOffset, {}, {}, false},
                    std::move(field));
        prompt_submit(window);
        EXPECT_FALSE(prompt_is_open(window));
        EXPECT_EQ(document.hex_view->head, c.head);
        EXPECT_EQ(document.hex_view->anchor, c.head);
    }
}

TEST(InputPrompt, PressAndDragSelectInTheField)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // The 480 px dialog is centred in 600, so it covers x 60 to 540 and y 8 to 44. The press at x
    // 10 misses it and the one at 201 hits it.
    window.layout.main = {0, 0, 600, 400};
    window.focus = FocusArea::Editor;
    TextField field;
    text_field_insert(field, "abc");
    // As the last paint left it: one grapheme every 10 px from x 200.
    field.layout.text = field.text;
    field.layout.positions = {{0, 0.0F}, {1, 10.0F}, {2, 20.0F}, {3, 30.0F}};
    field.layout.rect = {200, 8, 200, 36};
    prompt_open(window, InputPromptKind{PromptTag::Stash, {}, {}, false}, std::move(field));
    // Opening the prompt took the focus. It is handed back to the editor so that the press below
    // can be seen to take it.
    window.focus = FocusArea::Editor;

    EXPECT_FALSE(prompt_pointer_press(window, 10, 20)) << "outside the dialog";
    ASSERT_TRUE(prompt_pointer_press(window, 201, 20));
    EXPECT_EQ(window.focus, FocusArea::Prompt);
    // 222 lies 22 px into the text, nearest to the boundary at 20 px, which is offset 2. The
    // anchor stays at 0, where the press landed.
    EXPECT_TRUE(prompt_pointer_drag(window, 222));
    EXPECT_EQ(window.prompt.field->anchor, 0U);
    EXPECT_EQ(window.prompt.field->caret, 2U);
    prompt_pointer_release(window);
    EXPECT_FALSE(prompt_pointer_drag(window, 240));
    EXPECT_EQ(window.prompt.field->caret, 2U) << "the drag ended with the release";
}

TEST(InputPrompt, MatchesReviewedGolden)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // The prompt's texts come from the message bundles: the picture is of the English ones.
    const i18n::UiLanguage language = i18n::current_ui_language();
    i18n::set_ui_language(i18n::UiLanguage::English);
    // The destructor puts the language back on every way out, including the early returns of the
    // ASSERT macros, so later tests keep theirs.
    struct Restore {
        i18n::UiLanguage language;
        ~Restore() { i18n::set_ui_language(language); }
    } restore{language};
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.main = {0, 0, 420, 120};
    open_numbered_document(window, 1234);
    prompt_open(window, InputPromptKind{}, go_to_line_field());
    field_type_text(window, *window.prompt.field, "120:14");
    // Offset 4 is just after the colon, and the caret stands at the end, so the picture shows 14
    // selected.
    window.prompt.field->anchor = 4;
    window.input.caret_on = true;

    const Theme& theme = *window.theme;
    vorn::render::testing::TextCanvas surface(*fonts, 420, 120, 1, 5,
                                              vorn::render::color_pack_argb(theme.card));
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;
    paint_input_dialog(window, surface.canvas);
    // A second prompt below: a stash message, unfocused, showing its placeholder.
    window.layout.main.y = 56;
    // The kind and the field are swapped in place, since opening a second prompt would move the
    // focus to it. With y at 56 the dialog starts at 64, clear of the first, which ends at 44.
    window.prompt.kind.tag = PromptTag::Stash;
    window.prompt.field.emplace();
    window.focus = FocusArea::Editor;
    paint_input_dialog(window, surface.canvas);
    vorn::render::canvas_flush_deferred_batch(surface.canvas);

    // Checked after both paints, so the unfocused second one must not have cleared what the first
    // one set.
    ASSERT_TRUE(window.frame.ime_area) << "the focused field places the input method";
    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(surface.buffer, "input_prompt_s1", 2, "quorv-app");
    ASSERT_TRUE(result.found) << "golden image missing";
    ASSERT_TRUE(result.same_size);
    EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
}

} // namespace
} // namespace quorv::app
