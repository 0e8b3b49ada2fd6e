/*
 * Exercises the change queries through real transactions on small documents, then covers appended
 * text, releasing a special title, accepting load results and making symbol queries. The change
 * tests keep earlier version numbers and ask what happened since, so each later check builds on
 * the edits before it. Expected spans are in bytes, whereas edits are placed by character, and the
 * accented letter makes the two differ.
 */
#include "quorv-editor/document/change_record.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/document/document_append.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Both halves of doc_first_change_since hold this value when nothing changed.
constexpr std::uint64_t k_none = std::numeric_limits<std::uint64_t>::max();
using Pair = std::pair<std::uint64_t, std::uint64_t>;

// One transaction of the given edits (start, removed text, inserted text).
void apply(core::Document& doc, std::vector<core::Edit> edits)
{
    core::HistoryEntry entry;
    entry.before_primary = doc.selection;
    entry.after_primary = doc.selection;
    entry.edits = std::move(edits);
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

// Old and new start are the same number, because text before a composed span is unchanged.
core::ChangeSpan span(std::uint64_t start, std::uint64_t old_end, std::uint64_t new_end)
{
    return {start, old_end, start, new_end};
}

TEST(ChangeRecords, ComposedSpansAreTheSmallestOldSpanThatGivesTheNewText)
{
    Document doc = doc_new(1, core::Rope("héllo world, and more text\nsecond line"));
    const std::uint64_t v0 = doc.version;
    // Nothing changed yet.
    EXPECT_FALSE(doc_changed_span(doc, v0));
    EXPECT_EQ(doc_first_change_since(doc.change_ring, v0, doc.version), Pair(k_none, k_none));

    // "é" is two bytes: char 3 starts at byte 4.
    apply(doc, {{"", "ab", CharIndex(3)}});
    EXPECT_EQ(doc_changed_span_single(doc, v0), span(4, 4, 6));
    // A second insertion inside the first one's text.
    apply(doc, {{"", "XYZ", CharIndex(4)}});
    // The second edit is the span (5, 5, 8). Byte 5 lies inside the inserted 4..6, so both its
    // ends snap to 4, and the new end is 4 + (6 - 4) + (8 - 5) = 9.
    EXPECT_EQ(doc_changed_span_single(doc, v0), span(4, 4, 9));
    EXPECT_EQ(doc_changed_span(doc, v0), span(4, 4, 9));
    const std::uint64_t v2 = doc.version;
    // Two changes far apart: one near the end, one at the start.
    apply(doc, {{"second", "2nd", CharIndex(32)}});
    apply(doc, {{"h", "", CharIndex(0)}});
    // The steps are (33, 39, 36) and (0, 1, 0). Together they cover old bytes 0 to 39, and the new
    // end is 39 - 3 - 1 = 35.
    EXPECT_EQ(doc_changed_span(doc, v2), span(0, 39, 35));
    // Here (0, 0) is a true minimum, from the deletion at the very start, not the answer for an
    // uncovered interval.
    EXPECT_EQ(doc_first_change_since(doc.change_ring, v2, doc.version), Pair(0, 0));
    const std::uint64_t v4 = doc.version;

    // A multi-cursor step (chars 1 and 5 of the old text, "é" taking two bytes): only the
    // covering span is known.
    apply(doc, {{"", "1", CharIndex(1)}, {"", "2", CharIndex(6)}});
    EXPECT_FALSE(doc_changed_span_single(doc, v4));
    // One step without a single-edit span spoils the whole chain, even though the two steps before
    // it have one.
    EXPECT_FALSE(doc_changed_span_single(doc, v2));
    // The second edit is placed at char 6, not 5, because the first has already shifted the text
    // by one. The old bytes 2 to 6 are covered and two bytes are added, giving 8.
    EXPECT_EQ(doc_changed_span(doc, v4), span(2, 6, 8));
    EXPECT_EQ(doc_first_change_since(doc.change_ring, v4, doc.version), Pair(0, 1));
    // The earlier version itself and a version ahead of the document.
    EXPECT_FALSE(doc_changed_span(doc, doc.version));
    EXPECT_EQ(doc_first_change_since(doc.change_ring, doc.version + 1, doc.version), Pair(0, 0));
}

TEST(ChangeRecords, ARingOutrunByMoreThan64StepsAnswersUnknown)
{
    Document doc = doc_new(1, core::Rope("x"));
    const std::uint64_t v0 = doc.version;
    for (int k = 0; k < 64; ++k)
        apply(doc, {{"", "a", CharIndex(0)}});
    // Exactly 64 steps still fit, and every insertion at 0 extends the new end by one.
    EXPECT_EQ(doc_changed_span(doc, v0), span(0, 0, 64));
    apply(doc, {{"", "a", CharIndex(0)}});
    EXPECT_FALSE(doc_changed_span_single(doc, v0));
    EXPECT_FALSE(doc_changed_span(doc, v0));
    EXPECT_EQ(doc_first_change_since(doc.change_ring, v0, doc.version), Pair(0, 0));
    // One version later there are again 64 steps to cover, so the answer is known.
    EXPECT_TRUE(doc_changed_span(doc, v0 + 1));
}

TEST(Appends, StreamedTextGrowsTheVersionWithoutHistory)
{
    Document empty = doc_new(1, core::Rope());
    doc_append_text(empty, "one\ntwo");
    EXPECT_EQ(empty.version, 1u);
    EXPECT_TRUE(empty.history.undo.empty());
    // The old end of an empty text is (0, 0), the same pair as for an uncovered interval. The (1,
    // 7) check below tells the two apart.
    EXPECT_EQ(doc_first_change_since(empty.change_ring, 0, 1), Pair(0, 0));
    // The span of an append is unknown; the first changed position is the old end.
    doc_append_text(empty, "!\nthree");
    EXPECT_FALSE(doc_changed_span(empty, 1));
    EXPECT_EQ(doc_first_change_since(empty.change_ring, 1, 2), Pair(1, 7));
    EXPECT_EQ(core::text_len_lines(empty.text), 3u);

    Result<core::LargeText> large =
        core::large_index_file(std::make_shared<core::MemoryByteSource>("big\ntext"));
    ASSERT_TRUE(large.ok());
    Document big = doc_new(2, core::Rope());
    big.text = core::DocText(std::move(large.value()));
    doc_append_text(big, "more");
    // Appending to a large text changes nothing: the version stays at 0 and the eight characters
    // remain.
    EXPECT_EQ(big.version, 0u);
    EXPECT_EQ(core::text_len_chars(big.text), CharIndex(8));
}

TEST(Appends, ReleasingASpecialTitleMakesAnOrdinaryUntitledDocument)
{
    // An empty and a filled text are both tried because created_empty must match the text after
    // the release. The special title replaces the older custom name.
    for (const char* text : {"", "body"}) {
        SCOPED_TRACE(text);
        Document doc = doc_new(1, core::Rope(text));
        doc.special_title = "Notes";
        doc.custom_name = "old";
        doc.read_only = true;
        doc_release_special_title(doc);
        EXPECT_FALSE(doc.special_title);
        EXPECT_EQ(doc.custom_name, "Notes");
        EXPECT_FALSE(doc.read_only);
        EXPECT_EQ(doc.created_empty, std::string(text).empty());
    }
    // A terminal tab keeps its special title.
    Document terminal = doc_new(1, core::Rope());
    terminal.special_title = "Terminal";
    terminal.terminal_tab = true;
    doc_release_special_title(terminal);
    EXPECT_EQ(terminal.special_title, "Terminal");
}

TEST(Appends, ALoadResultAppliesOnlyToTheUnchangedDocumentItStartedFrom)
{
    Document doc = doc_new(1, core::Rope("text"));
    doc.path = "/tmp/a.txt";
    const std::uint64_t started = doc.version;
    // Doubled and trailing slashes do not make a different path.
    EXPECT_TRUE(doc_load_result_applies("/tmp//a.txt/", started, doc));
    EXPECT_FALSE(doc_load_result_applies("/tmp/b.txt", started, doc));
    apply(doc, {{"", "x", CharIndex(0)}});
    // Even the current version is refused while the document has unsaved changes. Saving lifts
    // that, but the version from before the edit stays refused.
    EXPECT_FALSE(doc_load_result_applies("/tmp/a.txt", doc.version, doc));
    core::doc_mark_saved(doc);
    EXPECT_TRUE(doc_load_result_applies("/tmp/a.txt", doc.version, doc));
    EXPECT_FALSE(doc_load_result_applies("/tmp/a.txt", started, doc));
}

TEST(Appends, SymbolQueriesNeedANameWithoutWhiteSpace)
{
    core::EditLanguage language;
    language.id = "c";
    // U+3000 and U+00A0 are white space outside ASCII. The last entry has no white space at all
    // and is refused for its plus sign.
    for (const char* refused : {"", "a b", "a\u3000b", "a\u00a0b", "a+b"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(symbol_query_new(refused, language));
    }
    const std::optional<SymbolQuery> query = symbol_query_new("name_1", language);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->text, "name_1");
    EXPECT_EQ(query->first_char, U'n');
    EXPECT_EQ(query->language, "c");
}

} // namespace
} // namespace quorv::editor
