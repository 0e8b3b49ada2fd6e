/*
 * Saves ropes to real files in temporary folders and reads the result back: encodings, links,
 * permissions, and failures halfway through. Most tests go through the rope writer; one calls the
 * atomic writer underneath it with a producer that fails on purpose. Failing saves are judged by
 * their id or text and by the untouched old content, and some also by the number of folder
 * entries. Parts that need a second user run only as root and are skipped otherwise.
 */
#include "quorv-editor/save/save.h"

#include "quorv-backend/fs/local.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/save/save_internal.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::Charset;
using search::TextEncoding;
using search::TextEncodingKind;

// The placeholder turns a failed read into an ordinary mismatch in the comparison, with no
// separate error path.
std::string read_saved_file(const std::filesystem::path& path)
{
    backend::IoResult<std::string> bytes = backend::local_read_file(path);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
}

// Counts files, folders and links alike, without "." and "..", so a forgotten temporary file
// raises the number.
std::size_t entries_in(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

std::string failure_id(const Failure& error)
{
    return error.id();
}

// Loads a file the way the editor opens it and saves it back unchanged: every byte must come
// back, whatever the encoding and its spellings.
TEST(RopeSave, RoundTripsEveryEncodingByteForByte)
{
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    const std::vector<Case> cases = {
        {"utf8", "caf\xC3\xA9\r\nline\n", TextEncoding::utf8()},
        {"utf8 bom", "\xEF\xBB\xBFmark\n", TextEncoding::of(TextEncodingKind::Utf8Bom)},
        {"utf16le",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0\x3D\xD8\x00\xDE",
                     12),
         TextEncoding::of(TextEncodingKind::Utf16Le)},
        {"utf16be", std::string("\xFE\xFF\0a\0\n", 6), TextEncoding::of(TextEncodingKind::Utf16Be)},
        {"windows-1252", "caf\xE9 \x80\r\n", TextEncoding::legacy_of(Charset::Windows1252)},
        {"shift_jis", "\x82\xA0\x82\xA2\n", TextEncoding::legacy_of(Charset::ShiftJis)},
        {"gb18030", "\xC4\xE3\xBA\xC3\n", TextEncoding::legacy_of(Charset::Gb18030)},
        {"euc-kr", "\xC7\xD1\n", TextEncoding::legacy_of(Charset::EucKr)},
        {"escapes", "a=\\u00E9\nb=\\u00e9\\u00E9\nc=plain\n",
         TextEncoding::unicode_escapes(false, false)},
        {"escapes latin1", "k=\xE9\\u4E2D\n", TextEncoding::unicode_escapes(false, true)},
    };
    quorv::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name =
            std::string(c.name) +
            (c.encoding.kind == TextEncodingKind::UnicodeEscapes ? ".properties" : ".txt");
        std::filesystem::path path = dir.write(name, c.bytes);
        // The encoding is given and not detected, so a case tests reading and writing, not
        // guessing.
        LoadResult result = doc_reload_with_encoding(path, c.encoding, nullptr);
        ASSERT_TRUE(result.ok()) << result.failure().debug_string();
        const LoadedText* loaded = &result.value();
        ASSERT_TRUE(loaded->text.is_rope());
        Result<backend::BackendMetadata> saved = rope_write_file(
            path, *loaded->text.find_rope(), loaded->encoding, loaded->escape_record.get());
        ASSERT_TRUE(saved.ok()) << saved.failure().debug_string();
        EXPECT_EQ(read_saved_file(path), c.bytes);
        EXPECT_EQ(saved->size, c.bytes.size());
    }
}

