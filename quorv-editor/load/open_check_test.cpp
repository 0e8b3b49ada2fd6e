/*
 * Checks the sorting of files by name, the extraction of extensions and the texts shown for errors
 * and sizes. The classification cases write real files, mostly with contents that do not fit their
 * names, and compare the numeric tag of each outcome. The other tests are tables of inputs and
 * expected values that touch no files.
 */
#include "quorv-editor/load/open_check.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(OpenCheck, ClassifiesByNameOnly)
{
    quorv::testing::TempDir dir;
    struct Case {
        std::string_view name;
        std::uint8_t tag;
    };
    // Upper-case and mixed-case names must match too. ".xlsx" is a hidden file without an
    // extension, and "report.xls" and "image.svg" are in no list, so all three load as text. The
    // two entries with tag 2 fail to load: one has binary contents, the other does not exist.
    const Case cases[] = {
        {"Report.XLSX", 4}, {"report.xls", 0},  {".xlsx", 0},  {"thesis.DOTM", 5},
        {"notes.docx", 5},  {"photo.PNG", 3},   {"a.jfif", 3}, {"book.Epub", 6},
        {"song.flac", 8},   {"clip.WebM", 8},   {"plain", 0},  {"archive.tar.gz", 2},
        {"image.svg", 0},   {"missing.txt", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path path = dir.path() / c.name;
        // The explicit length of 4 keeps the two zero bytes, which make the archive binary. The
        // remaining files hold plain text, so a placeholder outcome can only come from the name.
        if (c.name != "missing.txt")
            dir.write(c.name, c.name == "archive.tar.gz" ? std::string_view("\x1f\x8b\0\0", 4)
                                                         : std::string_view("plain text\n"));
        OpenOutcome outcome = doc_classify_and_load(false, path, path, std::nullopt, nullptr);
        EXPECT_EQ(open_outcome_tag(outcome), c.tag);
        if (const auto* placeholder = std::get_if<PlaceholderFile>(&outcome)) {
            EXPECT_TRUE(placeholder->modified.has_value());
            // Tag 8 is media, the one kind that also carries a size.
            EXPECT_EQ(placeholder->size.has_value(), c.tag == 8);
        }
    }

    // Forcing text loads an image's bytes, binary or not, and a forced encoding reopens it.
    std::filesystem::path png =
        dir.write("real.png", std::string_view("\x89PNG\r\n\x1a\n\0\0", 10));
    // The two zero bytes at the end make the contents binary, which forced text accepts.
    OpenOutcome forced = doc_classify_and_load(true, png, png, std::nullopt, nullptr);
    ASSERT_TRUE(std::holds_alternative<LoadedText>(forced));
    EXPECT_EQ(std::get<LoadedText>(forced).encoding.kind, search::TextEncodingKind::Binary);
    // With a chosen encoding the same bytes are decoded as asked, and the encoding is no longer
    // reported as binary.
    OpenOutcome latin = doc_classify_and_load(
        true, png, png, search::TextEncoding::legacy_of(search::Charset::Windows1252), nullptr);
    ASSERT_TRUE(std::holds_alternative<LoadedText>(latin));
    EXPECT_EQ(std::get<LoadedText>(latin).encoding.kind, search::TextEncodingKind::Legacy);

    // A missing placeholder file is still classified, without a time.
    OpenOutcome gone = doc_classify_and_load(false, dir.path() / "gone.mp4",
                                             dir.path() / "gone.mp4", std::nullopt, nullptr);
    // Unlike "missing.txt" above, this name is settled by its extension, so the file is never
    // opened and its absence causes no failure.
    ASSERT_TRUE(std::holds_alternative<PlaceholderFile>(gone));
    EXPECT_FALSE(std::get<PlaceholderFile>(gone).modified);
    EXPECT_FALSE(std::get<PlaceholderFile>(gone).size);
}

TEST(OpenCheck, Extensions)
{
    struct Case {
        std::string_view path;
        std::optional<std::string> extension;
    };
    // "name." has an empty extension, which differs from having none. "/a/b/" and "/" have no last
    // component to search, and the byte FF is not valid UTF-8.
    const Case cases[] = {
        {"/a/b.TXT", "TXT"},     {"/a/.bashrc", std::nullopt}, {"/a/b/..", std::nullopt},
        {"/a/b/", std::nullopt}, {"/", std::nullopt},          {"name.", ""},
        {"x.tar.gz", "gz"},      {"x.\xFF", std::nullopt},     {"noext", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_file_extension(c.path), c.extension) << c.path;
}

TEST(OpenCheck, ErrorAndSizeTexts)
{
    // 5 GiB divided by 1 MiB is 5120, while the limit is given in GiB.
    Failure too_large = open_error_text(open_failure_too_large(5ULL << 30));
    EXPECT_EQ(too_large, Failure::message("editor-open-too-large", {{"size", 5120}, {"limit", 4}}));
    EXPECT_EQ(open_error_text(open_failure_binary(10)), Failure::message("editor-open-binary"));
    EXPECT_EQ(open_error_text(
                  backend::IoError(backend::IoErrorKind::NotFound, "No such file or directory")),
              Failure::text("No such file or directory"));
    // A message the loader worded itself must come back unchanged.
    Failure own = open_failure_message(Failure::message("editor-original-changed"));
    EXPECT_EQ(open_error_text(own), own);

    struct Case {
        std::uint64_t bytes;
        Failure text;
    };
    // The values sit on the edges: 999 is the last plain count, 999,949 and 999,950 lie on either
    // side of the step to MB, and the last entry has run out of units. Units are decimal, so 5
    // GiB, or 5,368,709,120 bytes, shows as 5.4 GB.
    const Case cases[] = {
        {0, Failure::message("editor-size-bytes", {{"count", 0}})},
        {1, Failure::message("editor-size-bytes", {{"count", 1}})},
        {999, Failure::message("editor-size-bytes", {{"count", 999}})},
        {1000, Failure::text("1.0 KB")},
        {1500000, Failure::text("1.5 MB")},
        {999949, Failure::text("999.9 KB")},
        {999950, Failure::text("1.0 MB")},
        {5ULL << 30, Failure::text("5.4 GB")},
        {3'000'000'000'000'000ULL, Failure::text("3000.0 TB")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace quorv::editor
