/*
 * Drives vertical motion through the action dispatcher in five kinds of view and checks the text
 * and selection after each step. A script builds one session and its steps run on that same
 * document, so the goal column left by one step is what the next one uses. Two further tests skip
 * the dispatcher and call offset_at_row_column and cursor_skip_hidden directly on a prepared
 * session.
 */
#include "quorv-core/editing/vertical.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/testing/annotated.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing::AnnotatedText;
using testing::format_annotated;
using testing::parse_annotated;

// VerticalSession turns the value into layout state on the document; Plain leaves the new document
// as it is.
enum class View {
    Plain,
    // Soft wrap at 6 columns.
    Wrapped,
    // Lines 2 to 4 folded under line 1.
    Folded,
    // Only lines 0, 3 and 6 shown by the line filter.
    Filtered,
    // Comma-separated fields shown in aligned columns.
    Columns,
};

// The aligned columns a view would show, measured from the text once.
class FakeColumns final
    : public PositionCarrier
    , public AlignedColumns {
public:
    // The layout comes from the text given here and is never measured again, which holds because
    // the scripts move the caret and do not edit.
    explicit FakeColumns(std::string_view text)
    {
        std::vector<std::uint64_t> widths;
        std::vector<std::uint64_t> counts;
        csv_measure_fields(text, ',', 4, widths, counts);
        m_layout = std::make_shared<const CsvColumnLayout>(csv_column_starts(widths, ','));
    }
    CarrierStage stage() const override { return CarrierStage::Layout; }
    CarrierNeeds needs(const Document&) const override { return CarrierNeeds::None; }
    std::shared_ptr<const CsvColumnLayout> aligned_columns(const Document&,
                                                           std::uint64_t) const override
    {
        // The same layout is returned for whatever document and tab width the caller passes.
        return m_layout;
    }

private:
    std::shared_ptr<const CsvColumnLayout> m_layout;
};

struct VerticalSession {
    Document doc;

    // The marks are removed from the text before the document is made, so the offsets in the
    // selection refer to the plain text.
    VerticalSession(const std::string& annotated, View view)
    {
        const AnnotatedText parsed = parse_annotated(annotated);
        doc = doc_new(DocText(Rope(parsed.text)));
        const auto& r = parsed.ranges.at(parsed.primary);
        doc.selection = {CharIndex(r.anchor), CharIndex(r.head)};
        FoldLayout& layout = doc.fold_layout;
        if (view == View::Wrapped) {
            layout.wrap = WrapLayout{6, 4, 10'000, {}, {}};
            const std::uint64_t last = text_len_lines(doc.text) - 1;
            // The wrap is computed over all lines before the rows are rebuilt, since vertical
            // motion counts its rows through the fold layout.
            wrap_layout_update(*layout.wrap, doc.text, 0, last, last, doc.long_lines, nullptr);
            fold_rows_rebuild(layout);
        } else if (view == View::Folded) {
            layout.entries.push_back({1, 4, 0, 0});
            fold_index_rebuild(layout);
        } else if (view == View::Filtered) {
            // These are the hidden lines, with both ends included: of seven lines, 0, 3 and 6
            // remain.
            layout.filter_ranges = {{1, 2}, {4, 5}};
            fold_index_rebuild(layout);
        } else if (view == View::Columns) {
            // The motion code looks for a carrier by the AlignedColumns type, which is why
            // FakeColumns derives from both bases.
            doc.carriers.put(std::make_unique<FakeColumns>(parsed.text));
        }
    }

    // Going through the dispatcher also covers what other actions do to the goal column, as the
    // script with a Right step shows.
    void run(ActionKind kind, Select select)
    {
        doc_apply_action(doc, EditorAction::motion(kind, select), 1, 4, {});
    }

    std::string annotated() const
    {
        AnnotatedText out;
        out.text = text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text));
        out.ranges.push_back({doc.selection.anchor.value(), doc.selection.head.value()});
        return format_annotated(out);
    }
};