// Windows-1252 has the accented letter but not the last character, so the text is encodable up to
// its end and the failure must name that one character.
TEST(RopeSave, UnencodableCharFailsBeforeAnyByteIsWritten)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("old.txt", "old");
    Result<backend::BackendMetadata> saved =
        rope_write_file(path, core::Rope("caf\xC3\xA9 \xE4\xB8\xAD"),
                        TextEncoding::legacy_of(Charset::Windows1252), nullptr);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(failure_id(saved.failure()), "editor-encoding-unencodable");
    const FailureValue* shown = saved.failure().find_arg("char");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown->find_string(), "\xE4\xB8\xAD");
    EXPECT_EQ(read_saved_file(path), "old");
    // Only old.txt is there: the failed save left no temporary file beside it.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(RopeSave, MarksAndNewFolders)
{
    quorv::testing::TempDir dir;
    // Neither "a" nor "b" exists yet, so the save has to make both folders.
    std::filesystem::path path = dir.path() / "a" / "b" / "empty.txt";
    ASSERT_TRUE(
        rope_write_file(path, core::Rope(), TextEncoding::of(TextEncodingKind::Utf8Bom), nullptr)
            .ok());
    // An empty text still gets its mark, so the file is three bytes long and not empty.
    EXPECT_EQ(read_saved_file(path), "\xEF\xBB\xBF");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask can be read only by setting it, so it is set to zero and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets the usual mode, for example 0644 under a mask of 022, and not the tighter
    // mode a temporary file may have had.
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
}

TEST(RopeSave, KeepsHardLinksAndLinks)
{
    quorv::testing::TempDir dir;
    std::filesystem::path file = dir.write("file.txt", "old");
    std::filesystem::path second = dir.path() / "second.txt";
    ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
    ASSERT_TRUE(rope_write_file(file, core::Rope("new"), TextEncoding::utf8(), nullptr).ok());
    // Reading the new text through the other name shows that the existing file was written into. A
    // rename over file.txt would have split the two names and left "old" here.
    EXPECT_EQ(read_saved_file(second), "new");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);

    std::filesystem::path link = dir.path() / "link.txt";
    std::filesystem::path target = dir.write("target.txt", "old");
    // A relative target counts from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("target.txt", link);
    ASSERT_TRUE(rope_write_file(link, core::Rope("via link"), TextEncoding::utf8(), nullptr).ok());
    // The save must write to the file the link points at; replacing the link would leave
    // target.txt at "old".
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_saved_file(target), "via link");

    std::filesystem::path dangling = dir.path() / "dangling.txt";
    // The link's target does not exist, so the save creates made.txt and the link leads to it from
    // then on.
    std::filesystem::create_symlink("made.txt", dangling);
    ASSERT_TRUE(rope_write_file(dangling, core::Rope("made"), TextEncoding::utf8(), nullptr).ok());
    EXPECT_EQ(read_saved_file(dir.path() / "made.txt"), "made");
}

TEST(RopeSave, RefusesLinksOthersCouldPlaceInSharedFolders)
{
    quorv::testing::TempDir dir;
    std::filesystem::path shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    // World-writable with the sticky bit, like /tmp: other users can add links here, so a link in
    // this folder needs more care than one elsewhere.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::filesystem::path elsewhere = dir.write("elsewhere.txt", "keep");

    // Refused even though the link belongs to the user who saves, because following it would
    // create a file at a place the link chose.
    std::filesystem::path dangling = shared / "dangling";
    std::filesystem::create_symlink(dir.path() / "victim.txt", dangling);
    Result<backend::BackendMetadata> saved =
        rope_write_file(dangling, core::Rope("x"), TextEncoding::utf8(), nullptr);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(failure_id(saved.failure()), "editor-save-unsafe-link");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim.txt"));

    // The contrast to the case above: the user's own link to a file that exists is followed even
    // in a shared folder.
    std::filesystem::path own = shared / "own";
    std::filesystem::create_symlink(elsewhere, own);
    EXPECT_TRUE(rope_write_file(own, core::Rope("mine"), TextEncoding::utf8(), nullptr).ok());
    EXPECT_EQ(read_saved_file(elsewhere), "mine");

    // The checks above have already run at this point; only the foreign link is left out without
    // root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    std::filesystem::path foreign = shared / "foreign";
    std::filesystem::create_symlink(elsewhere, foreign);
    // Changes the owner of the link itself and not of the file it points at, so the refusal can
    // only be due to the link.
    ASSERT_EQ(::lchown(foreign.c_str(), 65534, 65534), 0);
    saved = rope_write_file(foreign, core::Rope("x"), TextEncoding::utf8(), nullptr);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(failure_id(saved.failure()), "editor-save-unsafe-link");
    // Still the text saved through the user's own link, so the refused save did not reach the
    // file.
    EXPECT_EQ(read_saved_file(elsewhere), "mine");
}

