/*
 * Saves large texts over real files in temporary folders, once through a server process, and
 * compares the bytes on disk with what the edits should give. A helper opens a file and records
 * its size and modification time; the tests then edit the text, change the file behind it, or
 * both, and save directly or as a background job. The state is recorded at open, so a change that
 * a check should notice has to come after it. Two of the failing saves also count folder entries
 * to catch a leftover temporary file.
 */
#include "quorv-editor/save/save_large.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/load/backend_byte_source.h"
#include "quorv-editor/load/load.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::TextEncoding;
using search::TextEncodingKind;

std::string read_file(const std::filesystem::path& path)
{
    backend::IoResult<std::string> bytes = backend::local_read_file(path);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
}

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + " caf\xC3\xA9\n";
    return text;
}

// A large text over the file as the loader makes it, with the state it recorded.
struct Opened {
    core::LargeText text;
    LargeSource source;
};

Opened open_large(const std::filesystem::path& path)
{
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(path, 0);
    EXPECT_TRUE(opened.ok());
    // Copied out before the opened file is moved into its handle on the next statement; afterwards
    // the metadata could no longer be relied on.
    DiskState recorded{opened->metadata.modified, opened->metadata.size};
    auto source =
        std::make_shared<BackendByteSource>(backend::opened_file_into_handle(std::move(*opened)));
    Result<core::LargeText> text = core::large_index_file(source);
    EXPECT_TRUE(text.ok());
    // No identity: the text reads the file itself and not a decoded copy, so the changed check
    // uses the text's own original.
    return {std::move(text).value(), LargeSource{nullptr, recorded}};
}

// Saves back over the document's own path. The marker and version are arbitrary but different, so
// a result that swaps or drops them is noticed.
SaveJob large_job(Opened opened, const std::filesystem::path& target, TextEncoding encoding)
{
    SaveJob job;
    job.form = SaveJob::LargeForm{std::move(opened.text), opened.source};
    job.encoding = encoding;
    job.document_path = target;
    job.target_path = target;
    job.history_marker = 7;
    job.version = 9;
    return job;
}

// Handles both forms because a loaded document may be a rope or a large text; the large pointer is
// used only once the rope lookup has returned null.
std::string whole(const core::DocText& text)
{
    if (const core::Rope* rope = text.find_rope())
        return rope->to_string();
    const core::LargeText* large = text.find_large();
    return large->slice_to_string(CharIndex(0), large->len_chars());
}

TEST(LargeSave, InsertedLineIsSavedAndTheFileReloaded)
{
    quorv::testing::TempDir dir;
    std::string content = numbered_lines(20000);
    std::filesystem::path path = dir.write("big.log", content);
    Opened opened = open_large(path);
    core::LargeLineStart second = opened.text.line_to_char(LineIndex(1));
    opened.text.apply_change(second.chr, CharIndex(0), "inserted\n");
    // The check is about the file on disk, so an edit held only in memory must not count as a
    // change.
    ASSERT_FALSE(large_original_changed(opened.text, opened.source));

    SaveJobResult result = doc_save_job(large_job(std::move(opened), path, TextEncoding::utf8()));
    ASSERT_TRUE(result.outcome.ok()) << result.outcome.failure().debug_string();
    std::string expected = content;
    // The same place counted in bytes: the newline is at byte 12, so the text goes in at byte 13,
    // one more than the char index because of the accented letter.
    expected.insert(content.find('\n') + 1, "inserted\n");
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(result.outcome->size, expected.size());
    ASSERT_TRUE(result.reloaded.has_value());
    // The document continues from the reloaded text, so it has to hold the inserted line as
    // ordinary file content.
    EXPECT_EQ(whole(result.reloaded->text), expected);
    EXPECT_EQ(result.history_marker, 7u);
    EXPECT_EQ(result.version, 9u);
}

