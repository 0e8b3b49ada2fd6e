/*
 * Checks the line scans, checked slices, refusals and caret motions of a document text, along with
 * some text core operations on large texts. Many tests run the same bytes through both_forms, so
 * the rope and the large text have to give the same answer. Read failures come from FlakySource,
 * which is indexed while its reads work and switched to a failing mode afterwards. The edit guard
 * is tested with a large document and a rope document that hold the same content and selection.
 */
#include "quorv-editor/document/large_ops.h"

#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/editor_actions.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/editing/edit_guard.h"

#include <memory>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using core::DocText;

// A file whose reads can be made to fail or to end early after it was indexed.
class FlakySource final : public core::ByteSource {
public:
    // Fail makes each read report a failure, while Short makes the source end at half its bytes
    // without reporting one.
    enum class Mode {
        Good,
        Fail,
        Short,
    };

    explicit FlakySource(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }

    // An offset at or past the end answers zero bytes instead of a failure, which is how the
    // reading loop learns that the file became shorter.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override
    {
        if (mode == Mode::Fail)
            return Failure::message("editor-large-read-failed", {{"reason", "gone"}});
        const std::uint64_t size = mode == Mode::Short ? m_bytes.size() / 2 : m_bytes.size();
        if (offset >= size)
            return std::size_t{0};
        const std::size_t n = std::min<std::uint64_t>(buffer.size(), size - offset);
        std::copy_n(m_bytes.data() + offset, n, buffer.data());
        return n;
    }
    // The size stays the full one in each mode, so a shortened source shows only through its
    // reads.
    Result<std::uint64_t> size() const override { return std::uint64_t{m_bytes.size()}; }

    // Public and changeable, so a test can switch it through its shared pointer after the index
    // has been built.
    Mode mode = Mode::Good;

private:
    std::string m_bytes;
};

// Indexes bytes held in memory. A small `line_byte_cap` lets a test reach the handling of capped
// lines without a huge text.
DocText large_text(std::string bytes, std::uint64_t line_byte_cap = core::large_line_byte_cap)
{
    core::IndexOptions options;
    options.line_byte_cap = line_byte_cap;
    return DocText(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes)), options)
            .value());
}

// The same content as a rope and as a large text; a CR LF text only as a large text, whose
// lines break at line feeds alone either way.
std::vector<std::pair<std::string, DocText>> both_forms(const std::string& bytes)
{
    std::vector<std::pair<std::string, DocText>> forms;
    forms.emplace_back("rope", DocText(core::Rope(bytes)));
    forms.emplace_back("large", large_text(bytes));
    return forms;
}

