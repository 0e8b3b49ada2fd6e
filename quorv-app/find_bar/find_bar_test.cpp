/*
 * Drives the find bar through its actions and commands on real documents and checks the selection,
 * text, focus and notices that result. Most tests type a query, which runs the find for the active
 * document, and then step, replace, switch options or make cursors from the matches. The later
 * tests cover two features beside it: the line filter, which hides lines without a match, and word
 * highlights, a short list kept by the window. The window's bar and query outlive a change of tab,
 * while selections and hidden lines belong to a document.
 */
#include "quorv-app/find_bar/find_bar.h"

#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-editor/find/find_scan.h"
#include "quorv-i18n/localization.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::notices;
using testing::open_text;
using testing::repeated;
using testing::text_of;

core::SelRange range(std::uint64_t anchor, std::uint64_t head)
{
    return {CharIndex(anchor), CharIndex(head)};
}

/// Types a new query into the bar's find field, as the user would.
void type_query(WindowState& window, std::string_view query)
{
    // The old query is selected first so that the typed text replaces it. Unlike field_set_text,
    // typing gets the window too, so the find runs and the selection moves to a match.
    window.focus = FocusArea::FindField;
    text_field_select_all(window.find_query);
    field_type_text(window, window.find_query, query);
}

TEST(FindBar, OpensWithTheWordAtTheCaretAndStepsAroundTheText)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "foo bar foo baz foo");
    find_bar_open(window, false);
    EXPECT_EQ(window.find_query.text, "foo");
    EXPECT_EQ(window.focus, FocusArea::FindField);
    EXPECT_TRUE(window.layout_inputs.find_bar);
    EXPECT_EQ(doc.selection, range(0, 3));

    // The matches are at 0, 8 and 16. The third Next goes past the last one and wraps to 0; the
    // first Previous wraps back from there to 16.
    const std::vector<std::pair<FindBarAction, core::SelRange>> steps{
        {FindBarAction::Next, range(8, 11)},     {FindBarAction::Next, range(16, 19)},
        {FindBarAction::Next, range(0, 3)},      {FindBarAction::Previous, range(16, 19)},
        {FindBarAction::Previous, range(8, 11)},
    };
    for (const auto& [action, expected] : steps) {
        find_bar_action(window, action);
        EXPECT_EQ(doc.selection, expected);
    }

    // Typing moves the selection to the first match from where it stands.
    type_query(window, "ba");
    // "ba" is found at 4 and 12. The selection stood at 8 to 11, so the search starts at 8 and
    // passes over the earlier one.
    EXPECT_EQ(doc.selection, range(12, 14)) << "the first match from the selection's start";
    type_query(window, "zzz");
    find_bar_action(window, FindBarAction::Next);
    EXPECT_EQ(notices(window).back(), i18n::format_localized_message_current("editor-no-match"));

    find_bar_action(window, FindBarAction::Close);
    EXPECT_FALSE(window.editing.find_bar.open);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_FALSE(command_handler_run(window, CommandId::FindNext))
        << "a closed bar leaves the key to others";
}

TEST(FindBar, TypingRevealsTheFirstMatchAroundTheEndAndClearOfTheBar)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc =
        open_text(window, repeated("line\n", 100) + "needle\n" + repeated("line\n", 100));
    window.editing.find_bar.open = true;
    window.layout.text = {0, 40, 800, 600};
    // The bar's bottom is at 54 + 36 = 90, which is 50 px below the text's top at 40, so the top
    // rows are covered. The 100 lines of 5 characters before "needle" put it at 500, on row 100.
    window.layout.find_bar = {400, 54, 380, 36};
    // The caret stands past the only match, whose line is the view's top row, under the bar.
    const CharIndex end = core::text_len_chars(doc.text);
    doc.selection = {end, end};
    doc.scroll_top = 100;
    type_query(window, "needle");
    EXPECT_EQ(doc.selection, range(500, 506)) << "the search goes on from the text's start";
    EXPECT_LE(doc.scroll_top + 2, 100.0) << "the match shows below the bar";
}