// A short read must end the save before the target is replaced; otherwise half a file plus the
// edit would take the place of the original.
TEST(LargeSave, OriginalShrinkingDuringTheSaveLeavesTheTargetAlone)
{
    quorv::testing::TempDir dir;
    std::string content = numbered_lines(5000);
    std::filesystem::path path = dir.write("big.log", content);
    Opened opened = open_large(path);
    opened.text.apply_change(CharIndex(0), CharIndex(0), "x");
    // The save job trusts the check made before it started; the file shrinks after that.
    ::truncate(path.c_str(), static_cast<off_t>(content.size() / 2));
    SaveJobResult result = doc_save_job(large_job(std::move(opened), path, TextEncoding::utf8()));
    ASSERT_FALSE(result.outcome.ok());
    EXPECT_EQ(backend::io_error_kind(result.outcome.failure()),
              backend::IoErrorKind::UnexpectedEof);
    EXPECT_EQ(result.outcome.failure().id(), "editor-large-original-truncated");
    // The missing half is the work of the truncation above. The inserted "x" is absent, which
    // shows that the save wrote nothing here.
    EXPECT_EQ(read_file(path), content.substr(0, content.size() / 2));
    EXPECT_FALSE(result.reloaded.has_value());
    // The single entry is big.log itself; a second one would be a temporary file left by the
    // failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(LargeSave, ChangedCheckAllowsAppendsOnly)
{
    quorv::testing::TempDir dir;
    std::string content = numbered_lines(3000);
    std::filesystem::path path = dir.write("big.log", content);
    Opened opened = open_large(path);
    {
        // Appending keeps the same file behind the open reader and leaves the old tail in place,
        // as a log that is still being written does.
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << "appended by another program\n";
    }
    EXPECT_FALSE(large_original_changed(opened.text, opened.source));

    // The content ends in C3 A9 0A, so the third byte from the end is the first byte of the last
    // accented letter, well inside the old tail.
    std::string rewritten = content;
    rewritten[content.size() - 3] = '#';
    // Opened without truncation and written from offset 0, so the appended line stays and the file
    // is still longer than recorded. Size alone would pass this as growth; only the altered tail
    // gives it away. The temporary descriptor owner lives until the whole expression ends, which
    // keeps the file open for the write.
    ASSERT_TRUE(backend::file_write_all_at(backend::UniqueFd(::open(path.c_str(), O_WRONLY)).get(),
                                           0, rewritten)
                    .ok());
    EXPECT_TRUE(large_original_changed(opened.text, opened.source));
    // The check argument is left at its default, so the save looks at the original before it
    // writes and refuses.
    Result<backend::BackendMetadata> saved =
        large_write_file(opened.text, opened.source, path, TextEncoding::utf8());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().id(), "editor-original-changed");
}

TEST(LargeSave, IdentityAndEncodingFailuresLeaveTheTargetAlone)
{
    quorv::testing::TempDir dir;
    std::string content = numbered_lines(2000);
    std::filesystem::path path = dir.write("big.log", content);
    std::filesystem::path second = dir.path() / "second.log";
    // A second name for the same file. Putting a new file in place of big.log would leave
    // second.log with the old content, so the large save must refuse.
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    Opened linked = open_large(path);
    Result<backend::BackendMetadata> saved =
        large_write_file(linked.text, linked.source, path, TextEncoding::utf8());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().id(), "editor-large-identity");
    ::unlink(second.c_str());

    Opened opened = open_large(path);
    // Appends a character that Windows-1252 lacks. The accented letters before it can be encoded,
    // so the failure comes from the very end of the text.
    opened.text.apply_change(opened.text.len_chars(), CharIndex(0), "\xE4\xB8\xAD");
    saved = large_write_file(opened.text, opened.source, path,
                             TextEncoding::legacy_of(search::Charset::Windows1252));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().id(), "editor-encoding-unencodable");
    EXPECT_EQ(read_file(path), content);
    // second.log was unlinked above, so one entry means that neither failed save left a temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(LargeSave, StreamsEveryEncoding)
{
    quorv::testing::TempDir dir;
    // The last character lies beyond U+FFFF: it needs a surrogate pair in UTF-16 and four bytes in
    // GB18030.
    std::string content = numbered_lines(12000) + "\xF0\x9F\x98\x80 end";
    std::filesystem::path path = dir.write("src.txt", content);
    const std::vector<TextEncoding> encodings = {TextEncoding::of(TextEncodingKind::Utf8Bom),
                                                 TextEncoding::of(TextEncodingKind::Utf16Le),
                                                 TextEncoding::of(TextEncodingKind::Utf16Be),
                                                 TextEncoding::legacy_of(search::Charset::Gb18030)};
    // All rounds share out.txt, so the first creates the target and the later ones replace an
    // existing file, while the source stays as it was.
    for (const TextEncoding& encoding : encodings) {
        SCOPED_TRACE(static_cast<int>(encoding.kind));
        Opened opened = open_large(path);
        std::filesystem::path target = dir.path() / "out.txt";
        ASSERT_TRUE(large_write_file(opened.text, opened.source, target, encoding).ok());
        // Encoding the content in one go gives the reference that the streamed output must match
        // byte for byte.
        search::EncodedText expected = search::encode_text(content, encoding);
        EXPECT_EQ(read_file(target), expected.bytes);
    }
}

