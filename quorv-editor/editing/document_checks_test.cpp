/*
 * Exercises the document helpers on small in-memory documents: bookmark previews, the
 * language-server test for tabs, the text at a history mark, the read-only stash around a save-as
 * and the merging of resolved hints. The later checks in a test often build on the state the
 * earlier ones left, so their order matters.
 */
#include "quorv-editor/editing/document_checks.h"

#include "quorv-core/editing/dispatch.h"
#include "quorv-core/testing/editor_actions.h"
#include "quorv-core/testing/large_doc_text.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(DocumentChecks, BookmarkPreviews)
{
    // This line has 200 chars, so its preview is cut after 40 a's and 120 b's, while the next one
    // has exactly 160 and must come back without an ellipsis.
    const std::string long_line = std::string(40, 'a') + std::string(160, 'b');
    const std::string exact(160, 'c');
    Document doc =
        doc_new(1, core::Rope("\t\u3000  lead\n" + long_line + "\n" + exact + "\n \t\n"));
    doc.path = "/tmp/notes.txt";
    const std::vector<LocationEntry> entries = bookmark_entries(doc, {3, 1, 0, 2, 9});
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].preview, "");
    EXPECT_EQ(entries[1].preview, long_line.substr(0, 160) + "\u2026");
    EXPECT_EQ(entries[2].preview, "lead");
    EXPECT_EQ(entries[3].preview, exact);
    EXPECT_EQ(entries[4].line, 9u);
    EXPECT_EQ(entries[4].preview, "");
    EXPECT_EQ(entries[4].title, "notes.txt");
    EXPECT_EQ(entries[4].path, doc.path);
}

TEST(DocumentChecks, PlainLocalFileTabs)
{
    // Gives a document that passes the test, so that each variant below fails because of the one
    // property it changes.
    auto file = [] {
        Document doc = doc_new(1, core::Rope("x"));
        doc.path = "/home/u/a.rs";
        return doc;
    };
    EXPECT_TRUE(tab_is_plain_local_file(file()));
    Document untitled = file();
    untitled.path.reset();
    EXPECT_FALSE(tab_is_plain_local_file(untitled));
    Document read_only = file();
    read_only.read_only = true;
    EXPECT_FALSE(tab_is_plain_local_file(read_only));
    Document large = file();
    large.text = testing::large_doc_text("x");
    EXPECT_FALSE(tab_is_plain_local_file(large));
    Document preview = file();
    preview.previewing = true;
    EXPECT_FALSE(tab_is_plain_local_file(preview));
    Document live = file();
    live.live_mode = true;
    EXPECT_FALSE(tab_is_plain_local_file(live));
}

TEST(DocumentChecks, TextAtHistoryMark)
{
    core::ManualClock clock;
    Document doc = doc_new(1, core::Rope("base"));
    doc.clock = &clock;
    doc.selection = core::SelRange::caret(CharIndex(4));
    auto type = [&](const char* text) {
        // Moves the manual clock five seconds before each insertion, so the timing between entries
        // is set by the test and not by the machine.
        clock.advance_millis(5000);
        core::doc_apply_action(doc, testing::with_text(core::ActionKind::InsertText, text), 1, 4,
                               core::AutoPairOptions{false, false, false});
    };
    type("1");
    EXPECT_EQ(doc_text_at_history_mark(doc)->to_string(), "base1");
    core::history_begin_checkpoint(doc.history);
    doc.history.checkpoint->passthrough = true;
    type(" two");
    type("\nthree");
    type("é");
    EXPECT_EQ(core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)),
              "base1 two\nthreeé");
    // The three insertions after the mark are undone on a copy, back to "base1". The last one is a
    // two-byte char, which would go wrong if lengths were counted in bytes.
    EXPECT_EQ(doc_text_at_history_mark(doc)->to_string(), "base1");
    doc.text = testing::large_doc_text("big");
    EXPECT_FALSE(doc_text_at_history_mark(doc));
}

TEST(DocumentChecks, ReadOnlyTabAroundSaveAs)
{
    Document doc = doc_new(1, core::Rope());
    doc.special_title = "Release notes";
    doc.read_only = true;
    EXPECT_EQ(doc_read_only_reason(doc)->id(), "editor-readonly-tab");
    // The second round shows that a restored tab can be prepared again, as it would be after two
    // failed attempts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        doc_prepare_save_as(doc);
        EXPECT_FALSE(doc.read_only);
        EXPECT_TRUE(doc.save_as_text_empty);
        doc_restore_read_only_tab(doc);
        EXPECT_EQ(doc_read_only_reason(doc)->id(), "editor-readonly-tab");
    }
    // This time a path is set before the restore, as after a successful save, so the tab has to
    // stay writable.
    doc_prepare_save_as(doc);
    doc.path = "/tmp/notes.md";
    doc_restore_read_only_tab(doc);
    EXPECT_FALSE(doc.read_only);

    Document plain = doc_new(2, core::Rope("x"));
    doc_restore_read_only_tab(plain);
    EXPECT_FALSE(plain.read_only);
    EXPECT_FALSE(plain.special_title);
}

TEST(DocumentChecks, ResolvedHintsReplaceOnlyUnchangedLabels)
{
    auto hint = [](std::uint64_t anchor, std::vector<HintLabelPart> parts) {
        StoredHint h;
        h.anchor = anchor;
        h.parts = std::move(parts);
        for (const HintLabelPart& part : h.parts)
            h.label += part.text;
        return h;
    };
    DocLspState state;
    // The hints are listed in anchor order, as the lookup requires, with two at 7 to give the
    // index something to choose between.
    state.hints.hints = {hint(3, {{"a", {}}}), hint(7, {{": ", {}}, {"int", "kept"}}),
                         hint(7, {{"x", {}}})};
    state.hints.hints[1].tooltip = "stored";

    EXPECT_FALSE(hint_apply_resolved(nullptr, 7, 0, hint(7, {{": int", {}}})));
    // The calls from here fail for different reasons: the label reads ": long" instead of ": int",
    // index 2 runs past the two hints at 7, and no hint has anchor 5.
    EXPECT_FALSE(hint_apply_resolved(&state, 7, 0, hint(7, {{": long", {}}})));
    EXPECT_FALSE(hint_apply_resolved(&state, 7, 2, hint(7, {{"x", {}}})));
    EXPECT_FALSE(hint_apply_resolved(&state, 5, 0, hint(5, {{"a", {}}})));

    // Same label in the same parts: absent tooltips are kept from the stored hint.
    EXPECT_TRUE(hint_apply_resolved(&state, 7, 0, hint(7, {{": ", "colon"}, {"int", {}}})));
    // The reference sees the merged hint because the new one is assigned into the same slot.
    const StoredHint& stored = state.hints.hints[1];
    EXPECT_EQ(stored.tooltip, "stored");
    EXPECT_EQ(stored.parts[0].tooltip, "colon");
    EXPECT_EQ(stored.parts[1].tooltip, "kept");

    EXPECT_TRUE(hint_apply_resolved(&state, 7, 1, hint(7, {{"x", {}}})));
    // The hint at 3 would match in anchor and label, so the stale flag alone causes the refusal.
    state.hints.stale = true;
    EXPECT_FALSE(hint_apply_resolved(&state, 3, 0, hint(3, {{"a", {}}})));
}

} // namespace
} // namespace quorv::editor