TEST(FindBar, OptionSwitchesRunTheFindAgain)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    open_text(window, "Foo foo food");
    window.editing.find_bar.open = true;
    type_query(window, "foo");
    const editor::FindState& find = find_bar_find(window);
    // The count goes through Foo, foo and the start of food: 3 without case, 2 with case, and 1
    // once whole words are asked for as well. `find` refers to the live state, so it follows the
    // switches.
    EXPECT_EQ(find.total, 3U);
    find_bar_action(window, FindBarAction::ToggleCase);
    EXPECT_EQ(find.total, 2U);
    find_bar_action(window, FindBarAction::ToggleWord);
    EXPECT_EQ(find.total, 1U);
    find_bar_action(window, FindBarAction::ToggleCase);
    find_bar_action(window, FindBarAction::ToggleWord);
    find_bar_action(window, FindBarAction::ToggleRegex);
    type_query(window, "fo+d?");
    // The pattern takes Foo, foo and the whole of food, with case and whole word switched off
    // again.
    EXPECT_EQ(find.total, 3U);

    // Hiding the replace row takes the keyboard from its field to the find field.
    find_bar_action(window, FindBarAction::ToggleReplaceRow);
    EXPECT_TRUE(window.layout_inputs.replace_row);
    window.focus = FocusArea::ReplaceField;
    find_bar_action(window, FindBarAction::ToggleReplaceRow);
    EXPECT_EQ(window.focus, FocusArea::FindField);
}

TEST(FindBar, ReplaceOneThenReplaceAll)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "a-a-a");
    find_bar_open(window, true);
    type_query(window, "a");
    field_set_text(window.find_replace, "bb");
    EXPECT_EQ(doc.selection, range(0, 1));
    find_bar_action(window, FindBarAction::ReplaceOne);
    EXPECT_EQ(text_of(doc), "bb-a-a");
    // The replacement is one character longer, so the second "a" has moved from 2 to 3. ReplaceAll
    // then finds two matches left, which is the count in its notice.
    EXPECT_EQ(doc.selection, range(3, 4)) << "the next match is selected";
    find_bar_action(window, FindBarAction::ReplaceAll);
    EXPECT_EQ(text_of(doc), "bb-bb-bb");
    EXPECT_EQ(notices(window).back(), i18n::format_localized_message_current(
                                          "editor-replaced", {{"count", std::int64_t{2}}}));
    // Used by both replace actions, yet the text is in the history once.
    EXPECT_EQ(window.find_replace.history, std::vector<std::string>{"bb"});
}

