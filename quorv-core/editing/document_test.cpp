/*
 * Checks how a change to a document's text carries over to state that points into it: folds,
 * carriers, bookmark lines, wrapped rows and the modified flag. Most tests build a document with
 * doc_new, set up its state by hand, call doc_apply_change and compare the outcome with numbers
 * worked out from a short text. The line and row mapping tests call their functions directly, with
 * no document. Entries pushed straight into a fold layout bypass the usual updates, so those tests
 * call fold_index_rebuild first.
 */
#include "quorv-core/editing/document.h"

#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/fold_refresh.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TEST(DocumentChange, FoldsFollowTheirHeaderAndBody)
{
    // Lines: 0 "head{" (0..5), 1 "  a" (6..9), 2 "  b" (10..13), 3 "}" (14..15), 4 "tail".
    const std::string text = "head{\n  a\n  b\n}\ntail";
    struct Case {
        const char* name;
        std::uint64_t start;
        std::uint64_t removed;
        const char* inserted;
        std::optional<FoldEntry> fold;
    };
    const Case cases[] = {
        {"typing in the body lengthens it", 8, 0, "zz", FoldEntry{0, 3, 5, 17}},
        {"typing at the header end moves it along", 5, 0, "x", FoldEntry{0, 3, 6, 16}},
        {"a break at the header end drops it", 5, 0, "\n", std::nullopt},
        {"deleting across the last end drops it", 14, 3, "", std::nullopt},
        {"a line above moves it down", 0, 0, "top\n", FoldEntry{1, 4, 9, 19}},
        {"a shrinking body that reaches the header drops it", 6, 10, "", std::nullopt},
        {"changes after the fold leave it", 18, 1, "", FoldEntry{0, 3, 5, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = doc_new(DocText(Rope(text)));
        doc.fold_layout.entries.push_back({0, 3, 5, 15});
        doc.fold_layout.filter_ranges.push_back({4, 4});
        fold_index_rebuild(doc.fold_layout);
        doc_apply_change(doc, CharIndex(c.start), CharIndex(c.removed), c.inserted);
        EXPECT_TRUE(doc.fold_layout.filter_ranges.empty());
        if (c.fold) {
            ASSERT_EQ(doc.fold_layout.entries.size(), 1U);
            EXPECT_EQ(doc.fold_layout.entries[0], *c.fold);
        } else {
            EXPECT_TRUE(doc.fold_layout.entries.empty());
            EXPECT_TRUE(doc.fold_layout.hidden_ranges.empty());
        }
    }
}

// A carrier that logs its steps and what it saw of the change; a document keeps one carrier
// per type, so each tag is a type of its own.
template <int Tag>
class LoggingCarrier final : public PositionCarrier {
public:
    LoggingCarrier(std::string name, CarrierStage stage, CarrierNeeds needs,
                   std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_stage(stage)
        , m_needs(needs)
        , m_log(log)
    {
    }
    CarrierStage stage() const override { return m_stage; }
    CarrierNeeds needs(const Document&) const override { return m_needs; }
    void before_change(Document& doc, const CarriedChange& change) override
    {
        // The length is read from the document and not from the change, so the log shows whether a
        // step ran on the old text or the new one.
        m_log.push_back(m_name + " before " + std::to_string(text_len_chars(doc.text).value()) +
                        " lines " + std::to_string(change.lines.first) + "-" +
                        std::to_string(change.lines.last));
    }
    void after_change(Document& doc, const CarriedChange& change) override
    {
        m_log.push_back(m_name + " after " + std::to_string(text_len_chars(doc.text).value()) +
                        " delta " + std::to_string(change.line_delta));
    }
    void skip_change(Document&) override { m_log.push_back(m_name + " skip"); }

private:
    std::string m_name;
    CarrierStage m_stage;
    CarrierNeeds m_needs;
    std::vector<std::string>& m_log;
};

TEST(DocumentChange, CarriersRunByStageOnTheOldTextThenTheNew)
{
    // Declared before the document, so it is destroyed after the carriers that hold a reference to
    // it.
    std::vector<std::string> log;
    Document doc = doc_new(DocText(Rope("ab\ncd")));
    // Added out of stage order.
    doc.carriers.put(std::make_unique<LoggingCarrier<0>>(
        "layout", CarrierStage::Layout, CarrierNeeds::Carry | CarrierNeeds::Lines, log));
    doc.carriers.put(std::make_unique<LoggingCarrier<1>>("positions", CarrierStage::Positions,
                                                         CarrierNeeds::Carry, log));
    EXPECT_TRUE(doc_has_position_state(doc));
    doc_apply_change(doc, CharIndex(1), CharIndex(0), "x\n");
    EXPECT_EQ(log,
              (std::vector<std::string>{"positions before 5 lines 0-0", "layout before 5 lines 0-0",
                                        "positions after 7 delta 1", "layout after 7 delta 1"}));

    // With no carrier holding positions the change goes to the text alone, and a carrier that
    // only keeps derived data is told to drop it.
    log.clear();
    doc.carriers.take<LoggingCarrier<0>>();
    doc.carriers.take<LoggingCarrier<1>>();
    // A carrier that asks for Run without Carry does not count as position state, which is what
    // sends the next change down the skip_change path.
    doc.carriers.put(
        std::make_unique<LoggingCarrier<2>>("cache", CarrierStage::Lines, CarrierNeeds::Run, log));
    EXPECT_FALSE(doc_has_position_state(doc));
    doc_apply_change(doc, CharIndex(0), CharIndex(1), "");
    EXPECT_EQ(log, (std::vector<std::string>{"cache skip"}));
    EXPECT_EQ(text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text)), "x\nb\ncd");
}

TEST(DocumentChange, SortedLinesFollowWholeAndPartialLineDeletes)
{
    struct Case {
        std::uint64_t first;
        std::uint64_t last;
        std::int64_t delta;
        bool whole;
        std::vector<std::uint64_t> expected;
    };
    // Bookmarks on lines 3, 4, 5 and 6.
    const Case cases[] = {
        {3, 5, -2, true, {3, 4}},       // lines 3 and 4 deleted whole: 5 -> 3, 6 -> 4
        {3, 5, -2, false, {3, 4}},      // middle of 3 to middle of 5: 3 stays, 6 -> 4
        {5, 5, 2, false, {3, 4, 5, 8}}, // two breaks typed on line 5
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> lines{3, 4, 5, 6};
        rebase_sorted_lines(lines, c.first, c.last, c.delta, c.whole);
        EXPECT_EQ(lines, c.expected);
    }
}

TEST(DocumentChange, FoldRowsMapThroughHiddenLinesAndWrappedRows)
{
    FoldLayout layout;
    layout.entries.push_back({2, 4, 0, 0});
    layout.wrap = WrapLayout{10, 4, std::nullopt, {{0, 2}, {3, 1}, {6, 1}}, {}};
    fold_index_rebuild(layout);
    // Rows: line 0 (3 rows), 1, 2, [3, 4 hidden], 5, 6 (2 rows), 7.
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {
        {0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {5, 0}, {6, 0}, {6, 1}, {7, 0}};
    for (std::uint64_t row = 0; row < std::size(expected); ++row)
        EXPECT_EQ(fold_layout_row_to_line(layout, row), expected[row]) << "row " << row;
}

TEST(Document, PathlessEmptyDocumentIsModifiedOnlyWhileItHasText)
{
    Document doc = doc_new(DocText(Rope()));
    EXPECT_TRUE(doc.created_empty);
    EXPECT_FALSE(doc_is_modified(doc));
    doc.history.undo.push_back(HistoryEntry{});
    doc.history.undo.back().seq = 1;
    doc_apply_change(doc, CharIndex(0), CharIndex(0), "x");
    EXPECT_TRUE(doc_is_modified(doc));
    doc_apply_change(doc, CharIndex(0), CharIndex(1), "");
    // The seq moves on to 2 instead of back, so the unmodified result comes from the empty text
    // and not from a history that returned to its start. Setting the path below is then enough to
    // make the same text count as modified.
    doc.history.undo.back().seq = 2;
    EXPECT_FALSE(doc_is_modified(doc));
    doc.path = "/tmp/file";
    EXPECT_TRUE(doc_is_modified(doc));
}

} // namespace
} // namespace quorv::core
