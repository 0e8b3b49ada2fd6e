/*
 * Runs a table of small edits through doc_apply_transaction and checks the line numbers it hands
 * to the highlighter and to the change log. The expected values come from two plain ropes, the
 * text before and the text after, in which the offsets of edits_changed_span are looked up
 * directly. A recording highlighter owned by the document writes into a vector owned by the loop
 * body.
 */
#include "quorv-core/editing/transaction.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

struct Invalidation {
    LineIndex changed;
    std::optional<HighlightSpan> span;
};

// Notes down what it is told and computes nothing. The vector belongs to the caller and has to
// outlive the document that owns this object.
class RecordingHighlighter final : public DocumentHighlighter {
public:
    explicit RecordingHighlighter(std::vector<Invalidation>& seen)
        : m_seen(&seen)
    {
    }
    bool has_cache() const override { return true; }
    void invalidate_from_line(LineIndex changed, LineIndex,
                              std::optional<HighlightSpan> span) override
    {
        m_seen->push_back({changed, span});
    }
    std::optional<bool> quote_closes_string(const DocText&, CharIndex, char32_t) const override
    {
        return std::nullopt;
    }

private:
    std::vector<Invalidation>* m_seen;
};

// The changed lines that a transaction reports (change log and highlighter) must be the lines
// of the changed span looked up in the texts before and after, also where the change splits or
// joins a CR LF pair.
TEST(Transaction, ReportsTheChangedLines)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<Edit> edits;
    };
    // A later edit's position counts in the text left by the earlier ones: in "two edits" the c
    // stands at 4 at first and at 6 once "1\n" is in front of it.
    const Case cases[] = {
        {"typing", "a\nbc\nd", {{"", "x", CharIndex(3)}}},
        {"between CR and LF", "ab\r\ncd", {{"", "x", CharIndex(3)}}},
        {"LF after a CR", "ab\rcd", {{"", "\n", CharIndex(3)}}},
        {"CR before an LF", "ab\ncd", {{"", "\r", CharIndex(2)}}},
        {"inserted text ending in CR", "a\nb", {{"", "z\r", CharIndex(2)}}},
        {"lines inserted", "a\nb\nc", {{"", "x\ny\n", CharIndex(2)}}},
        {"lines removed", "a\nb\nc", {{"\nb", "", CharIndex(1)}}},
        {"two edits", "a\nb\nc\nd", {{"", "1\n", CharIndex(0)}, {"c", "3\n3", CharIndex(6)}}},
        {"at the end", "a\r", {{"", "\n", CharIndex(2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rope before(c.text);
        Rope after = before;
        for (const Edit& edit : c.edits)
            after.replace(edit.start, edit.start + chars_of(edit.removed), edit.inserted);
        const std::optional<ChangedSpan> span = edits_changed_span(c.edits);
        ASSERT_TRUE(span);
        CharIndex m = c.edits.front().start;
        for (const Edit& edit : c.edits)
            m = std::min(m, edit.start);

        // Declared before doc, so it is destroyed after the document and the highlighter pointing
        // at it.
        std::vector<Invalidation> seen;
        Document doc = doc_new(DocText(before));
        doc.highlighter = std::make_unique<RecordingHighlighter>(seen);
        HistoryEntry entry;
        entry.edits = c.edits;
        doc_apply_transaction(doc, std::move(entry), ForceMerge::No);
        // The line checks below look things up in after, so they mean something only if the
        // document now holds that same text.
        ASSERT_EQ(text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text)),
                  after.to_string());

        const LineIndex old_first = before.char_to_line(CharIndex(span->first));
        const LineIndex old_end = before.char_to_line(CharIndex(span->old_end));
        const LineIndex line_m = after.char_to_line(m);
        const LineIndex new_first = after.char_to_line(CharIndex(span->first));
        const LineIndex new_end = after.char_to_line(CharIndex(span->new_end));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].changed, std::min(old_first, line_m));
        ASSERT_TRUE(seen[0].span);
        // Line spans exclude their end, hence one past the line that holds the last offset.
        EXPECT_EQ(seen[0].span->old_end, old_end + LineIndex(1));
        EXPECT_EQ(seen[0].span->new_end, new_end + LineIndex(1));

        const ChangeRecord* record = doc.change_ring.find_last();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->first_line, line_m);
        // Lines below the change keep their distance from the end of the text, so the old last
        // line is the new one less the growth in line breaks. Signed, because the difference may
        // fall below new_first.
        const auto old_last = static_cast<std::int64_t>(before.line_breaks()) +
                              static_cast<std::int64_t>(new_end.value()) -
                              static_cast<std::int64_t>(after.line_breaks());
        // A change that splits a CR LF pair starts on the line before its first char's new
        // line; the record then leaves its lines out.
        if (old_last < static_cast<std::int64_t>(new_first.value())) {
            EXPECT_FALSE(record->lines);
            continue;
        }
        ASSERT_TRUE(record->lines);
        EXPECT_EQ(*record->lines,
                  (LineSpan{new_first, LineIndex(static_cast<std::uint64_t>(old_last)), new_end}));
        EXPECT_EQ(record->single_edit_lines.has_value(), c.edits.size() == 1);
    }
}

} // namespace
} // namespace quorv::core
