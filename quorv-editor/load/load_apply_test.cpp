/*
 * Runs reloads against a real file in a temporary directory and checks what each outcome leaves in
 * the document. The fixture starts with the file and the document holding the same three lines,
 * one fold and a caret. Tests rewrite the file, then pass a ticket and an outcome to
 * doc_apply_reload, either loaded from disk or built by hand.
 */
#include "quorv-editor/load/load_apply.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

struct ReloadFixture {
    ReloadFixture()
        : path(dir.write("r.txt", "one\ntwo\nthree\n"))
        , doc(doc_new(1, core::Rope("one\ntwo\nthree\n")))
    {
        doc.path = path.string();
        doc.fold_layout.entries.push_back({1, 2, 7, 13});
        core::fold_index_rebuild(doc.fold_layout);
        doc.selection = core::SelRange::caret(CharIndex(5));
    }

    // Loads the file with the document's encoding as the hint and wraps text or failure alike, as
    // a background job would deliver it.
    OpenOutcome reload()
    {
        LoadResult result = doc_load_text(path, AllowBinary::No, doc.encoding, nullptr);
        if (result.ok())
            return std::move(result).value();
        return std::move(result).failure();
    }

    // Reads the version at the time of the call, so a new ticket is needed after each applied
    // reload, which raises the version.
    ReloadTicket ticket() const { return {doc.version, path.string()}; }

    // Declared first because members are initialised in this order and path is written through it.
    quorv::testing::TempDir dir;
    std::filesystem::path path;
    Document doc;
};

TEST(LoadApply, TextReplacesAndStaysUnmodified)
{
    ReloadFixture fixture;
    Document& doc = fixture.doc;
    const std::uint64_t version = doc.version;
    fixture.dir.write("r.txt", "one\nTWO!\nthree\r\nfour\n");
    ReloadApplyOutcome outcome = doc_apply_reload(doc, fixture.ticket(), fixture.reload());
    EXPECT_EQ(outcome.applied, ReloadApplied::Applied);
    EXPECT_EQ(doc.text.find_rope()->to_string(), "one\nTWO!\nthree\r\nfour\n");
    EXPECT_GT(doc.version, version);
    EXPECT_FALSE(core::doc_is_modified(doc));
    EXPECT_TRUE(doc.history.undo.empty());
    // 4 + 5 + 7 + 5 bytes, with the CRLF counted as two.
    EXPECT_EQ(doc.disk_size, 21u);
    EXPECT_EQ(doc.selection.head, CharIndex(5));
    // The fold still fits and ends where its lines end now.
    ASSERT_EQ(doc.fold_layout.entries.size(), 1u);
    // "TWO!" now ends at 4 + 4 = 8, and "three" at 9 + 5 = 14, before its CRLF.
    EXPECT_EQ(doc.fold_layout.entries[0], (core::FoldEntry{1, 2, 8, 14}));
    EXPECT_TRUE(core::fold_line_hidden(doc.fold_layout, 2));

    // A shorter text drops the folds that no longer fit.
    fixture.dir.write("r.txt", "x");
    EXPECT_EQ(doc_apply_reload(doc, fixture.ticket(), fixture.reload()).applied,
              ReloadApplied::Applied);
    EXPECT_TRUE(doc.fold_layout.entries.empty());
}

TEST(LoadApply, StaleFailedAndPlaceholderResults)
{
    ReloadFixture fixture;
    Document& doc = fixture.doc;
    fixture.dir.write("r.txt", "new\n");

    ReloadTicket old_version = fixture.ticket();
    old_version.version += 1;
    EXPECT_EQ(doc_apply_reload(doc, old_version, fixture.reload()).applied,
              ReloadApplied::Discarded);
    ReloadTicket moved = fixture.ticket();
    moved.path = (fixture.dir.path() / "other.txt").string();
    EXPECT_EQ(doc_apply_reload(doc, moved, fixture.reload()).applied, ReloadApplied::Discarded);
    // Makes the document count as modified while version and path still match, so this check alone
    // discards the reload.
    doc.history.saved_seq = core::history_unreachable_seq;
    EXPECT_EQ(doc_apply_reload(doc, fixture.ticket(), fixture.reload()).applied,
              ReloadApplied::Discarded);
    EXPECT_EQ(doc.text.find_rope()->to_string(), "one\ntwo\nthree\n");
    // Clears the modified state; otherwise the cases below would be discarded too.
    core::doc_mark_saved(doc);

    ReloadApplyOutcome failed =
        doc_apply_reload(doc, fixture.ticket(), OpenOutcome(open_failure_binary(4)));
    EXPECT_EQ(failed.applied, ReloadApplied::Failed);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind<OpenFailureKind>(), OpenFailureKind::Binary);
    EXPECT_EQ(doc.text.find_rope()->to_string(), "one\ntwo\nthree\n");

    ReloadApplyOutcome replaced = doc_apply_reload(
        doc, fixture.ticket(),
        OpenOutcome(PlaceholderFile{PlaceholderFileKind::Media, backend::FileTime{5, 0}, 99}));
    EXPECT_EQ(replaced.applied, ReloadApplied::Replaced);
    ASSERT_TRUE(doc.unsupported);
    EXPECT_EQ(doc.unsupported->tag, UnsupportedTag::Media);
    EXPECT_EQ(doc.unsupported->size, 99u);
    EXPECT_TRUE(doc.read_only);
    EXPECT_EQ(core::text_len_chars(doc.text), CharIndex(0));
}

} // namespace
} // namespace quorv::editor
