/*
 * Runs the multi-cursor commands in a window of a fresh app and checks the cursors, the text and
 * the notices they leave. The limit is tested from both sides: select-all keeps the first 10,000
 * occurrences, while replace-all refuses anything beyond that number. Expected notices are
 * formatted by the same localization call as the real ones, so these checks hold in whatever
 * language is current. One test fixes the English wording itself.
 */
#include "quorv-app/editor_commands/multi_cursor.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::notices;
using testing::open_text;
using testing::repeated;

TEST(SelectAllOccurrences, KeepsTheFirstTenThousandWithOneNotice)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, repeated("word x\n", 25'000));
    cmd_select_all_occurrences(window);
    const core::Selection cursors = core::cursor_collect_selections(doc);
    ASSERT_EQ(cursors.ranges.size(), 10'000U);
    // A row takes 7 chars, so the last kept "word", number 9,999 from zero, covers chars 69,993 to
    // 69,997.
    EXPECT_EQ(cursors.ranges.back(),
              (core::SelRange{CharIndex(9'999 * 7), CharIndex(9'999 * 7 + 4)}));
    EXPECT_EQ(notices(window), std::vector<std::string>{i18n::format_localized_message_current(
                                   "editor-too-many-matches", {{"count", std::int64_t{10'000}}})});
}

TEST(SelectAllOccurrences, WholeWordFromACaretAndThePrimaryBeforeTheSelection)
{
    struct Case {
        const char* name;
        core::SelRange selection;
        std::size_t cursors;
        std::size_t primary;
    };
    // "ab abc ab\nab"
    const Case cases[] = {
        {"caret in the first word: whole words only", core::SelRange::caret(CharIndex(1)), 3, 0},
        {"the word selected by hand: every occurrence", {CharIndex(0), CharIndex(2)}, 4, 0},
        {"selection after every occurrence", {CharIndex(10), CharIndex(12)}, 4, 3},
        {"caret in the last word", core::SelRange::caret(CharIndex(11)), 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app{nullptr};
        WindowState& window = app_add_window(app);
        editor::Document& doc = open_text(window, "ab abc ab\nab");
        doc.selection = c.selection;
        cmd_select_all_occurrences(window);
        const core::Selection cursors = core::cursor_collect_selections(doc);
        EXPECT_EQ(cursors.ranges.size(), c.cursors);
        EXPECT_EQ(cursors.primary, c.primary);
        EXPECT_TRUE(notices(window).empty());
    }
}

TEST(ReplaceAllInDocument, RunsAtTheLimitAndIsRefusedBeyondIt)
{
    // A new app for each count keeps the notices of the first run out of the second.
    for (const int count : {10'000, 10'001}) {
        SCOPED_TRACE(count);
        App app{nullptr};
        WindowState& window = app_add_window(app);
        editor::Document& doc = open_text(window, repeated("x-", count));
        editor::FindState find;
        find.query = "x";
        find.options.match_case = true;
        find.replacement = "yy";
        editor::find_refresh_for_doc(find, doc);
        // The search is driven to its end by repeated refreshes, since the command refuses one
        // that is pending. The guard ends the loop if tag 2 does not come, and the checks below
        // then fail instead of the test hanging.
        for (int guard = 0; find.progress.tag != 2 && guard < 100'000; ++guard)
            editor::find_refresh_for_doc(find, doc);
        cmd_replace_all_in_document(window, find);
        const std::string text =
            core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
        if (count == 10'000) {
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of 30,000
            // chars.
            EXPECT_TRUE(text == repeated("yy-", count));
            EXPECT_EQ(notices(window),
                      std::vector<std::string>{i18n::format_localized_message_current(
                          "editor-replaced", {{"count", std::int64_t{count}}})});
        } else {
            EXPECT_TRUE(text == repeated("x-", count));
            EXPECT_EQ(notices(window),
                      std::vector<std::string>{
                          i18n::format_localized_message_current("editor-replace-all-too-many")});
        }
    }
}

TEST(ReplaceAllInDocument, TheCountIsWordedByThePluralRule)
{
    // Names the language outright, because the plural form depends on it: the count 1 selects the
    // singular and 3 the plural.
    EXPECT_EQ(i18n::format_localized_message(i18n::UiLanguage::English, "editor-replaced",
                                             {{"count", std::int64_t{1}}}),
              "Replaced 1 occurrence");
    EXPECT_EQ(i18n::format_localized_message(i18n::UiLanguage::English, "editor-replaced",
                                             {{"count", std::int64_t{3}}}),
              "Replaced 3 occurrences");
}

TEST(ReplaceAllInDocument, ReadOnlyDocumentsChangeNothing)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "a a a");
    editor::FindState find;
    find.query = "a";
    find.replacement = "b";
    doc.window_read_only = true;
    const std::uint64_t version = doc.version;
    // The find was not refreshed beforehand, so the read-only notice also shows that this check
    // comes before the one for a pending search.
    cmd_replace_all_in_document(window, find);
    EXPECT_EQ(notices(window), std::vector<std::string>{
                                   i18n::format_localized_message_current("editor-readonly-all")});
    // An equal version shows that no transaction was applied, which comparing the text alone would
    // not prove.
    EXPECT_EQ(doc.version, version);
}

} // namespace
} // namespace quorv::app