TEST(RopeSave, ReadOnlyFileIsRefused)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("ro.txt", "old");
    // The mode would not stop a rename, which needs write access to the folder only, nor would it
    // stop root. The save has to look at the mode and refuse by itself.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Result<backend::BackendMetadata> saved =
        rope_write_file(path, core::Rope("new"), TextEncoding::utf8(), nullptr);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(backend::io_error_kind(saved.failure()), backend::IoErrorKind::PermissionDenied);
    EXPECT_EQ(failure_id(saved.failure()), "editor-file-read-only");
    EXPECT_EQ(read_saved_file(path), "old");
}

TEST(RopeSave, FolderTargetSaysItIsAFolder)
{
    quorv::testing::TempDir dir;
    std::filesystem::path folder = dir.path() / "notes";
    std::filesystem::create_directory(folder);
    Result<backend::BackendMetadata> saved =
        rope_write_file(folder, core::Rope("text"), TextEncoding::utf8(), nullptr);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(backend::io_error_kind(saved.failure()), backend::IoErrorKind::IsADirectory);
    EXPECT_EQ(failure_id(saved.failure()), "editor-save-target-folder");
    EXPECT_EQ(*saved.failure().find_arg("path")->find_string(), folder.string());
    // The folder must also stay empty, so no temporary file was left inside it.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A failure while writing in place puts the old content back.
TEST(RopeSave, FailedInPlaceWriteRestoresTheOldContent)
{
    quorv::testing::TempDir dir;
    std::filesystem::path file = dir.write("file.txt", "the old content");
    std::filesystem::path second = dir.path() / "second.txt";
    // The second name rules out replacing the file by a rename, which sends the save down the
    // in-place path that the option allows.
    ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
    Result<backend::BackendMetadata> saved = write_file_atomic(
        file, {.in_place_fallback = true}, [](backend::ByteSink& sink) -> Result<void> {
            // 3 << 20 is 3,145,728 bytes against 15 of old content, so once these reach the file,
            // restoring means cutting its length as well as putting the old bytes back.
            std::string big(3 << 20, 'x');
            if (!sink.write(big).ok())
                return save_failure(backend::IoErrorKind::Other, "x");
            // Carries a text but no id of its own; getting "cut off" back shows that the writer's
            // failure passes through unchanged.
            return Failure::text("cut off").with_kind(backend::IoErrorKind::BrokenPipe);
        });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().text(), "cut off");
    EXPECT_EQ(read_saved_file(file), "the old content");
    // The two names of the one file, and no backup or temporary file.
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// As an unprivileged user: a file in a folder we cannot write is written in place, since no
// temporary file can be made beside it.
TEST(RopeSave, UnwritableFolderWritesInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to a throwaway user";
    quorv::testing::TempDir dir;
    std::filesystem::path folder = dir.path() / "locked";
    std::filesystem::create_directory(folder);
    std::filesystem::path file = folder / "file.txt";
    ASSERT_TRUE(backend::local_write_file(file, "old").ok());
    // The other user owns the file and may write it, but the folder stays with root at 0755, so
    // that user cannot add an entry to it.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The child has to pass through the outer folder to reach the file, so it must be open to
    // other users.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Giving up root cannot be undone, so it happens in a child and the test itself keeps its
    // rights. The child leaves through _exit, which skips the destructors and with them the
    // removal of the shared temporary folder.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user has changed, the process no longer has the right to
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        Result<backend::BackendMetadata> saved =
            rope_write_file(file, core::Rope("new"), TextEncoding::utf8(), nullptr);
        ::_exit(saved.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means saved, 1 means the save failed, and 3 means the user could not be
    // switched, which skips the test instead of failing it.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot switch users here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_saved_file(file), "new");
    EXPECT_EQ(entries_in(folder), 1u);
}

} // namespace
} // namespace quorv::editor