// The expected string is the whole text with its marks after the action, and the next step starts
// from that state.
struct VerticalStep {
    ActionKind kind;
    Select select;
    const char* expect;
};

struct VerticalScript {
    const char* name;
    View view;
    const char* start;
    std::vector<VerticalStep> steps;
};

TEST(VerticalMotion, Scripts)
{
    // In the script with wide chars, goal 2 is the exact middle of the tab (cells 0 to 4) and of
    // the wide char (cells 1 to 3), so both upward moves stop before the char. Right then puts the
    // caret at column 3, and moving down gives the place after the tab, as 3 is in its right half.
    // Had goal 2 survived the Right step, the caret would be before the tab.
    const std::vector<VerticalScript> scripts = {
        {"the ends of the text",
         View::Plain,
         "ab#[|]#c\nd",
         {
             {ActionKind::Up, Select::Move, "#[|]#abc\nd"},
             {ActionKind::Down, Select::Extend, "#[abc\nd|]#"},
             {ActionKind::Down, Select::Move, "abc\nd#[|]#"},
         }},
        {"the goal column survives short lines",
         View::Plain,
         "abcdef#[|]#\nab\n\nabcdefgh",
         {
             {ActionKind::Down, Select::Move, "abcdef\nab#[|]#\n\nabcdefgh"},
             {ActionKind::Down, Select::Move, "abcdef\nab\n#[|]#\nabcdefgh"},
             {ActionKind::Down, Select::Move, "abcdef\nab\n\nabcdef#[|]#gh"},
         }},
        {"wide chars and tabs follow the half rule",
         View::Plain,
         "abcd\na\xe7\x95\x8c"
         "b\n\tx\nab#[|]#cd",
         {
             {ActionKind::Up, Select::Move,
              "abcd\na\xe7\x95\x8c"
              "b\n#[|]#\tx\nabcd"},
             {ActionKind::Up, Select::Move,
              "abcd\na#[|]#\xe7\x95\x8c"
              "b\n\tx\nabcd"},
             {ActionKind::Right, Select::Move,
              "abcd\na\xe7\x95\x8c#[|]#"
              "b\n\tx\nabcd"},
             {ActionKind::Down, Select::Move,
              "abcd\na\xe7\x95\x8c"
              "b\n\t#[|]#x\nabcd"},
         }},
        {"a caret never lands inside a combining sequence",
         View::Plain,
         "ab#[|]#c\nae\xcc\x81z",
         {
             {ActionKind::Down, Select::Move, "abc\nae\xcc\x81#[|]#z"},
             {ActionKind::Up, Select::Move, "ab#[|]#c\nae\xcc\x81z"},
         }},
        {"aligned columns keep to the fields, not to the chars",
         View::Columns,
         "a,bb,#[|]#c\naaaa,b,cc\nx\nxyzw,vv,u",
         {
             {ActionKind::Down, Select::Move, "a,bb,c\naaaa,b,#[|]#cc\nx\nxyzw,vv,u"},
             {ActionKind::Down, Select::Move, "a,bb,c\naaaa,b,cc\nx#[|]#\nxyzw,vv,u"},
             {ActionKind::Down, Select::Move, "a,bb,c\naaaa,b,cc\nx\nxyzw,vv,#[|]#u"},
             {ActionKind::Up, Select::Extend, "a,bb,c\naaaa,b,cc\nx#[|\nxyzw,vv,]#u"},
         }},
        {"wrapped rows are crossed one by one",
         View::Wrapped,
         "ab#[|]#\naaaa bbbb cc\nx",
         {
             {ActionKind::Down, Select::Move, "ab\naa#[|]#aa bbbb cc\nx"},
             {ActionKind::Down, Select::Move, "ab\naaaa bb#[|]#bb cc\nx"},
             {ActionKind::Down, Select::Move, "ab\naaaa bbbb cc#[|]#\nx"},
             {ActionKind::Down, Select::Move, "ab\naaaa bbbb cc\nx#[|]#"},
             {ActionKind::Up, Select::Move, "ab\naaaa bbbb cc#[|]#\nx"},
         }},
        {"a goal past a wrapped row stops at its last char",
         View::Wrapped,
         "abcde#[|]#\naaaa bbbb\nx",
         {
             {ActionKind::Down, Select::Move, "abcde\naaaa#[|]# bbbb\nx"},
             {ActionKind::Down, Select::Move, "abcde\naaaa bbbb#[|]#\nx"},
         }},
        {"a fold is one row",
         View::Folded,
         "a#[|]#\nb\nc\nd\ne\nf",
         {
             {ActionKind::Down, Select::Move, "a\nb#[|]#\nc\nd\ne\nf"},
             {ActionKind::Down, Select::Move, "a\nb\nc\nd\ne\nf#[|]#"},
             {ActionKind::Up, Select::Move, "a\nb#[|]#\nc\nd\ne\nf"},
         }},
        {"the line filter skips to the next shown line",
         View::Filtered,
         "a#[|]#\nb\nc\nd\ne\nf\ng",
         {
             {ActionKind::Down, Select::Move, "a\nb\nc\nd#[|]#\ne\nf\ng"},
             {ActionKind::Down, Select::Move, "a\nb\nc\nd\ne\nf\ng#[|]#"},
             {ActionKind::Up, Select::Move, "a\nb\nc\nd#[|]#\ne\nf\ng"},
         }},
    };
    for (const VerticalScript& script : scripts) {
        SCOPED_TRACE(script.name);
        // A new session for each script keeps a goal column from leaking into the next one.
        VerticalSession session(script.start, script.view);
        for (const VerticalStep& step : script.steps) {
            session.run(step.kind, step.select);
            // The expected text is parsed and formatted again, so that both sides are written in
            // the same form of marks. A mismatch ends the test, because later steps would start
            // from a wrong position.
            ASSERT_EQ(session.annotated(), format_annotated(parse_annotated(step.expect)));
        }
    }
}