TEST(LargeOps, TextThroughLineStandsInEmptyLinesForLongOnes)
{
    // Well over the 40,008-byte scan cap, so neither form hands its text over.
    const std::string long_line(100'000, 'x');
    const std::string bytes = "a\nbb\nccc\n" + long_line + "\nd\ne\n";
    for (auto& [name, text] : both_forms(bytes)) {
        SCOPED_TRACE(name);
        const TextThroughLine through = doc_text_through_line(text, LineIndex(5));
        EXPECT_EQ(through.text, "a\nbb\nccc\n\nd\ne\n");
        EXPECT_EQ(through.target_offset, std::optional<std::size_t>(12));
    }
}

TEST(LargeOps, ScanCapIsExactAtFortyThousandAndEightBytes)
{
    struct Case {
        std::size_t length;
        std::string ending;
        bool collected;
    };
    // The lengths lie on both sides of the large scan's two limits. 40,009 bytes plus a line feed
    // span 40,010, within the threshold of 40,012, so only the size of the text turns the line
    // down; 40,012 bytes plus a line feed span 40,013 and exceed the threshold itself. The CR LF
    // case shows that the ending does not count against the cap.
    for (const Case& c : {Case{40'008, "\n", true}, Case{40'009, "\n", false},
                          Case{40'008, "\r\n", true}, Case{40'012, "\n", false}}) {
        const std::string line(c.length, 'y');
        const std::string bytes = "0\n" + line + c.ending + "2\n";
        for (auto& [name, text] : both_forms(bytes)) {
            SCOPED_TRACE(name + " " + std::to_string(c.length));
            const TextThroughLine through = doc_text_through_line(text, LineIndex(2));
            // The expected text has a lone line feed after the line in each case, so the CR of a
            // CR LF ending must be gone too.
            EXPECT_EQ(through.text, "0\n" + (c.collected ? line : std::string()) + "\n2\n");
        }
    }
}

TEST(LargeOps, TextThroughLineStopsAtTheCollectionLimit)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += std::string(20'000, 'a' + i % 26) + "\n";
    for (auto& [name, text] : both_forms(bytes)) {
        SCOPED_TRACE(name);
        const TextThroughLine through = doc_text_through_line(text, LineIndex(35));
        EXPECT_FALSE(through.target_offset);
        EXPECT_LE(through.text.size(), text_collection_limit);
        EXPECT_EQ(through.text.size(), 26u * 20'001u);
    }
}

TEST(LargeOps, FrontMatterEndLine)
{
    const std::string long_fence = "---" + std::string(40'006, ' ') + "\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t last;
        std::optional<LineIndex> expected;
    };
    // The last two fence positions use the same bytes with `last` at 2 and at 3, which shows that
    // the bound is inclusive. A `last` of 10 lies beyond these texts and is allowed.
    const Case cases[] = {
        {"trailing blanks", "---\ntitle: x\n---  \r\nbody\n", 10, LineIndex(2)},
        {"long line", "---\n" + long_fence + "a: b\n---\n", 10, LineIndex(3)},
        {"beyond the last line", "---\na\nb\n---\n", 2, std::nullopt},
        {"at the last line", "---\na\nb\n---\n", 3, LineIndex(3)},
        {"none", "---\na\n--\n", 10, std::nullopt},
    };
    for (const Case& c : cases) {
        for (auto& [name, text] : both_forms(c.bytes)) {
            SCOPED_TRACE(c.name + " " + name);
            EXPECT_EQ(front_matter_end_line(text, LineIndex(c.last)), c.expected);
        }
    }
}

TEST(LargeOps, HighlightScanAppliesTheLineRules)
{
    // 10,001 one-byte chars exceed the char limit by one but stay far below the byte limit, so
    // only the char count can turn this line down.
    const std::string wide_chars(10'001, 'w');
    // Over 524,288 bytes, so this line is not read even under the wider cap.
    const std::string huge(600'000, 'h');
    const std::string bytes = "a\n" + wide_chars + "\n" + huge + "\nz";
    const core::ScratchLineRules plain;
    const core::ScratchLineRules block{.block_comments = true};
    for (auto& [name, text] : both_forms(bytes)) {
        SCOPED_TRACE(name);
        HighlightInput input;
        // The end of 10 is cut to the text's four lines, and a budget of 1 << 20 bytes is too
        // large to matter here.
        EXPECT_EQ(hl_scan_lines(input, text, LineIndex(0), LineIndex(10), plain, 1 << 20), 4u);
        EXPECT_EQ(input.text, "a\n\n\nz");
        // Without long-line rules both long lines become ordinary empty lines: they are not marked
        // as unread and remain highlightable.
        EXPECT_EQ(input.lines[1], (HighlightInputLine{2, 2, true, false}));
        EXPECT_EQ(input.lines[2], (HighlightInputLine{3, 3, true, false}));

        // The same input is used again, so the results also show that the earlier lines and text
        // were cleared.
        EXPECT_EQ(hl_scan_lines(input, text, LineIndex(1), LineIndex(4), block, 1 << 20), 3u);
        EXPECT_EQ(input.first_line, 1u);
        EXPECT_EQ(input.text, wide_chars + "\n\nz");
        // With the block comment rule the text of the 10,001-char line stays in the input and only
        // its highlightable flag is off. The unread line after it starts at 10,002, past the line
        // feed.
        EXPECT_EQ(input.lines[0], (HighlightInputLine{0, 10'001, false, false}));
        EXPECT_EQ(input.lines[1], (HighlightInputLine{10'002, 10'002, true, true}));
    }
}

TEST(LargeOps, HighlightScanStopsBeforeTheBudget)
{
    // The final line feed opens an empty fourth line, index 3, which the second scan below asks
    // for.
    for (auto& [name, text] : both_forms("aaaa\nbbbb\ncccc\n")) {
        SCOPED_TRACE(name);
        HighlightInput input;
        // Ten bytes hold two lines with their line feeds, not a third.
        EXPECT_EQ(hl_scan_lines(input, text, LineIndex(0), LineIndex(4), {}, 10), 2u);
        EXPECT_EQ(input.text, "aaaa\nbbbb\n");
        // The last line of the text takes no line feed.
        EXPECT_EQ(hl_scan_lines(input, text, LineIndex(3), LineIndex(4), {}, 0), 1u);
        EXPECT_EQ(input.text, "");
    }
}

TEST(LargeOps, EscapeNonAsciiWritesAnOddBackslashAsAnEscape)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a\\é", "a\\u005C\\u00E9"},
        {"a\\\\é", "a\\\\\\u00E9"},
        {"a\\\\\\é", "a\\\\\\u005C\\u00E9"},
        {"x😀", "x\\uD83D\\uDE00"},
    };
    for (const Case& c : cases) {
        for (auto& [name, text] : both_forms(c.text)) {
            SCOPED_TRACE(name + " " + c.text);
            core::Document doc = core::doc_new(text);
            // The range has to be spelled out from 0 to the end: equal ends would ask for the
            // whole-text form, which a large text refuses.
            const CharIndex end = core::text_len_chars(doc.text);
            Result<std::optional<core::HistoryEntry>> entry =
                escape_non_ascii(doc, CharIndex(0), end);
            ASSERT_TRUE(entry.ok());
            ASSERT_TRUE(entry->has_value());
            core::doc_apply_transaction(doc, std::move(**entry), core::ForceMerge::No);
            EXPECT_EQ(
                core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)),
                c.expected);
        }
    }
}

TEST(LargeOps, WholeTextOperationsRefuseALargeText)
{
    core::Document rope = core::doc_new(DocText(core::Rope("é {\"a\":1}")));
    core::Document large = core::doc_new(large_text("é {\"a\":1}"));
    // Equal ends select the whole-text form, which a rope accepts and the large text below must
    // refuse.
    EXPECT_TRUE(escape_non_ascii(rope, CharIndex(0), CharIndex(0)).ok());
    Result<std::optional<core::HistoryEntry>> refused =
        escape_non_ascii(large, CharIndex(3), CharIndex(3));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().id(), "editor-large-whole-file");

    const core::JsonReformatRequest request;
    EXPECT_TRUE(doc_reformat_json(rope, CharIndex(3), CharIndex(3), request).ok());
    core::JsonReformatResult json = doc_reformat_json(large, CharIndex(3), CharIndex(3), request);
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.failure().id(), "editor-large-whole-file");
}

TEST(LargeOps, EditGuardRefusesWholeTextActionsOnALargeText)
{
    Document large = doc_new(1, core::Rope());
    large.text = large_text("é {\"a\":1}\nb\nc\nd\n");
    Document rope = doc_new(2, core::Rope("é {\"a\":1}\nb\nc\nd\n"));
    using core::ActionKind;
    struct Case {
        const char* name;
        core::EditorAction action;
        core::SelRange selection;
        bool refused;
    };
    const core::SelRange caret = core::SelRange::caret(CharIndex(3));
    // Char 14 is column 0 of the line "d": the first line has 9 chars and a line feed, then "b"
    // and "c" take two chars each. The selection thus covers the three lines before "d".
    const core::SelRange three_lines{CharIndex(0), CharIndex(14)};
    // Escaping and sorting appear twice because the answer depends on the selection as well as on
    // the action: at a caret they are refused on a large text, with three lines selected they are
    // not.
    const Case cases[] = {
        {"json", core::EditorAction::of(ActionKind::ReformatJson), caret, true},
        {"compact json", testing::act(ActionKind::ReformatJson, core::JsonLayout::Compact),
         three_lines, true},
        {"whole-text escape",
         testing::act(ActionKind::EscapeUnicode, core::EscapeScope::WholeTextAtCaret), caret, true},
        {"selection escape", core::EditorAction::of(ActionKind::EscapeUnicode), three_lines, false},
        {"sort one line", core::EditorAction::of(ActionKind::SortLines), caret, true},
        {"sort three lines", core::EditorAction::of(ActionKind::SortLines), three_lines, false},
        {"trim", core::EditorAction::of(ActionKind::TrimTrailingWhitespace), caret, true},
        {"typing", core::EditorAction::insert("x"), caret, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        large.selection = c.selection;
        rope.selection = c.selection;
        const std::optional<Failure> answer = doc_edit_guard(large, c.action);
        EXPECT_EQ(answer ? std::optional(answer->id()) : std::nullopt,
                  c.refused ? std::optional<std::string>("editor-large-whole-file") : std::nullopt);
        // The rope gets the same action and selection and must be let through in each case, so a
        // refusal above can only come from the text being large.
        EXPECT_FALSE(doc_edit_guard(rope, c.action));
    }
}

TEST(LargeOps, FailedReadsOfALargeTextAreReported)
{
    // The two-byte é makes this 10,004 bytes but 10,003 chars. Half of the bytes is 5,002, so a
    // shortened source ends right after the é.
    const std::string bytes = std::string(5'000, 'a') + "é\n" + std::string(5'000, 'b') + "\n";
    auto source = std::make_shared<FlakySource>(bytes);
    // Indexing reads the source too, so it has to happen before the mode is changed.
    DocText text(core::large_index_file(source).value());
    core::Document doc = core::doc_new(text);
    const CharIndex end = core::text_len_chars(doc.text);
    ASSERT_EQ(doc_slice_checked(doc.text, CharIndex(0), end).value(), bytes);

    source->mode = FlakySource::Mode::Short;
    Result<std::string> short_read = doc_slice_checked(doc.text, CharIndex(0), end);
    ASSERT_FALSE(short_read.ok());
    EXPECT_EQ(short_read.failure().id(), "editor-large-original-truncated");
    // The range starts before the point where the shortened source ends and finishes beyond it, so
    // it cannot be read whole, and the escape has to pass that failure on.
    Result<std::optional<core::HistoryEntry>> escape =
        escape_non_ascii(doc, CharIndex(4'000), CharIndex(10'000));
    ASSERT_FALSE(escape.ok());
    EXPECT_EQ(escape.failure().id(), "editor-large-original-truncated");

    source->mode = FlakySource::Mode::Fail;
    // Finding where the chars lie reads the file too; whichever read fails first is reported.
    Result<std::string> failed = doc_slice_checked(doc.text, CharIndex(10), CharIndex(20));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.failure().id() == "editor-large-read-failed" ||
                failed.failure().id() == "editor-large-original-truncated");
}

TEST(LargeOps, SlicesOfAnEditedLargeTextJoinItsPieces)
{
    DocText text = large_text("hello\nworld\n");
    core::text_replace(text, CharIndex(5), CharIndex(0), " there");
    core::text_replace(text, CharIndex(0), CharIndex(1), "J");
    EXPECT_EQ(doc_slice_checked(text, CharIndex(0), core::text_len_chars(text)).value(),
              "Jello there\nworld\n");
    // This range starts in the original "ello", runs through the inserted " there" and ends in the
    // original "world", so it joins file pieces with the edit buffer and cuts the outer pieces.
    EXPECT_EQ(doc_slice_checked(text, CharIndex(3), CharIndex(14)).value(), "lo there\nwo");
}

TEST(LargeOps, LineEdgeCharReadsFromTheChosenEnd)
{
    // The middle line is longer than the text's line byte cap, so its whole text is never one
    // line read; its ends are still found.
    const std::string body = "  \t" + std::string(9'000, 'm') + "Z \t";
    const std::string bytes = "first\n" + body + "\n   \n";
    const DocText text = large_text(bytes, 4'096);
    EXPECT_EQ(line_edge_char(text, LineIndex(1), LineEdge::First).value(), U'm');
    EXPECT_EQ(line_edge_char(text, LineIndex(1), LineEdge::Last).value(), U'Z');
    // Spaces and the line feed are all this line holds, so the search runs through its whole span
    // and finds nothing.
    EXPECT_EQ(line_edge_char(text, LineIndex(2), LineEdge::Last).value(), std::nullopt);
    const DocText rope{core::Rope(bytes)};
    EXPECT_EQ(line_edge_char(rope, LineIndex(1), LineEdge::Last).value(), U'Z');
}

TEST(LargeOps, BracketScansOverALargeText)
{
    const DocText closed = large_text("x(a[b]c");
    // Going back from the end, the closed pair [b] is stepped over and the open bracket at char 1
    // is found.
    EXPECT_EQ(core::text_enclosing_open_bracket(closed, CharIndex(7)), CharIndex(1));
    const DocText crossed = large_text("x(a]b");
    // Here the "]" at char 3 has no "[" of its own before the "(", so there is no enclosing
    // bracket to report.
    EXPECT_EQ(core::text_enclosing_open_bracket(crossed, CharIndex(5)), std::nullopt);
    const DocText lines = large_text("f(\n  [1,\n   2]\n)\n");
    EXPECT_EQ(core::text_bracket_match(lines, CharIndex(2), 1'000),
              (core::BracketMatch{CharIndex(1), CharIndex(15)}));
    // The partner at char 15 lies 14 chars after the open bracket, so a limit of 10 ends the
    // search before it.
    EXPECT_EQ(core::text_bracket_match(lines, CharIndex(2), 10), std::nullopt);
}

TEST(LargeOps, LinePrefixesSkipBlankLines)
{
    for (auto& [name, text] : both_forms("one\n  \nthree\nfour\nfive\nsix\n")) {
        SCOPED_TRACE(name);
        core::Document doc = core::doc_new(text);
        std::optional<core::HistoryEntry> entry =
            core::indent_lines(doc, CharIndex(0), CharIndex(8), "// ");
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->edits.size(), 2u);
        EXPECT_EQ(entry->edits[1].start, CharIndex(7 + 3));
        // From line 2 to column 0 of line 5: lines 2 to 4.
        const CharIndex line2 = core::text_line_to_char(doc.text, LineIndex(2));
        const CharIndex line5 = core::text_line_to_char(doc.text, LineIndex(5));
        entry = core::indent_lines(doc, line2, line5, "# ");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->edits.size(), 3u);
    }
}

TEST(LargeOps, LineStartAndEndStopAtWrappedRows)
{
    // "  abcdefghij" wrapped into rows starting at chars 6 and 10.
    core::Document doc = core::doc_new(DocText(core::Rope("  abcdefghij\nnext")));
    doc.fold_layout.wrap = core::WrapLayout{6, 4, std::nullopt, {}, {}};
    (void)core::wrap_layout_update(*doc.fold_layout.wrap, doc.text, 0, 1, 1, doc.long_lines,
                                   nullptr);
    core::fold_rows_rebuild(doc.fold_layout);
    const core::EditorAction home = core::EditorAction::of(core::ActionKind::Home);
    const core::EditorAction end = core::EditorAction::of(core::ActionKind::End);
    const core::EditorAction extend_end =
        core::EditorAction::motion(core::ActionKind::End, core::Select::Extend);
    struct Case {
        std::uint64_t caret;
        const core::EditorAction* motion;
        core::SelRange expected;
    };
    // Row 1 covers columns 6 to 9, so from caret 8 Home gives 6 and End gives 9. Caret 3 is on the
    // first row, where Home goes to the first non-blank char at 2. Caret 11 is on the last row,
    // whose end is the line's length, 12. Caret 14 is in "next", which starts at char 13 and ends
    // at 17.
    const Case cases[] = {
        {8, &home, core::SelRange::caret(CharIndex(6))},
        // At the row's start the whole line's smart start applies.
        {6, &home, core::SelRange::caret(CharIndex(2))},
        {3, &home, core::SelRange::caret(CharIndex(2))},
        {8, &end, core::SelRange::caret(CharIndex(9))},
        {11, &end, core::SelRange::caret(CharIndex(12))},
        {7, &extend_end, core::SelRange{CharIndex(7), CharIndex(9)}},
        {14, &end, core::SelRange::caret(CharIndex(17))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        doc.selection = core::SelRange::caret(CharIndex(c.caret));
        EXPECT_EQ(caret_motion_target(doc, *c.motion), c.expected);
    }
}

} // namespace
} // namespace quorv::editor
