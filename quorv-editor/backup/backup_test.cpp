/*
 * Exercises backups end to end on real temporary folders: writing, locking, listing, reading back
 * and restoring. The helpers build documents as an open would, edit them as typing would and
 * derive headers from them. The restoring tests write backups into a session folder, open that
 * session again and put the content of its entries into documents, where text, caret, settings and
 * conflict state are compared. Narrower tests pin the header limits, file modes, the lock and the
 * naming hash. Tests that touch the disk each use their own temporary folder.
 */
#include "quorv-editor/backup/backup.h"

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::TextEncoding;
using search::TextEncodingKind;

struct OpenDoc {
    Document doc;
};

// Copies the disk time and size along with the text, because a restore compares the time with the
// one in the backup. The text must be held as a rope, since the result of find_rope() is
// dereferenced directly.
OpenDoc doc_from(const LoadedText& loaded, std::string path)
{
    OpenDoc open{doc_new(1, *loaded.text.find_rope())};
    open.doc.path = std::move(path);
    open.doc.line_ending = loaded.line_ending;
    open.doc.encoding = loaded.encoding;
    open.doc.disk_mtime = loaded.modified;
    open.doc.disk_size = loaded.file_size;
    return open;
}

OpenDoc doc_from(const LoadResult& result, std::string path)
{
    return doc_from(result.value(), std::move(path));
}

// Works only for a load that gave text: std::get throws std::bad_variant_access for any other
// alternative, which fails the test.
OpenDoc doc_from(const DocLoadResult& result, std::string path)
{
    return doc_from(std::get<LoadedText>(result.content), std::move(path));
}

OpenDoc doc_untitled()
{
    return {doc_new(2, core::Rope())};
}

std::string text_of(const Document& doc)
{
    return doc.text.find_rope()->to_string();
}

