/*
 * Checks replacing against real files in a temporary directory: which bytes end up on disk, when a
 * file is refused, and that a file's names share one lock. The tests either run the whole path
 * through replace_in_file_on_disk, or load with open_doc and change the file before
 * replace_in_opened_document, which gives the disk check something to find.
 */
#include "quorv-editor/find/replace_in_files.h"

#include "quorv-backend/fs/local.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/load_result.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

core::LineColumns at(std::uint64_t line, std::uint64_t start, std::uint64_t end)
{
    return {LineIndex(line), CharIndex(start), CharIndex(end)};
}

std::string read(const std::filesystem::path& path)
{
    return backend::local_read_file(path).value();
}

Document open_doc(const std::filesystem::path& path)
{
    LoadResult loaded = doc_load_text(path, AllowBinary::No, search::TextEncoding::utf8(), nullptr);
    Document doc = doc_new(detached_document_id, core::Rope());
    doc.path = path.string();
    doc_install_text(doc, std::move(loaded).value());
    return doc;
}

const ReplaceRequest old_to_new{"old", {}, "n\xC3\xA9w"};

TEST(ReplaceInFiles, KeepsEncodingAndLineEndings)
{
    quorv::testing::TempDir dir;
    std::string prose = "Le caf\xE9 est d\xE9j\xE0 pr\xEAt pour la f\xEAte de l'\xE9t\xE9.\r\n";
    std::filesystem::path file =
        dir.write("latin.txt", "caf\xE9 old\r\nold two\r\n" + prose + prose);
    std::filesystem::create_symlink(file, dir.path() / "link.txt");
    // In "café old" the é is one char, so "old" spans chars 5 to 8. The replacement's é is two
    // bytes in UTF-8 but must reach the file as the single byte E9.
    Result<std::uint64_t> replaced = replace_in_file_on_disk(
        dir.path() / "link.txt", old_to_new, {at(0, 5, 8), at(1, 0, 3), at(0, 5, 8), at(9, 0, 1)});
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(*replaced, 2u) << "a match listed twice is replaced once; a missing line skipped";
    EXPECT_EQ(read(file), "caf\xE9 n\xE9w\r\nn\xE9w two\r\n" + prose + prose);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
}

TEST(ReplaceInFiles, RefusesChangedAndStaleFiles)
{
    quorv::testing::TempDir dir;
    std::filesystem::path file = dir.write("a.txt", "old old\n");

    // Another program rewrote the file after it was loaded: nothing is written.
    Document doc = open_doc(file);
    // The new content is 10 bytes against 8 as loaded, so the size differs even if the two writes
    // get the same time stamp.
    ASSERT_TRUE(backend::local_write_file(file, "rewritten\n").ok());
    Result<std::uint64_t> changed = replace_in_opened_document(doc, old_to_new, {at(0, 0, 3)});
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.failure().id(), "editor-original-changed");
    EXPECT_EQ(read(file), "rewritten\n");

    // A match that no longer holds the search text is not replaced and the file is untouched.
    Result<std::uint64_t> stale = replace_in_file_on_disk(file, old_to_new, {at(0, 0, 3)});
    ASSERT_TRUE(stale.ok());
    EXPECT_EQ(*stale, 0u);
    EXPECT_EQ(read(file), "rewritten\n");

    // Fails while the key is made, since canonical needs an existing file.
    Result<std::uint64_t> missing =
        replace_in_file_on_disk(dir.path() / "none.txt", old_to_new, {});
    EXPECT_FALSE(missing.ok());

    // A file that opens read-only (not quite UTF-8) is refused with the read-only message.
    std::string mostly(40, 'x');
    for (int i = 0; i < 10; ++i)
        mostly += "\xC3\xA9";
    std::filesystem::path lossy = dir.write("lossy.txt", "old " + mostly + "\xFF\n");
    // The range does hold "old", so the refusal cannot come from a stale match.
    Result<std::uint64_t> refused = replace_in_file_on_disk(lossy, old_to_new, {at(0, 0, 3)});
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.failure().id().empty());
    EXPECT_EQ(read(lossy), "old " + mostly + "\xFF\n");
}

TEST(ReplaceInFiles, OneLockPerFileUnderEveryName)
{
    quorv::testing::TempDir dir;
    std::filesystem::path file = dir.write("f.txt", "x");
    std::filesystem::create_symlink(file, dir.path() / "l1");
    std::filesystem::create_symlink(dir.path() / "l1", dir.path() / "l2");
    // l2 leads to l1 and l1 to f.txt; the key is the final target for each.
    std::string key = replace_file_key(dir.path() / "l2").value();
    EXPECT_EQ(key, replace_file_key(file).value());
    // The registry keeps a weak pointer, so held must stay alive for the next call to find the
    // same lock.
    std::shared_ptr<std::mutex> held = file_path_lock(replace_file_key(dir.path() / "l1").value());
    EXPECT_EQ(file_path_lock(key), held);
    EXPECT_NE(file_path_lock(replace_file_key(dir.write("g.txt", "y")).value()), held);
    EXPECT_FALSE(replace_file_key(dir.path() / "absent").ok());
}

} // namespace
} // namespace quorv::editor
