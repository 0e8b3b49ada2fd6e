/*
 * Runs the document saves against real files in a temporary folder. Each test edits or configures
 * a document, saves it, and then compares both sides: the bytes on disk and the fields the save
 * should or should not have touched. Covered are a normal save followed by one to another path,
 * refusals that leave the file alone, and the handover that writes a private copy.
 */
#include "quorv-editor/save/save_document.h"

#include "quorv-backend/fs/local.h"
#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Replaces the whole text through a real transaction, built from the differences between old and
// new, so that the undo history and the modified state change as they do for an edit. Works for
// rope documents, because it reads the rope directly.
void type_text(Document& doc, std::string_view text)
{
    core::HistoryEntry entry;
    entry.edits = core::edits_between_texts(doc.text.find_rope()->to_string(), text);
    entry.time = core::doc_now(doc);
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

TEST(DocSave, RecordsTheSaveInTheDocument)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("a.txt", "old\n");
    Document doc = doc_new(1, core::Rope("old\n"));
    doc.path = path.string();
    // Set by hand so that the check after the save can see it being cleared.
    doc.disk_conflict = true;
    type_text(doc, "new text\n");
    // Makes sure the document counts as modified first; otherwise the same check after the save
    // would prove nothing.
    ASSERT_TRUE(core::doc_is_modified(doc));

    Result<void> saved = doc_save(doc);
    ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
    EXPECT_EQ(backend::local_read_file(path).value(), "new text\n");
    EXPECT_FALSE(core::doc_is_modified(doc));
    EXPECT_TRUE(doc.history.no_merge_next);
    EXPECT_FALSE(doc.disk_conflict);
    // The file is queried again after the save, so the recorded time must belong to the file now
    // at this path, not to the one it replaced.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // "new text\n" is 9 bytes long.
    EXPECT_EQ(doc.disk_size, 9u);
    ASSERT_TRUE(doc.disk_mtime.has_value());
    EXPECT_EQ(doc.disk_mtime->seconds, status.st_mtim.tv_sec);
    EXPECT_EQ(doc.disk_mtime->nanoseconds, static_cast<std::uint32_t>(status.st_mtim.tv_nsec));

    // Another path: written, and the document is left alone.
    type_text(doc, "third\n");
    // The folders new/folder do not exist yet, so this also shows that the write creates missing
    // parents.
    std::filesystem::path other = dir.path() / "new/folder/b.txt";
    ASSERT_TRUE(doc_save_to_path(doc, other).ok());
    EXPECT_EQ(backend::local_read_file(other).value(), "third\n");
    // The edit to "third" is in the other file alone, so for its own path the document is still
    // unsaved.
    EXPECT_TRUE(core::doc_is_modified(doc));
    EXPECT_EQ(doc.path, path.string());
}

TEST(DocSave, RefusalsComeFirst)
{
    // No path is set, which has to be refused before anything else is looked at.
    Document untitled = doc_new(1, core::Rope("x"));
    Result<void> no_path = doc_save(untitled);
    ASSERT_FALSE(no_path.ok());
    EXPECT_EQ(backend::io_error_kind(no_path.failure()), backend::IoErrorKind::InvalidInput);
    EXPECT_EQ(no_path.failure().id(), "editor-file-no-path");

    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("ro.txt", "disk");
    Document locked = doc_new(2, core::Rope("x"));
    locked.path = path.string();
    // The path is valid and the file writable, so the flag alone causes the refusal.
    locked.read_only = true;
    Result<void> read_only = doc_save(locked);
    ASSERT_FALSE(read_only.ok());
    EXPECT_EQ(backend::io_error_kind(read_only.failure()), backend::IoErrorKind::PermissionDenied);
    EXPECT_EQ(read_only.failure().id(), "editor-readonly-not-utf8");
    // The old content shows that the refusal came before the file was opened for writing.
    EXPECT_EQ(backend::local_read_file(path).value(), "disk");
}

TEST(DocSave, HandoverWritesThePrivateFileOnly)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("real/target.txt", "disk\n");
    // The document is opened through a link, so the two paths in the result must differ: the
    // document path keeps the link, while the target path names real/target.txt.
    std::filesystem::create_symlink(path, dir.path() / "link.txt");
    Document doc = doc_new(1, core::Rope("disk\n"));
    doc.path = (dir.path() / "link.txt").string();
    type_text(doc, "as admin\n");
    std::filesystem::path private_file = dir.path() / "private/handover";
    Result<HandoverSave> handover = doc_save_for_handover(doc, private_file);
    ASSERT_TRUE(handover.ok());
    EXPECT_EQ(backend::local_read_file(private_file).value(), "as admin\n");
    // The real file keeps its old content, since replacing it is left to the elevated writer.
    EXPECT_EQ(backend::local_read_file(path).value(), "disk\n");
    EXPECT_EQ(handover->document_path, doc.path);
    EXPECT_EQ(handover->target_path, std::filesystem::canonical(path).string());
    EXPECT_EQ(handover->saved_marker, core::history_current_seq(doc.history));
    EXPECT_EQ(handover->version, doc.version);
    EXPECT_TRUE(core::doc_is_modified(doc)) << "saved only once the elevated write succeeds";
    EXPECT_TRUE(doc.history.no_merge_next);
}

} // namespace
} // namespace quorv::editor