TEST(RopeSaveJob, ConflictWhenTheFileChangedOnDisk)
{
    quorv::testing::TempDir dir;
    std::filesystem::path path = dir.write("a.txt", "old");
    backend::IoResult<backend::BackendMetadata> metadata = backend::local_metadata(path, true);
    ASSERT_TRUE(metadata.ok());
    SaveJob job;
    // The file holds three bytes but four are recorded, which forces a conflict without touching
    // the file.
    job.form = SaveJob::RopeForm{DiskState{metadata->modified, metadata->size + 1},
                                 core::Rope("new"), nullptr};
    job.encoding = TextEncoding::utf8();
    job.target_path = path;
    // The job is passed as a copy, so the same one can be corrected and run again below.
    SaveJobResult result = doc_save_job(job);
    ASSERT_FALSE(result.outcome.ok());
    EXPECT_EQ(result.outcome.failure().id(), "editor-original-changed");
    ASSERT_TRUE(result.disk_seen.has_value());
    EXPECT_EQ(result.disk_seen->size, 3u);
    EXPECT_EQ(read_file(path), "old");

    std::get<SaveJob::RopeForm>(job.form).disk.size = metadata->size;
    EXPECT_TRUE(doc_save_job(job).outcome.ok());
    EXPECT_EQ(read_file(path), "new");
    ::unlink(path.c_str());
    // A file that has gone is no conflict, although the recorded state describes one: there is
    // nothing on disk to overwrite.
    EXPECT_TRUE(doc_save_job(job).outcome.ok());
}

// A large remote file is read from a local cache copy, which never changes; the check before a
// save still compares the host's file with what was recorded when it was loaded.
TEST(LargeSave, RemoteOriginalIsCheckedOnTheHost)
{
    auto server = backend::testing::ServerConnection::start("savehost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    quorv::testing::TempDir dir;
    std::string content = numbered_lines(1);
    // Doubles from 13 bytes (26, 52, ...) until the size passes the rope limit, so that the loader
    // picks the large form.
    while (content.size() <= rope_size_limit)
        content += content;
    std::filesystem::path local = dir.write("big.log", content);
    // Both paths name the same file, which lets the test change it locally behind the server's
    // back.
    std::filesystem::path remote = (*server)->remote(local);
    LoadResult loaded = doc_load_text(remote, AllowBinary::No, TextEncoding::utf8(), nullptr,
                                      LoadEnvironment{dir.path() / "cache", nullptr});
    ASSERT_TRUE(loaded.ok()) << loaded.failure().debug_string();
    const LoadedText& text = loaded.value();
    ASSERT_TRUE(text.text.is_large());
    LargeSource source{text.decoded_from, DiskState{text.modified, text.file_size}};
    EXPECT_FALSE(large_original_changed(*text.text.find_large(), source));

    // Saved through the host, then read again from a fresh copy.
    SaveJob job;
    // Copies the text into the job, so the loaded document keeps its own.
    job.form = SaveJob::LargeForm{*text.text.find_large(), source};
    job.encoding = TextEncoding::utf8();
    job.document_path = remote;
    job.target_path = remote;
    job.environment = LoadEnvironment{dir.path() / "cache", nullptr};
    SaveJobResult result = doc_save_job(std::move(job));
    ASSERT_TRUE(result.outcome.ok()) << result.outcome.failure().debug_string();
    ASSERT_TRUE(result.reloaded.has_value());
    const core::LargeText& again = *result.reloaded->text.find_large();
    // The save gave the file a new state, so the reloaded one has to be recorded; the state from
    // the first load would now read as a change.
    LargeSource after{nullptr, DiskState{result.reloaded->modified, result.reloaded->file_size}};
    EXPECT_FALSE(large_original_changed(again, after));

    // Leaves the access time alone and sets only the modification time. Size and content stay
    // equal, so the change is found by the time alone, which a remote file must match exactly.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), times, 0), 0);
    EXPECT_TRUE(large_original_changed(again, after));
    Result<backend::BackendMetadata> saved =
        large_write_file(again, after, remote, TextEncoding::utf8());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().id(), "editor-original-changed");
}

} // namespace
} // namespace quorv::editor