// Replaces the whole text as typing would: one undoable edit.
void type_text(Document& doc, std::string_view text, std::uint64_t caret)
{
    // Only the differences between the two texts become edits. The caret counts characters of the
    // new text, not bytes.
    core::HistoryEntry entry;
    entry.edits = core::edits_between_texts(text_of(doc), text);
    entry.after_primary = core::SelRange::caret(CharIndex(caret));
    entry.time = core::doc_now(doc);
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

// Filled from the document's fields by hand, so conflict stays false and language stays unset. The
// path is absent for an untitled document.
BackupHeader header_of(const OpenDoc& open, std::uint64_t tab)
{
    BackupHeader header;
    header.anchor = open.doc.selection.anchor.value();
    header.head = open.doc.selection.head.value();
    header.encoding = open.doc.encoding;
    header.eol = open.doc.line_ending;
    header.mtime = open.doc.disk_mtime;
    header.path = open.doc.path;
    header.tab = tab;
    return header;
}

// Three modified documents are backed up by a child process that is then killed outright;
// the next start brings back text, caret, encoding and line ending of each.
TEST(HotExit, BackupsSurviveAKilledProcess)
{
    quorv::testing::TempDir dir;
    std::filesystem::path root = dir.path() / "state" / "backups";
    std::filesystem::path workspace = dir.path() / "ws";
    std::filesystem::path plain = dir.write("ws/plain.txt", "alpha\nbeta\n");
    // 0xE9 is é in Windows-1252 but, followed by a carriage return, is not valid UTF-8, so this
    // file is loaded below with its encoding named.
    std::filesystem::path legacy = dir.write("ws/legacy.txt", "caf\xE9\r\nline\r\n");

    OpenDoc a = doc_from(doc_load_text(plain, AllowBinary::No, TextEncoding::utf8(), nullptr),
                         plain.string());
    // Character 11 is just before "changed": 6 for the first line with its line feed, then 5 for
    // "beta ".
    type_text(a.doc, "alpha\nbeta changed\n", 11);
    OpenDoc w =
        doc_from(doc_reload_with_encoding(
                     legacy, TextEncoding::legacy_of(search::Charset::Windows1252), nullptr),
                 legacy.string());
    ASSERT_EQ(w.doc.line_ending, core::LineEnding::CrLf);
    // Caret 4 sits right after é. That letter takes two bytes in UTF-8, so a byte offset mistaken
    // for a character index would show up as 5.
    type_text(w.doc, "caf\xC3\xA9\r\nline\r\nmore\r\n", 4);
    OpenDoc u = doc_untitled();
    type_text(u.doc, "scratch", 7);
    // Different ends show that anchor and head are both kept, not just one caret position.
    u.doc.selection = core::SelRange{CharIndex(2), CharIndex(5)};
    for (const OpenDoc* open : {&a, &w, &u})
        ASSERT_TRUE(doc_needs_backup(open->doc));

    std::filesystem::path session = backup_session_dir(root, workspace);
    std::string untitled = backup_untitled_name();
    // The child sends one byte through this pipe when it has finished writing, so the parent
    // neither checks the lock nor kills too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<BackupLock> lock = backup_lock_acquire(session);
        bool ok = lock.has_value();
        // The documents get tabs 0, 1 and 2, and the entries are expected back in that same order.
        std::uint64_t tab = 0;
        for (const OpenDoc* open : {&a, &w, &u}) {
            std::filesystem::path file = backup_file_path(session, open->doc.path, untitled);
            ok = ok && backup_write_file(file, backup_header_text(header_of(*open, tab++)),
                                         *open->doc.text.find_rope())
                           .ok();
        }
        // A write cut off half-way leaves its temporary file behind.
        ok = ok && backend::local_write_file(session / "0123.1f-2.tmp", "half").ok();
        // Failure travels as a byte because a test assertion in the child would not reach the
        // parent. The child then sleeps, which keeps the lock held until it is killed.
        char byte = ok ? 'y' : 'n';
        [[maybe_unused]] ssize_t sent = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(backup_lock_acquire(session).has_value()) << "the child holds the lock";
    // SIGKILL cannot be caught, so no cleanup code runs in the child. The lock is freed only
    // because the process ends.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting ensures the child is gone before the session is opened. The reported byte is checked
    // after this, so a failed write does not leave the child sleeping.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(byte, 'y');

    struct stat folder {};
    ASSERT_EQ(::stat(session.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    BackupSession restored = backup_session_open(root, workspace);
    ASSERT_TRUE(restored.lock.has_value());
    ASSERT_EQ(restored.entries.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(session / "0123.1f-2.tmp"));
    const std::vector<const OpenDoc*> originals = {&a, &w, &u};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& [entry, loaded] = restored.entries[i];
        ASSERT_TRUE(loaded.has_value());
        struct stat file {};
        ASSERT_EQ(::stat(entry.backup_path.c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        // An entry with a path starts from the file's text on disk, an untitled one from empty
        // text. The content then goes on top as an edit, so the document counts as modified again.
        OpenDoc back = entry.path ? doc_from(*loaded->file, *entry.path) : doc_untitled();
        EXPECT_EQ(doc_apply_backup_content(back.doc, loaded->content, entry.mtime, entry.anchor,
                                           entry.head, entry.conflict),
                  BackupApply::Applied);
        doc_apply_backup_settings(back.doc, entry);
        const OpenDoc& original = *originals[i];
        EXPECT_EQ(text_of(back.doc), text_of(original.doc));
        EXPECT_EQ(back.doc.selection.anchor, original.doc.selection.anchor);
        EXPECT_EQ(back.doc.selection.head, original.doc.selection.head);
        EXPECT_EQ(back.doc.encoding, original.doc.encoding);
        EXPECT_EQ(back.doc.line_ending, original.doc.line_ending);
        EXPECT_TRUE(core::doc_is_modified(back.doc));
    }

    // The file changed on disk since the backup was written: the restore is a conflict, and
    // one undo brings back what is on disk.
    const BackupEntry& first = restored.entries[0].first;
    // UTIME_OMIT leaves the access time alone and only the modification time moves. The file's
    // bytes stay the same, so the time alone causes the conflict.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);
    backend::IoResult<LoadedBackup> again = backup_load_content(first);
    ASSERT_TRUE(again.ok());
    OpenDoc changed = doc_from(*again->file, *first.path);
    EXPECT_EQ(doc_apply_backup_content(changed.doc, again->content, first.mtime, first.anchor,
                                       first.head, first.conflict),
              BackupApply::Conflict);
    EXPECT_TRUE(changed.doc.disk_conflict);
    ASSERT_TRUE(core::doc_undo(changed.doc));
    EXPECT_EQ(text_of(changed.doc), "alpha\nbeta\n");
    lock_file_release(std::move(*restored.lock));
}

// Restoring into a window: the file's own document when the content fits it, a new document
// for a path whose file is gone, and a new untitled document for content that cannot go into
// its file's document.
TEST(BackupRestore, PlacesContentInTheRightDocument)
{
    quorv::testing::TempDir dir;
    std::filesystem::path root = dir.path() / "backups";
    std::filesystem::path session = backup_session_dir(root, std::nullopt);
    std::filesystem::path kept = dir.write("kept.txt", "one\ntwo\n");
    // Nine valid two-byte letters are followed by 0xFF, a byte that never occurs in UTF-8, so the
    // file cannot be read as UTF-8 without loss.
    std::filesystem::path lossy = dir.write("lossy.txt", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xFF\n");
    std::filesystem::path gone = dir.path() / "gone.txt";
    // canonical() resolves links but throws for a missing path, so the path of the absent file is
    // used as it stands.
    std::optional<std::string> kept_path = std::filesystem::canonical(kept).string();
    std::optional<std::string> lossy_path = std::filesystem::canonical(lossy).string();

    // The header is taken by value, so setting its path leaves the caller's copy ready for the
    // next backup. A failed assertion here leaves only the lambda, not the test.
    auto backup = [&](const std::optional<std::string>& path, BackupHeader header,
                      std::string_view content) {
        header.path = path;
        std::filesystem::path file = backup_file_path(session, path, backup_untitled_name());
        ASSERT_TRUE(backup_write_file(file, backup_header_text(header), core::Rope(content)).ok());
    };
    BackupHeader changed;
    changed.anchor = 2;
    // Past the end of the content, which has 4 + 4 + 6 = 14 characters, so the restored head is
    // expected at 14.
    changed.head = 99;
    changed.eol = core::LineEnding::CrLf;
    // A time one second after the epoch cannot match a file written just now, which forces the
    // conflict.
    changed.mtime = backend::FileTime{1, 0};
    changed.tab = 0;
    backup(kept_path, changed, "one\nTWO\nthree\n");
    BackupHeader plain;
    plain.tab = 1;
    backup(gone.string(), plain, "was never saved");
    plain.tab = 2;
    backup(lossy_path, plain, "edited");
    plain.tab = 3;
    backup(std::nullopt, plain, "scratch");

    BackupSession opened = backup_session_open(root, std::nullopt);
    ASSERT_EQ(opened.entries.size(), 4u);
    DocumentSet set;
    std::vector<BackupApply> outcomes;
    std::vector<std::uint64_t> ids;
    for (auto& [entry, loaded] : opened.entries) {
        ASSERT_TRUE(loaded.has_value());
        BackupRestored restored = backup_restore_entry(set, entry, std::move(*loaded));
        outcomes.push_back(restored.outcome);
        ids.push_back(set.docs[restored.index].id);
    }
    // Indexes move as later documents are inserted; ids do not.
    auto doc_of = [&](std::size_t i) -> Document& {
        // The id must still be in the set, because the lookup result is dereferenced directly.
        return set.docs[*docs_find_id(set, ids[i])];
    };

    // The file changed since (its time differs from the header's): a conflict on top of the
    // disk text, which one undo brings back.
    Document& first = doc_of(0);
    EXPECT_EQ(outcomes[0], BackupApply::Conflict);
    EXPECT_EQ(first.path, kept_path);
    EXPECT_EQ(text_of(first), "one\nTWO\nthree\n");
    EXPECT_EQ(first.selection.head.value(), 14u);
    EXPECT_EQ(first.line_ending, core::LineEnding::CrLf);
    EXPECT_TRUE(first.disk_conflict);
    ASSERT_TRUE(core::doc_undo(first));
    EXPECT_EQ(text_of(first), "one\ntwo\n");

    // The file is gone: a new document for its path at the end of the list, not active.
    const Document& missing = doc_of(1);
    EXPECT_EQ(outcomes[1], BackupApply::Applied);
    // Two more entries were restored after this one, yet it is still last, so their documents were
    // inserted ahead of it.
    EXPECT_EQ(*docs_find_id(set, ids[1]), set.docs.size() - 1);
    EXPECT_EQ(missing.path, gone.string());
    EXPECT_EQ(text_of(missing), "was never saved");
    EXPECT_FALSE(missing.load_pending);

    // The file opens read-only now: the content goes into a new untitled document.
    const Document& lossy_doc = doc_of(2);
    EXPECT_FALSE(lossy_doc.path.has_value());
    EXPECT_EQ(text_of(lossy_doc), "edited");
    EXPECT_TRUE(core::doc_is_modified(lossy_doc));
    EXPECT_EQ(text_of(doc_of(3)), "scratch");
    // The entry restored last is the active document, although the one for the missing file stands
    // after it in the list.
    EXPECT_EQ(set.active, docs_find_id(set, ids[3]));
    std::size_t with_lossy_path = 0;
    for (const Document& doc : set.docs)
        with_lossy_path += doc.path == lossy_path;
    EXPECT_EQ(with_lossy_path, 1u) << "the read-only document stays open as it was";
    lock_file_release(std::move(*opened.lock));
}

TEST(BackupListing, HeaderRules)
{
    quorv::testing::TempDir dir;
    std::filesystem::path session = dir.path() / "s";
    std::filesystem::create_directory(session);
    auto write = [&](std::string name, std::string bytes) {
        ASSERT_TRUE(backend::local_write_file(session / name, bytes).ok());
    };
    std::string magic(backup_magic);
    std::string filler = R"({"anchor":1,"head":2,"x":")";
    // Fills the header line to exactly the limit: 15 bytes of magic, 26 of filler, 65492 letters
    // and 3 closing bytes make 65536, line feed included.
    std::string longest =
        filler + std::string(65536 - magic.size() - filler.size() - 3, 'a') + "\"}\n";
    ASSERT_EQ(magic.size() + longest.size(), 65536u);
    write("exact", magic + longest + "content");
    // Here the letters alone number 65536, so the line ends 44 bytes past the limit and the file
    // is not listed.
    write("toolong", magic + filler + std::string(65536, 'a') + "\"}\ncontent");
    // Valid JSON is not enough: without "head" the file is not listed.
    write("nohead", magic + R"({"anchor":1})"
                            "\ntext");
    // Unusable values do not reject the file. The anchor is too big for 64 bits and becomes the
    // largest value, the unknown names give no line ending or encoding, the third time element is
    // ignored, and tab -1 reads as no tab.
    write("values", magic + R"({"anchor":1e30,"eol":"LF","encoding":"nonsense","head":0,)"
                            R"("mtime":[1700000000,500000000,"x"],"tab":-1})"
                            "\ntext");
    // Negative seconds drop the whole time, and a fractional tab counts as none.
    write("tab1", magic + R"({"anchor":0,"head":0,"mtime":[-1,0],"tab":1.5})"
                          "\n");
    // The suffix match is case-sensitive, so this is listed as a backup and not removed as a
    // temporary file.
    write("x.TMP", magic + R"({"anchor":0,"head":0})"
                           "\n");
    // A bare ".tmp" has nothing before the suffix, so it is neither listed nor removed.
    write(".tmp", "junk");
    write("name.with.dots.tmp", "junk");
    // Opening a pipe for reading normally blocks until a writer appears, so the listing has to get
    // past this one without waiting.
    ASSERT_EQ(::mkfifo((session / "pipe").c_str(), 0600), 0);

    backend::IoResult<backend::LocalDirStream> listing = backend::LocalDirStream::open(session);
    ASSERT_TRUE(listing.ok());
    std::map<std::string, BackupEntry> found;
    while (std::optional<BackupEntry> entry = backup_list_next(*listing, session))
        found[entry->backup_path.filename().string()] = *entry;

    // Checked before the lookups below, because operator[] would insert a default entry for a
    // missing name and change the count.
    EXPECT_EQ(found.size(), 4u);
    EXPECT_TRUE(found.count("exact"));
    // The content starts right after the line feed, at byte 65536.
    EXPECT_EQ(found["exact"].content_offset, magic.size() + longest.size());
    EXPECT_FALSE(found.count("toolong"));
    EXPECT_FALSE(found.count("nohead"));
    const BackupEntry& values = found["values"];
    EXPECT_EQ(values.anchor, ~0ull);
    EXPECT_FALSE(values.eol.has_value());
    EXPECT_FALSE(values.encoding.has_value());
    ASSERT_TRUE(values.mtime.has_value());
    EXPECT_EQ(*values.mtime, (backend::FileTime{1700000000, 500000000}));
    EXPECT_EQ(values.tab, ~0ull);
    EXPECT_FALSE(found["tab1"].mtime.has_value());
    EXPECT_EQ(found["tab1"].tab, ~0ull);
    EXPECT_TRUE(found.count("x.TMP"));
    EXPECT_TRUE(std::filesystem::exists(session / ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(session / "name.with.dots.tmp"));
}

TEST(BackupWrite, PrivateFilesAndFolders)
{
    quorv::testing::TempDir dir;
    std::filesystem::path session = dir.path() / "wide";
    std::filesystem::create_directory(session);
    // Sets the wide mode explicitly, since the mode of a new folder depends on the umask. The
    // write must narrow it to 0700.
    ASSERT_EQ(::chmod(session.c_str(), 0755), 0);
    std::filesystem::path file = session / "0000000000000001";
    ASSERT_TRUE(backup_write_file(file, R"({"anchor":0,"head":0})", core::Rope("secret")).ok());
    struct stat status {};
    ASSERT_EQ(::stat(session.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Missing folders above the backups are private as well: the first is the state folder.
    const std::filesystem::path state = dir.path() / "state" / "quorv";
    ASSERT_TRUE(backup_write_file(state / "backups" / "s" / "1", "{}", core::Rope("x")).ok());
    ASSERT_EQ(::stat(state.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::optional<BackupEntry> entry = backup_read_entry(file);
    ASSERT_TRUE(entry.has_value());
    backend::IoResult<LoadedBackup> loaded = backup_load_content(*entry);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->content, "secret");
    // The header names no path, so there is no file to load beside the content.
    EXPECT_FALSE(loaded->file.has_value());

    // A failed write keeps the previous backup and leaves no temporary file.
    std::filesystem::path blocked = dir.path() / "file-not-folder";
    // A regular file stands where the folder should be, so the write cannot create its target.
    ASSERT_TRUE(backend::local_write_file(blocked, "x").ok());
    EXPECT_FALSE(backup_write_file(blocked / "b", "{}", core::Rope("x")).ok());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(BackupLockTest, OneHolderAtATime)
{
    quorv::testing::TempDir dir;
    std::filesystem::path session = dir.path() / "backups" / "empty";
    std::optional<BackupLock> lock = backup_lock_acquire(session);
    ASSERT_TRUE(lock.has_value());
    // The lock file lies beside the session folder, not in it, so a listing of the folder does not
    // meet it.
    EXPECT_EQ(lock->path, dir.path() / "backups" / "empty.lock");
    backend::IoResult<std::string> pid = backend::local_read_file(lock->path);
    ASSERT_TRUE(pid.ok());
    EXPECT_EQ(*pid, std::to_string(::getpid()));
    // The lock also excludes a second attempt from the process that already holds it.
    EXPECT_FALSE(backup_lock_acquire(session).has_value());
    // Another window of this process that finds the lock taken does not wait for it.
    BackupSession second = backup_session_open(dir.path() / "backups", std::nullopt);
    EXPECT_FALSE(second.lock.has_value());
    lock_file_release(std::move(*lock));
    EXPECT_TRUE(backup_lock_acquire(session).has_value());
}

TEST(BackupNames, HashesAndUntitledNames)
{
    // With no bytes to mix in, the result is the FNV-1a starting value.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    // One step of the hash: the starting value XOR 0x61, then multiplied by the 64-bit FNV prime,
    // keeping the low 64 bits.
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(backup_session_dir("/r", std::nullopt), std::filesystem::path("/r/empty"));
    // A document with a path is named by its hash, and the untitled name "x" is ignored.
    EXPECT_EQ(backup_file_path("/s", std::string("a"), "x"),
              std::filesystem::path("/s/af63dc4c8601ec8c"));
    std::string first = backup_untitled_name();
    EXPECT_EQ(first.rfind("untitled-", 0), 0u);
    EXPECT_NE(first, backup_untitled_name());
    // Without a dot the name cannot end in ".tmp", so a listing does not remove the backup as a
    // leftover.
    EXPECT_EQ(first.find('.'), std::string::npos);
}

} // namespace
} // namespace quorv::editor
