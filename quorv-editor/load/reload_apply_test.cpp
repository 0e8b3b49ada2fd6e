/*
 * Runs a reload from end to end on a real file in a temporary directory: change the file, re-read
 * it, ask whether the result still fits, then apply it. Saved sets up a document that agrees with
 * its file, and its reread() does the background job's work directly in the test. The first test
 * covers the outcomes, the second the refusals.
 */
#include "quorv-editor/load/reload_apply.h"

#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load_disk_state.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::string text_of(const Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

/// A saved document of "a.txt" holding "one\n" with one undo step behind it.
struct Saved {
    // Inserting "o" into "ne\n" gives the file's text and leaves an undo step. Marking it saved
    // comes after that, or the document would count as modified and refuse reloads.
    Saved()
        : path(dir.write("a.txt", "one\n"))
        , doc(doc_new(1, core::Rope("ne\n")))
    {
        doc.path = path.string();
        core::doc_apply_transaction(doc, *core::op_insert_text(doc, "o", {}), core::ForceMerge::No);
        core::doc_mark_saved(doc);
        // Taken after the file is written, so the recorded size is 4, the length of the rope, as
        // the append path requires.
        const DiskState state = *disk_state_of(path);
        doc.disk_mtime = state.modified;
        doc.disk_size = state.size;
    }

    // The version is taken at the time of the call, so edits made afterwards make the result
    // stale.
    AppendReloadResult reread()
    {
        AppendReloadRequest request;
        request.current_rope = *doc.text.find_rope();
        request.previous_size = doc.disk_size;
        request.path = path;
        request.document_id = doc.id;
        request.version = doc.version;
        return doc_reload_appended(std::move(request));
    }

    // Must stay the first member: members are built in order of declaration, and `path` is made by
    // writing into `dir`.
    quorv::testing::TempDir dir;
    std::filesystem::path path;
    Document doc;
};

TEST(ReloadApply, EachKindOfFileChange)
{
    struct Case {
        const char* name;
        /// Changes the file; empty for a touch.
        std::function<void(Saved&)> change;
        IncrementalReload outcome;
        std::string text;
        /// The undo steps of the saved text are still there.
        bool keeps_history;
    };
    // "touched" keeps size 4, so the append path gives up and the full load finds equal text.
    // "grown" goes from 4 to 8 bytes and takes the last 4. "rewritten" is longer too, but its
    // first bytes "othe" differ from "one\n", so the text is replaced. The binary row gives its
    // length because a NUL would end the literal.
    const std::vector<Case> cases = {
        {"touched", [](Saved&) {}, IncrementalReload::Unchanged, "one\n", true},
        {"grown", [](Saved& s) { std::ofstream(s.path, std::ios::app) << "two\n"; },
         IncrementalReload::Appended, "one\ntwo\n", true},
        {"rewritten", [](Saved& s) { s.dir.write("a.txt", "other\n"); },
         IncrementalReload::Replaced, "other\n", false},
        {"deleted", [](Saved& s) { std::filesystem::remove(s.path); }, IncrementalReload::Missing,
         "one\n", true},
        {"binary now", [](Saved& s) { s.dir.write("a.txt", std::string("\0\1\2\0", 4)); },
         IncrementalReload::Failed, "one\n", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Saved saved;
        test.change(saved);
        AppendReloadResult result = saved.reread();
        // Asked before applying, because the apply step does not compare versions itself.
        ASSERT_TRUE(doc_incremental_reload_applies(saved.doc, result));
        const std::uint64_t version = saved.doc.version;
        EXPECT_EQ(doc_apply_incremental_reload(saved.doc, std::move(result)), test.outcome);
        EXPECT_EQ(text_of(saved.doc), test.text);
        EXPECT_EQ(core::history_can_undo(saved.doc.history), test.keeps_history);
        EXPECT_FALSE(core::doc_is_modified(saved.doc));
        // The version must change exactly when the text does, so touched, deleted and binary rows
        // keep it.
        EXPECT_EQ(saved.doc.version != version, test.text != "one\n");
        // A failed reload is left out of both checks: it records no new disk state.
        if (test.outcome == IncrementalReload::Missing) {
            EXPECT_FALSE(saved.doc.disk_mtime.has_value());
        } else if (test.outcome != IncrementalReload::Failed) {
            EXPECT_EQ(saved.doc.disk_size, std::filesystem::file_size(saved.path));
        }
    }
}

TEST(ReloadApply, AReadThatNoLongerFitsIsRefused)
{
    // The edit comes after the re-read, so the result carries an older version than the document.
    Saved edited;
    AppendReloadResult result = edited.reread();
    core::doc_apply_transaction(edited.doc, *core::op_insert_text(edited.doc, "x", {}),
                                core::ForceMerge::No);
    EXPECT_FALSE(doc_incremental_reload_applies(edited.doc, result));
    // Unsaved edits refuse it even at the version it was started at.
    Saved modified;
    core::doc_apply_transaction(modified.doc, *core::op_insert_text(modified.doc, "x", {}),
                                core::ForceMerge::No);
    // Here the re-read starts after the edit, so the versions agree and the unsaved change alone
    // causes the refusal.
    EXPECT_FALSE(doc_incremental_reload_applies(modified.doc, modified.reread()));
}

} // namespace
} // namespace quorv::editor
