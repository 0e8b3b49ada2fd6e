/*
 * Exercises link lookup through single lines of text, then the reported offsets, the length limit
 * and the sorting of link texts. Most cases go through a helper that returns only the target, so a
 * missing value means that no link covers that column.
 */
#include "quorv-editor/navigation/links.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The line is the whole document here, so the column doubles as the document offset. The language
// defaults to one without Markdown links.
std::optional<std::string> link_text(std::string_view line, std::uint64_t column,
                                     std::string_view language = "text")
{
    const core::DocText text{core::Rope(line)};
    const std::optional<LinkHit> hit =
        link_at_offset(LinkSource{&text, language, 1, 2}, CharIndex(column));
    if (!hit)
        return std::nullopt;
    return hit->text;
}

TEST(Links, Urls)
{
    const std::string_view line = "see (https://a.example/x_(y)/z). then";
    EXPECT_EQ(link_text(line, 6), "https://a.example/x_(y)/z");
    // Both the comma and the unmatched ")" are trimmed, in that order.
    EXPECT_EQ(link_text("go http://h.example/a), now", 5), "http://h.example/a");
    EXPECT_EQ(link_text("HTTPS://UP.example", 2), "HTTPS://UP.example");
    EXPECT_FALSE(link_text("xhttps://glued.example", 3));
    EXPECT_FALSE(link_text("ftp://f.example mailto://m", 2));
    EXPECT_FALSE(link_text("https:// spaced", 2));
    EXPECT_EQ(link_text("https://a.example/päth", 3), "https://a.example/p");
    EXPECT_FALSE(link_text("https://a.example", 17)); // the end of the line
}

TEST(Links, MarkdownWikiAndInlineLinks)
{
    const std::string_view wiki = "read [[Page Name|alias]] now";
    // First opening bracket, inside the page name, and last closing bracket; column 24 is just
    // past the link and must miss.
    for (const std::uint64_t at : {5, 12, 23}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(link_text(wiki, at, "markdown"), std::string(wiki_link_marker) + "Page Name");
    }
    EXPECT_FALSE(link_text(wiki, 24, "markdown"));
    EXPECT_FALSE(link_text(wiki, 12, "text"));
    EXPECT_FALSE(link_text("x [[   ]] https://a.example", 4, "markdown"));

    EXPECT_EQ(link_text("a [label](<my file.md>) b", 3, "markdown"), "my file.md");
    // Column 25 is the closing parenthesis, the last column that still hits.
    EXPECT_EQ(link_text("a [label](dest.md \"Title\") b", 25, "markdown"), "dest.md");
    EXPECT_EQ(link_text("[x [y]](a(b)c)", 0, "markdown"), "a(b)c");
    EXPECT_FALSE(link_text("[empty]( ) https://a.example", 2, "markdown"));
}

TEST(Links, RangeAndLongLines)
{
    const core::DocText text(core::Rope("first\nsee https://a.example ok"));
    // The first line takes six chars with its break and "see " four more, so the address starts at
    // 10; its 17 chars end it at 27.
    const std::optional<LinkHit> hit =
        link_at_offset(LinkSource{&text, "text", 4, 9}, CharIndex(12));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->start, CharIndex(10));
    EXPECT_EQ(hit->end, CharIndex(27));
    EXPECT_EQ(hit->document_id, 4U);
    EXPECT_EQ(hit->document_version, 9U);

    const std::string url = "https://a.example/";
    // Padded to exactly 4096 chars the line is still scanned; one more char and it is skipped.
    EXPECT_TRUE(link_text(url + std::string(4096 - url.size(), 'a'), 2));
    EXPECT_FALSE(link_text(url + std::string(4097 - url.size(), 'a'), 2));
}

TEST(Links, OnlyWebSchemesLeaveTheEditor)
{
    EXPECT_EQ(link_target_kind(std::string(wiki_link_marker) + "Page"), LinkTargetKind::Wiki);
    EXPECT_EQ(link_target_kind("https://a.example"), LinkTargetKind::Web);
    EXPECT_EQ(link_target_kind("HTTP://a.example"), LinkTargetKind::Web);
    EXPECT_EQ(link_target_kind("docs/readme.md"), LinkTargetKind::Path);
    EXPECT_EQ(link_target_kind("/etc/hosts"), LinkTargetKind::Path);
    EXPECT_EQ(link_target_kind("#anchor"), LinkTargetKind::Path);
    EXPECT_EQ(link_target_kind("javascript:alert(1)"), LinkTargetKind::Refused);
    EXPECT_EQ(link_target_kind("file:///etc/passwd"), LinkTargetKind::Refused);
    EXPECT_EQ(link_target_kind("ftp://f.example"), LinkTargetKind::Refused);
    EXPECT_EQ(link_target_kind("http:no-slashes"), LinkTargetKind::Refused);
}

} // namespace
} // namespace quorv::editor