TEST(VerticalMotion, OffsetAtRowColumnKeepsOffTheNextRow)
{
    VerticalSession session("#[|]#aaaa bbbb cc", View::Wrapped);
    // Rows: "aaaa " / "bbbb " / "cc".
    EXPECT_EQ(offset_at_row_column(session.doc, 0, DisplayColumn(99), 4), CharIndex(4));
    // Row 1 starts at char 5, and two cells further is char 7.
    EXPECT_EQ(offset_at_row_column(session.doc, 1, DisplayColumn(2), 4), CharIndex(7));
    // The last row of the line may answer the position after its last char, 12, while row 0 above
    // stops at 4.
    EXPECT_EQ(offset_at_row_column(session.doc, 2, DisplayColumn(99), 4), CharIndex(12));
    // A row far past the end falls back to the last row, which starts at char 10.
    EXPECT_EQ(offset_at_row_column(session.doc, 50, DisplayColumn(0), 4), CharIndex(10));
}

TEST(VerticalMotion, SkipsHiddenLinesAfterOtherMoves)
{
    VerticalSession session("a\nb\nc\nd#[|]#\ne\nf", View::Folded);
    cursor_skip_hidden(session.doc, CharIndex(0));
    EXPECT_EQ(session.annotated(), "a\nb\nc\nd\ne\n#[|]#f");
    session.doc.selection = SelRange::caret(CharIndex(6));
    // Now the previous head, 11, is after the caret at 6, so the move counts as upward and ends
    // behind the "b", at char 3. The anchor follows in both cases because the selection is a
    // caret.
    cursor_skip_hidden(session.doc, CharIndex(11));
    EXPECT_EQ(session.annotated(), "a\nb#[|]#\nc\nd\ne\nf");
}

} // namespace
} // namespace quorv::core
