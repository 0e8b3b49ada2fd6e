/*
 * Pins down the status bar's wording, its lookup of a repository head, and its painted result. The
 * text tests build documents, hex views or a window in memory and compare the returned strings and
 * hit ids, with the interface language held at English by a shared fixture. The repository test
 * writes small folder trees to a temporary directory and reads them back. The golden test paints
 * twice: the first pass records where the position item lies, the second puts the pointer there,
 * and those pixels are compared with a stored image.
 */
#include "quorv-app/status_bar/status_bar.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/cards/notice_cards.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/language.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Runs a test body in English and puts the language back.
class English : public ::testing::Test {
protected:
    // The language is global state, so the current one is read before it is replaced; the other
    // order would save English and lose the caller's choice.
    void SetUp() override
    {
        before = i18n::current_ui_language();
        (void)i18n::set_ui_language(i18n::UiLanguage::English);
    }
    void TearDown() override { (void)i18n::set_ui_language(before); }

    i18n::UiLanguage before = i18n::UiLanguage::English;
};

class StatusBarTexts : public English {};

editor::Document five_lines()
{
    return editor::doc_new(1, core::Rope("one\ntwo\nthree\nfour\nfive\n"));
}

TEST_F(StatusBarTexts, PositionItemCountsSelectionsCharactersAndLines)
{
    struct Case {
        const char* name;
        std::vector<core::SelRange> ranges;
        std::string text;
    };
    auto range = [](std::size_t anchor, std::size_t head) {
        return core::SelRange{CharIndex(anchor), CharIndex(head)};
    };
    const Case cases[] = {
        {"a caret", {range(9, 9)}, "3:2"},
        {"within one line", {range(8, 10)}, "3:3 (2 characters selected)"},
        // The selection ends at the start of line 5, which does not count.
        {"3:1 to 5:1", {range(8, 19)}, "5:1 (11 characters, 2 lines selected)"},
        {"two carets", {range(0, 0), range(4, 4)}, "2 selections"},
        {"two ranges", {range(0, 3), range(4, 8)}, "2 selections (7 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps one case's cursors out of the next.
        editor::Document doc = five_lines();
        core::cursors_set_from_positions(doc, c.ranges, 0);
        EXPECT_EQ(status_selection_text(doc), c.text);
    }
}

TEST_F(StatusBarTexts, IndentationLineEndingAndMessages)
{
    // Width and tab size differ on purpose, to show which of them each mode prints: the width for
    // spaces, the tab size for tabs.
    EXPECT_EQ(indent_status_label(true, 4, 8), "Spaces: 4");
    EXPECT_EQ(indent_status_label(false, 4, 8), "Tab Size: 8");

    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document doc = five_lines();
    // Line ending and title are set while the document is still a local, because it is moved into
    // the window's set below.
    doc.line_ending = core::LineEnding::CrLf;
    doc.special_title = "Output";
    editor::docs_insert_open(window.docs, std::move(doc));
    window.docs.active = 0;
    const std::vector<StatusItem> items = status_editor_items(window);
    ASSERT_EQ(items.size(), 5U);
    EXPECT_EQ(items[1].text, "CRLF");
    EXPECT_EQ(items[0].hit, status_hit::position);
    EXPECT_EQ(items[1].hit, status_no_hit) << "a special tab offers no line-ending menu";
    EXPECT_EQ(items[4].text, "Plain Text");

    EXPECT_FALSE(status_line_message(window));
    window.notices.status = StatusMessage{"Saved", window.clock->now()};
    EXPECT_EQ(status_line_message(window), "Saved");
    // The "Saved" notice is still in place, so the next check also proves that a pending chord
    // wins over it.
    window.pending_chord = PendingChord{FocusArea::Editor, *key_chord_parse("ctrl+k"), {}};
    EXPECT_EQ(status_line_message(window),
              "(Ctrl+K) was pressed. Waiting for the second key of the chord\xE2\x80\xA6");
}

TEST_F(StatusBarTexts, HexViewShowsTheOffsetAndSelectedBytes)
{
    editor::HexView hex;
    // The data ends at 0x20, so of a selection from 0x10 to 0x30 only 0x10 to 0x1F count, which
    // makes 16 bytes. The offset itself is not clamped and still reads 0x30.
    hex.size = 0x20;
    hex.anchor = 0x10;
    hex.head = 0x10;
    EXPECT_EQ(status_hex_text(hex), "Offset 0x10");
    // The selection runs past the data's end: only the bytes that exist count.
    hex.head = 0x30;
    EXPECT_EQ(status_hex_text(hex), "Offset 0x30, 16 bytes selected");
    hex.anchor = 0x3A;
    hex.head = 0x2F;
    EXPECT_EQ(status_hex_text(hex), "Offset 0x2F") << "nothing of it lies in the data";
}

TEST(StatusGit, RepositoryHeadsOfBranchesWorktreesAndDetachedCommits)
{
    quorv::testing::TempDir dir;
    // The search climbs through parent folders, so this relies on the temporary directory not
    // lying inside a repository itself.
    EXPECT_FALSE(read_repository_head(dir.path().string())) << "no repository";

    dir.write("repo/.git/HEAD", "ref: refs/heads/feature/status\n");
    dir.write("repo/src/deep/file.txt", "");
    // Starts two folders below the one holding ".git", so the head is found only by climbing. The
    // branch name keeps its own slash: just "refs/heads/" is dropped.
    const StatusGitHead branch = *read_repository_head((dir.path() / "repo/src/deep").string());
    EXPECT_EQ(branch.name, "feature/status");
    EXPECT_FALSE(branch.detached);
    EXPECT_EQ(status_git_label(&branch), "feature/status");

    // A linked worktree names its git folder in a ".git" file, relative to itself.
    dir.write("wt/.git", "gitdir: ../real/worktrees/wt\n");
    // A bare hash instead of a "ref:" line means a detached head, shown by its first seven digits.
    // The path "../real" is resolved from "wt", not from the working directory.
    dir.write("real/worktrees/wt/HEAD", "0123456789abcdef0123456789abcdef01234567\n");
    const StatusGitHead detached = *read_repository_head((dir.path() / "wt").string());
    EXPECT_TRUE(detached.detached);
    EXPECT_EQ(status_git_label(&detached), "(0123456)");

    // The ".git" folder exists here, but its HEAD is neither a reference nor a hash, which gives
    // no head rather than a garbage name.
    dir.write("broken/.git/HEAD", "garbage\n");
    EXPECT_FALSE(read_repository_head((dir.path() / "broken").string()));
    EXPECT_EQ(status_git_label(nullptr), "");
}

class StatusBarGolden : public English {
protected:
    void SetUp() override
    {
        // The override hides the base version, so it must be called by hand for English to be set
        // and the old language saved. Skipping for lack of fonts leaves out the test body, but
        // TearDown still runs and restores the language.
        English::SetUp();
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    vorn::render::FontSystemRef fonts;
};

TEST_F(StatusBarGolden, ItemsBranchNoticesAndTooltipMatchGolden)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout_inputs.width = 900;
    window.layout_inputs.height = 300;
    window.layout_inputs.scale = 1;
    window.layout = compute_window_layout(window.layout_inputs);
    editor::Document doc =
        editor::doc_new(7, core::Rope("fn main() {\n    println!(\"hi\");\n}\n"));
    doc.path = "/work/demo/src/main.rs";
    if (const syntax::LanguageDef* rust = syntax::syntax_builtin_language_for_file("main.rs"))
        editor::doc_set_language(doc, syntax::edit_language(*rust));
    doc.selection = core::SelRange::caret(CharIndex(16));
    editor::docs_insert_open(window.docs, std::move(doc));
    window.docs.active = 0;
    // Matches the folder of the document's path, so painting sees no change of folder and starts
    // no background read; the branch shown is the one set here.
    window.frame.status_bar.git_folder = "/work/demo/src";
    window.frame.status_bar.git_head = StatusGitHead{"feature/status", false};
    Notice saved;
    saved.text = "Saved 3 files";
    push_notice(window, saved);
    Notice failed;
    failed.text = "The project file could not be read";
    failed.detail = "quorv.json: unexpected character at line 4";
    failed.kind = NoticeKind::Error;
    failed.action = NoticeAction{NoticeAction::Kind::OpenProject, "Open Project", ""};
    push_notice(window, failed);

    const Theme& theme = *window.theme;
    vorn::render::testing::TextCanvas surface(*fonts, 900, 300, 1, 5,
                                              vorn::render::color_pack_argb(theme.frame));
    // The canvas keeps a plain pointer to this, so it has to stay alive through both paints.
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;
    auto paint = [&] {
        // Hit records are cleared before each pass so that lookups see the latest paint alone. The
        // tooltip layer comes after the bar, whose elements it describes.
        frame_hits_reset(window.frame.hits);
        paint_status_bar(window, surface.canvas);
        paint_notice_cards(window, surface.canvas);
        paint_tooltip_layer(window, surface.canvas);
        vorn::render::canvas_flush_deferred_batch(surface.canvas);
    };
    paint();
    // The position item is clickable, and resting on it shows its tooltip.
    const UiTarget position = ui_target_byte(UiTag::StatusItem, status_hit::position);
    const std::optional<Rect> item = frame_hits_rect_of(window.frame.hits, position);
    ASSERT_TRUE(item);
    EXPECT_TRUE(frame_hits_rect_of(window.frame.hits,
                                   ui_target_byte(UiTag::StatusItem, status_hit::settings)));
    EXPECT_TRUE(
        frame_hits_rect_of(window.frame.hits, ui_target_words(UiTag::NoticeSecondButton, 2)))
        << "the close button of the newest notice";
    // Four pixels inside the recorded corner puts the pointer on the item. The hover card is
    // marked as shown directly, so the test needs no waiting time.
    window.frame.pointer = {position, item->x + 4, item->y + 4, true};
    window.input.hover_card.target = position;
    window.input.hover_card.shown = true;
    // Wipes the first pass back to the frame colour; otherwise translucent and smoothed edges
    // would be blended twice and differ from the golden image.
    surface.buffer.pixels.assign(surface.buffer.pixels.size(),
                                 vorn::render::color_pack_argb(theme.frame));
    paint();
    ASSERT_TRUE(window.frame.tooltip.last_shown);
    EXPECT_TRUE(window.frame.tooltip.last_shown->text.starts_with("Go to Line"));

    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(surface.buffer, "status_bar_s1", 2, "quorv-app");
    ASSERT_TRUE(result.found) << "golden image missing";
    ASSERT_TRUE(result.same_size);
    EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
}

} // namespace
} // namespace quorv::app
