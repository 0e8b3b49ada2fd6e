/*
 * Checks how hints are grouped per line, how an edit shifts them, and that diagnostics attached to
 * a document follow its text. Both document tests keep a reference to the state before handing its
 * ownership to the document, so they can look at it after the edit.
 */
#include "quorv-editor/lsp/inlay_hints.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

StoredHint hint(std::uint64_t anchor, std::uint64_t server, std::string label, bool left = false)
{
    StoredHint h;
    h.anchor = anchor;
    h.server_id = server;
    h.padding_left = left;
    // Measured before the label is moved away.
    h.width = hint_label_width(label, left, false);
    h.label = std::move(label);
    return h;
}

using Groups = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Groups groups(const HintStore& store, std::uint64_t line)
{
    auto span = inline_hints_at(store, line);
    return {span.begin(), span.end()};
}

TEST(InlayHints, IndexGroupsHintsPerLineAndFollowsEdits)
{
    EXPECT_EQ(hint_label_width("abc", true, false), 4u);
    // The wide character counts 2, the tab 0 and the padding 1.
    EXPECT_EQ(hint_label_width("\xE6\xBC\xA2\t", false, true), 3u);

    core::Document doc = core::doc_new(core::DocText(core::Rope("ab\ncdef\ng")));
    auto state = std::make_unique<DocLspState>();
    DocLspState& lsp = *state;
    lsp.hints.hints = {hint(5, 2, "xy"), hint(5, 1, "abc", true), hint(3, 1, "q"),
                       hint(9, 1, "end"), hint(12, 1, "gone")};
    hints_sort(lsp.hints.hints);
    hints_rebuild_index(lsp.hints, doc.text);
    // The hint past the end is dropped; one at the very end stays on the last line.
    EXPECT_EQ(lsp.hints.hints.size(), 4u);
    EXPECT_EQ(groups(lsp.hints, 1), (Groups{{0, 1}, {2, 6}}));
    EXPECT_EQ(groups(lsp.hints, 2), (Groups{{1, 3}}));
    EXPECT_EQ(hints_on_lines(lsp.hints, 1, 2), (std::pair<std::size_t, std::size_t>{0, 3}));

    // An edit before the hints moves them and leaves the index stale until a rebuild.
    doc_attach_lsp_state(doc, std::move(state));
    // Four characters with one line break shift each anchor by 4 and each line by 1, while the
    // columns stay.
    core::doc_apply_change(doc, CharIndex(0), CharIndex(0), "new\n");
    EXPECT_TRUE(groups(lsp.hints, 2).empty());
    hints_rebuild_index(lsp.hints, doc.text);
    EXPECT_EQ(groups(lsp.hints, 2), (Groups{{0, 1}, {2, 6}}));

    // Server 7 has no hints, so there are no lines to report.
    EXPECT_EQ(hints_remove(lsp.hints, doc.text, 7), std::nullopt);
    EXPECT_EQ(hints_remove(lsp.hints, doc.text, 2),
              (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
    EXPECT_EQ(groups(lsp.hints, 2), (Groups{{0, 1}, {2, 4}}));
}

TEST(InlayHints, DiagnosticsMoveWithTheDocumentText)
{
    core::Document doc = core::doc_new(core::DocText(core::Rope("hello world")));
    auto state = std::make_unique<DocLspState>();
    ConvertedDiagnostic d;
    d.start = 6;
    d.end = 11;
    ASSERT_TRUE(state->diagnostics.set_for_server(1, {d}));
    DocLspState& lsp = *state;
    doc_attach_lsp_state(doc, std::move(state));
    // Five characters become two, so d is -3: 6 to 11 becomes 3 to 8.
    core::doc_apply_change(doc, CharIndex(0), CharIndex(5), "hi");
    EXPECT_EQ(lsp.diagnostics.start_of(0), 3u);
    EXPECT_EQ(lsp.diagnostics.end_of(0), 8u);
}

} // namespace
} // namespace quorv::editor
