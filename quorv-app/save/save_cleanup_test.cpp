/*
 * Checks the cleanup at three levels: the edits computed for plain strings, the choice of
 * settings, and a whole save on a document with a cursor and undo history. The string cases run
 * through a small helper that applies the edits in the order they come.
 */
#include "quorv-app/save/save_cleanup.h"

#include "quorv-config/config/config.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/utf8.h"

#include <array>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using core::LineEnding;

// Applies the edits one after another without adjusting any offset, so earlier places stay valid
// only if the edits come last first. The starts count characters, hence the conversion to bytes,
// which the no-break space case (two bytes, one character) depends on.
std::string apply_edits(std::string text, const std::vector<core::Edit>& edits)
{
    for (const core::Edit& edit : edits) {
        const std::size_t at = core::utf8_byte_of_char(text, edit.start.value());
        EXPECT_EQ(text.substr(at, edit.removed.size()), edit.removed);
        text.replace(at, edit.removed.size(), edit.inserted);
    }
    return text;
}

TEST(SaveCleanup, RewritesLines)
{
    struct Case {
        const char* name;
        const char* before;
        CleanupSettings settings;
        std::vector<LineSpan> protect;
        const char* after;
    };
    const CleanupSettings trim{true, false, {}};
    const CleanupSettings final_nl{false, true, {}};
    const CleanupSettings crlf{false, false, LineEnding::CrLf};
    const std::array<Case, 9> cases{{
        {"trim spaces and tabs", "a \t\nb  \nc\t", trim, {}, "a\nb\nc"},
        {"no-break space stays", "a\xC2\xA0\nb ", trim, {}, "a\xC2\xA0\nb"},
        {"protected lines", "a \nb \nc \nd ", trim, {{1, 3}}, "a\nb \nc \nd"},
        {"final newline", "a\nb", final_nl, {}, "a\nb\n"},
        {"empty text stays empty", "", final_nl, {}, ""},
        {"lone CR counts as a break", "a\r", final_nl, {}, "a\r"},
        {"whitespace only trims to empty", "  ", {true, true, {}}, {}, ""},
        {"mixed breaks to CRLF", "a\nb\rc\r\nd\n", crlf, {}, "a\r\nb\r\nc\r\nd\r\n"},
        {"final newline takes configured ending",
         "a",
         {false, true, LineEnding::CrLf},
         {},
         "a\r\n"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LF is passed as the current ending, so the CRLF added to "a" can only come from the
        // settings.
        EXPECT_EQ(
            apply_edits(c.before, cleanup_edits(c.before, c.settings, c.protect, LineEnding::Lf)),
            c.after);
    }
    // Text that already fits yields no edits even with every setting on.
    EXPECT_TRUE(cleanup_edits("a\nb\n", {true, true, LineEnding::Lf}, {}, LineEnding::Lf).empty());
}

TEST(SaveCleanup, SettingsPrecedenceAndMarkdown)
{
    config::Config global;
    // Each configuration sets only the key the other lacks, so both results being true shows that
    // keys fall through one by one.
    global.files_trim_trailing_whitespace = true;
    config::Config project;
    project.files_insert_final_newline = true;
    core::EditorConfigSettings none;
    EXPECT_TRUE(cleanup_settings(none, &project, global, "cpp").trim);
    EXPECT_TRUE(cleanup_settings(none, &project, global, "cpp").final_newline);
    EXPECT_FALSE(cleanup_settings(none, &project, global, "markdown").trim);
    core::EditorConfigSettings explicit_trim;
    explicit_trim.trim_trailing_whitespace = true;
    explicit_trim.insert_final_newline = false;
    EXPECT_TRUE(cleanup_settings(explicit_trim, nullptr, {}, "markdown").trim);
    EXPECT_FALSE(cleanup_settings(explicit_trim, &project, global, "cpp").final_newline);
    // A project value of false is still a set value and beats the global true.
    project.files_trim_trailing_whitespace = false;
    EXPECT_FALSE(cleanup_settings(none, &project, global, "cpp").trim);
}

TEST(SaveCleanup, QuietSaveKeepsCursorLinesAndUndoRestores)
{
    const std::string before = "one  \ntwo  \nthree  ";
    const CleanupSettings trim{true, true, {}};
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        core::Document doc = core::doc_new(core::DocText(core::Rope(before)));
        doc.selection = core::SelRange::caret(CharIndex(11)); // after "two  "
        const std::size_t undo_depth = doc.history.undo.size();
        save_cleanup(doc, trim, quiet);
        EXPECT_EQ(
            core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)),
            quiet ? "one\ntwo  \nthree\n" : "one\ntwo\nthree\n");
        // Line one loses two characters before the caret, 11 to 9; without protection its own line
        // loses two more, giving 7.
        EXPECT_EQ(doc.selection.head.value(), quiet ? 9u : 7u);
        ASSERT_TRUE(core::doc_undo(doc));
        EXPECT_EQ(
            core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)),
            before);
        EXPECT_EQ(doc.history.undo.size(), undo_depth);
        // Saving with everything off adds no entry, the first trim adds one and the second finds
        // nothing left to trim.
        save_cleanup(doc, {false, false, {}}, quiet);
        save_cleanup(doc, {true, false, {}}, false);
        save_cleanup(doc, {true, false, {}}, false);
        EXPECT_EQ(doc.history.undo.size(), undo_depth + 1);
    }
}

} // namespace
} // namespace quorv::app
