/*
 * Pins down which pairs of paths and which pairs of tabs can be compared. The path cases run from
 * a table, while the tab cases build documents by hand and set the fields that loading or
 * previewing would set, so no file is read.
 */
#include "quorv-app/workspace/compare_kinds.h"

#include "quorv-editor/document/preview_kind.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(CompareKinds, PairsOfFiles)
{
    struct Case {
        const char* a;
        const char* b;
        CompareKind expected;
    };
    // Covers upper-case extensions, mixed pairs and, in the last row, a hidden file whose leading
    // dot starts no extension.
    const Case cases[] = {
        {"a.png", "b.svg", CompareKind::Image},  {"a.SVG", "b.svg", CompareKind::Svg},
        {"a.png", "b.JPEG", CompareKind::Image}, {"a.mp4", "b.mp3", CompareKind::Video},
        {"a.mp3", "b.FLAC", CompareKind::Audio}, {"a.mkv", "b.webm", CompareKind::Video},
        {"a.png", "b.mp3", CompareKind::None},   {"a.txt", "b.png", CompareKind::None},
        {".png", "b.png", CompareKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(compare_kind_of_paths(c.a, c.b), c.expected);
        // The swapped call holds the rule that the order of the two files does not matter.
        EXPECT_EQ(compare_kind_of_paths(c.b, c.a), c.expected);
    }
}

// The text is the same for each document, so the tests differ only by path, language and the flags
// set afterwards.
editor::Document text_doc(std::uint64_t id, std::string path, std::string language = "plain")
{
    editor::Document doc = editor::doc_new(id, core::Rope("a,b\n1,2\n"));
    doc.path = std::move(path);
    doc.language.id = std::move(language);
    return doc;
}

TEST(CompareKinds, TabsShowingTextAndCandidates)
{
    editor::Document csv = text_doc(1, "/w/t.csv", "csv");
    csv.previewing = true;
    editor::Document markdown = text_doc(2, "/w/n.md", "markdown");
    markdown.previewing = true;
    editor::Document plain = text_doc(3, "/w/p.txt");
    editor::Document image = text_doc(4, "/w/i.png");
    image.image_preview = editor::RenderState{};
    editor::Document svg = text_doc(5, "/w/s.svg");
    svg.image_preview = editor::RenderState{};
    editor::Document pending = text_doc(6, "/w/q.txt");
    pending.load_pending = true;

    // The csv case below rests on this: a previewed document counts as text only when its preview
    // is the table grid.
    ASSERT_EQ(editor::doc_preview_kind(csv), editor::PreviewKind::Table);
    EXPECT_TRUE(tab_shows_text_editor(csv));
    EXPECT_FALSE(tab_shows_text_editor(markdown));
    EXPECT_TRUE(tab_shows_text_editor(plain));
    EXPECT_FALSE(tab_shows_text_editor(image));
    EXPECT_FALSE(tab_shows_text_editor(pending));

    EXPECT_TRUE(tabs_comparable(csv, plain));
    // Neither tab shows text, so the paths decide: png with svg compares as images.
    EXPECT_TRUE(tabs_comparable(image, svg));
    EXPECT_FALSE(tabs_comparable(image, plain));
    EXPECT_FALSE(tabs_comparable(pending, plain));

    // Id 3 is `plain` itself, first as the current tab and then as the excluded one; 9 belongs to
    // no document here.
    EXPECT_FALSE(tab_is_compare_candidate(3, std::nullopt, csv, plain));
    EXPECT_FALSE(tab_is_compare_candidate(9, 3, csv, plain));
    EXPECT_TRUE(tab_is_compare_candidate(9, std::nullopt, csv, plain));
    EXPECT_TRUE(tab_is_compare_candidate(9, std::nullopt, svg, image));
}

} // namespace
} // namespace quorv::app
