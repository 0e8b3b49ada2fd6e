/*
 * Fixes the exact text of links, stems and paste folders. The first test creates real files, since
 * relative links are resolved on the disk; the other two pass literal names and create nothing.
 */
#include "quorv-editor/files/md_links.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(MdLinks, TargetsRelativeToTheDocumentFolder)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path root = dir.path();
    dir.write("d/img/a.png", "");
    dir.write("w/assets/a.png", "");
    dir.write("w/docs/x.md", "");
    dir.write("elsewhere/b.png", "");
    EXPECT_EQ(md_link_target_for_path(root / "d", std::nullopt, root / "d/img/a.png"), "img/a.png");
    // The image is outside the document's folder but inside the second base, so the link climbs.
    EXPECT_EQ(md_link_target_for_path(root / "w/docs", root / "w", root / "w/assets/a.png"),
              "../assets/a.png");
    // Outside both bases, the full path is written.
    EXPECT_EQ(md_link_target_for_path(root / "w/docs", root / "w", root / "elsewhere/b.png"),
              (root / "elsewhere/b.png").string());
    // A second base alone does not make the link relative.
    EXPECT_EQ(md_link_target_for_path(std::nullopt, root / "w", root / "w/assets/a.png"),
              (root / "w/assets/a.png").string());
    EXPECT_EQ(relative_path_between(std::nullopt, std::nullopt, "/a//b/./c"), "/a/b/c");
}

TEST(MdLinks, DestinationsReadBackUnchanged)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // The rows cover each reason for brackets: white space, control characters, unbalanced
    // parentheses and a leading "<". A "<" further in stays bare, and in the "a\\).png" row the
    // backslash takes the parenthesis out of the count.
    const Case cases[] = {
        {"", ""},
        {"img/a.png", "img/a.png"},
        {"a_(1).png", "a_(1).png"},
        {"my file.png", "<my file.png>"},
        {"a).png", "<a).png>"},
        {"a\\).png", "a\\).png"},
        {")(", "<)(>"},
        {"<x>.png", "<\\<x\\>.png>"},
        {"a<b.png", "a<b.png"},
        {"tab\there", "<tab\there>"},
        {"no\u00a0break", "<no\u00a0break>"},
        {"ctl\u0085", "<ctl\u0085>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(md_link_destination(c.path), c.expected);
    }
}

TEST(MdLinks, ImageExtensionsStemsAndPasteFolders)
{
    for (const char* image : {"photo.JPEG", "x.Webp", "a.png", "dir/b.svg"})
        EXPECT_TRUE(path_is_image_by_extension(image)) << image;
    // ".png" has only a leading dot, "png" has none, and "archive.png.gz" is judged by "gz".
    for (const char* other : {".png", "archive.png.gz", "png", "..", "a.txt"})
        EXPECT_FALSE(path_is_image_by_extension(other)) << other;

    EXPECT_EQ(path_file_stem_text("notes/today.md"), "today");
    EXPECT_EQ(path_file_stem_text("a/.bashrc"), ".bashrc");
    EXPECT_EQ(path_file_stem_text("a/b.tar.gz"), "b.tar");
    EXPECT_EQ(path_file_stem_text("a/"), "");
    // The byte 0xFF cannot occur in UTF-8; it becomes U+FFFD, written here as its three bytes.
    EXPECT_EQ(path_file_stem_text("bad\xff.md"), "bad\xEF\xBF\xBD");

    EXPECT_EQ(image_paste_folder("notes/today.md", "assets/${filename}"),
              std::filesystem::path("notes/assets/today"));
    // U+3000 is the ideographic space, so trimming has to know more than ASCII blanks.
    EXPECT_EQ(image_paste_folder("notes/today.md", " \u3000"), std::filesystem::path("notes"));
    EXPECT_EQ(image_paste_folder("notes/today.md", std::nullopt), std::filesystem::path("notes"));
    EXPECT_EQ(image_paste_folder("notes/today.md", "/abs/${filename}-img"),
              std::filesystem::path("/abs/today-img"));
}

} // namespace
} // namespace quorv::editor