TEST(FindBar, SelectAllMatchesMakesCursorsUpToTheLimit)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "x1 x2 x3");
    EXPECT_FALSE(cmd_select_all_matches(window)) << "closed bar: not taken";
    window.editing.find_bar.open = true;
    type_query(window, "x");
    // The matches start at 0, 3 and 6. From the caret at 4, the one at 3 becomes the primary
    // cursor.
    doc.selection = core::SelRange::caret(CharIndex(4));
    EXPECT_TRUE(cmd_select_all_matches(window));
    const core::Selection cursors = core::cursor_collect_selections(doc);
    EXPECT_EQ(cursors.ranges.size(), 3U);
    EXPECT_EQ(cursors.ranges[cursors.primary], range(3, 4)) << "the last match before the caret";
    EXPECT_EQ(window.focus, FocusArea::Editor);

    // Opening another document may move the earlier ones, so `doc` must not be used from here on.
    // This text has one match more than the limit; the first 10,000 still become cursors, and the
    // notice names the limit.
    editor::Document& many = open_text(window, repeated("x ", 10'001));
    type_query(window, "x");
    EXPECT_TRUE(cmd_select_all_matches(window));
    EXPECT_EQ(core::cursor_collect_selections(many).ranges.size(), 10'000U);
    EXPECT_EQ(notices(window).back(),
              i18n::format_localized_message_current("editor-too-many-matches",
                                                     {{"count", std::int64_t{10'000}}}));

    open_text(window, "none here");
    type_query(window, "x");
    // With the bar open the command counts as taken even without a match; a notice tells the user.
    EXPECT_TRUE(cmd_select_all_matches(window));
    EXPECT_EQ(notices(window).back(), i18n::format_localized_message_current("editor-no-match"));
}

std::vector<core::LineRange> hidden(const editor::Document& doc)
{
    // Ranges of hidden lines, counted from 0 with both ends included; empty when the filter hides
    // nothing here.
    return doc.fold_layout.filter_ranges;
}

TEST(FilterLines, ShowsOnlyMatchingLinesAndEveryLineAgain)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200;
    open_text(window, "a x\nb\nc x\nd\ne\nlast");
    // Opening another tab moves the documents: read the first one afresh each time.
    const auto first = [&]() -> editor::Document& {
        return window.docs.docs[0];
    };
    first().selection = core::SelRange::caret(CharIndex(2));
    cmd_filter_lines(window);
    EXPECT_TRUE(window.editing.find_bar.open) << "the bar opens for the query";
    EXPECT_EQ(window.find_query.text, "x");
    EXPECT_EQ(hidden(first()), (std::vector<core::LineRange>{{1, 1}, {3, 5}}));

    // An edit that adds a match shows its line.
    first().selection = core::SelRange::caret(CharIndex(11));
    editor_apply_action(window, core::EditorAction::insert("x"));
    EXPECT_EQ(hidden(first()), (std::vector<core::LineRange>{{1, 1}, {4, 5}}));

    // Another tab takes the filter away from this one.
    open_text(window, "x\ny");
    // Applying works on the active document and also clears the one filtered before; after a
    // change of tab, the call is what moves the filter.
    filter_lines_apply(window);
    EXPECT_TRUE(hidden(first()).empty());

    window.docs.active = 0;
    filter_lines_apply(window);
    EXPECT_FALSE(hidden(first()).empty());
    find_bar_action(window, FindBarAction::FilterLines);
    EXPECT_FALSE(window.editing.find_bar.filter_lines);
    EXPECT_TRUE(hidden(first()).empty());
}

TEST(FilterLines, LinesPastTheMatchLimitStayVisible)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, repeated("x\n-\n", 12'000));
    window.editing.find_bar.open = true;
    type_query(window, "x");
    // Runs upkeep until it reports nothing left to do, so that the filter starts from a finished
    // search.
    while (find_bar_upkeep(window)) {
    }
    cmd_filter_lines(window);
    ASSERT_FALSE(hidden(doc).empty());
    // Matches sit on even lines; after the 10,000th (line 19,998) every line shows.
    EXPECT_EQ(hidden(doc).back(), (core::LineRange{19'997, 19'997}));
}

TEST(HighlightWord, SixSlotsTheOldestMakesRoomAndASecondTimeRemoves)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "w0 w1 w2 w3 w4 w5 w6");
    // Word i starts at 3 * i. The first six words take slots 0 to 5; the seventh drops w0 and gets
    // its slot 0.
    for (std::uint64_t i = 0; i < 7; ++i) {
        doc.selection = core::SelRange::caret(CharIndex(3 * i));
        EXPECT_TRUE(cmd_highlight_word(window));
    }
    const std::vector<WordHighlight>& list = window.editing.word_highlights;
    ASSERT_EQ(list.size(), 6U);
    EXPECT_EQ(list.front().chars, U"w1") << "the first word's highlight is gone";
    EXPECT_EQ(list.back().chars, U"w6");
    EXPECT_EQ(list.back().slot, 0U) << "its colour slot is reused";
    EXPECT_TRUE(list.back().whole_word);

    // Position 9 is the start of w3. `list` refers to the window's own list, so its size follows
    // the commands.
    doc.selection = core::SelRange::caret(CharIndex(9));
    EXPECT_TRUE(cmd_highlight_word(window));
    EXPECT_EQ(list.size(), 5U) << "w3 again: highlight off";
    // A selected text is highlighted as it is, not as a whole word.
    doc.selection = range(0, 4);
    EXPECT_TRUE(cmd_highlight_word(window));
    EXPECT_EQ(list.back().chars, U"w0 w");
    EXPECT_FALSE(list.back().whole_word);
    EXPECT_TRUE(command_handler_run(window, CommandId::ClearWordHighlights));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(command_handler_run(window, CommandId::ClearWordHighlights))
        << "nothing to clear: Escape goes elsewhere";
}

TEST(HighlightWord, SelectionsMustBeShortAndOnOneLine)
{
    struct Case {
        std::string text;
        core::SelRange selection;
        bool taken;
    };
    // 199 characters are taken and 200 are not. The others are refused for a line break in the
    // selection, for holding nothing but spaces, and for a caret that touches no word.
    const std::vector<Case> cases{
        {std::string(199, 'a'), range(0, 199), true},
        {std::string(200, 'a'), range(0, 200), false},
        {"ab\ncd", range(1, 4), false},
        {"a   b", range(1, 4), false},
        {"a + b", core::SelRange::caret(CharIndex(2)), false},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps a highlight made earlier from being switched off
        // instead of added.
        App app{nullptr};
        WindowState& window = app_add_window(app);
        open_text(window, c.text).selection = c.selection;
        EXPECT_EQ(cmd_highlight_word(window), c.taken) << c.text;
    }
}

} // namespace
} // namespace quorv::app
