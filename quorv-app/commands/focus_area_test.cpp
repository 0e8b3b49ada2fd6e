/*
 * Checks how the focused area of a window decides the surface for key bindings and the text field
 * for typing. One test builds a window with a Markdown document, then moves the focus from area to
 * area over that same window, so each step relies on the document and view mode set before it.
 */
#include "quorv-app/commands/focus_area.h"

#include "quorv-app/app/app.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/panes/document_set.h"

#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(FocusArea, SurfacesAndFieldsFollowTheFocusedArea)
{
    testing::use_test_thread_as_event_loop();
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // The counter is raised before use, so it holds the id given to this document.
    editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope("# a"));
    editor::doc_set_path(doc, "/tmp/notes.md");
    doc.language = editor::language_for_file_name("notes.md");
    window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    editor::Document& active = window.docs.docs[*window.docs.active];

    EXPECT_EQ(focus_input_surface(window), InputSurface::Editor);
    // An assertion that stops the test, since the Git log case further down needs the preview to
    // be showing.
    ASSERT_TRUE(editor::doc_set_view_mode(active, editor::ViewMode::Live));
    EXPECT_EQ(focus_input_surface(window), InputSurface::MarkdownPreview);

    struct Case {
        FocusArea area;
        InputSurface surface;
        TextField* field;
    };
    const std::vector<Case> cases{
        {FocusArea::FindField, InputSurface::FindBar, &window.find_query},
        {FocusArea::ReplaceField, InputSurface::ReplaceField, &window.find_replace},
        {FocusArea::Prompt, InputSurface::Other, nullptr},
        {FocusArea::SearchResults, InputSurface::SearchView, nullptr},
        {FocusArea::TerminalRenameField, InputSurface::Terminal, nullptr},
        {FocusArea::ChangesList, InputSurface::ChangesList, nullptr},
        // The git log list takes the editor's bindings, also over a Markdown preview.
        {FocusArea::GitLogList, InputSurface::Editor, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.area));
        window.focus = c.area;
        EXPECT_EQ(focus_input_surface(window), c.surface);
        // Pointers are compared, so a copy of the field with equal text would fail.
        EXPECT_EQ(focused_text_field(window), c.field);
    }
    window.focus = FocusArea::Prompt;
    // The same area gave null in the loop above; opening its field is the one difference.
    window.prompt.field = TextField{};
    EXPECT_EQ(focused_text_field(window), &*window.prompt.field);

    // FormField, number 28, is the last area; adding one after it changes both expectations.
    EXPECT_EQ(focus_area_from_number(28), std::optional(FocusArea::FormField));
    EXPECT_EQ(focus_area_from_number(29), std::nullopt);
    // Compositions go to the document in the areas without a field of their own.
    EXPECT_FALSE(focus_area_takes_field_text(FocusArea::Terminal));
    EXPECT_FALSE(focus_area_takes_field_text(FocusArea::Outline));
    EXPECT_TRUE(focus_area_takes_field_text(FocusArea::CommitPanel));
}

} // namespace
} // namespace quorv::app
