/*
 * Checks that setting bookmarks keeps the list ordered and reports what changed, and that stepping
 * picks the nearest mark on either side and wraps at the ends.
 */
#include "quorv-editor/editing/bookmarks.h"

#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(Bookmarks, SetKeepsTheListSortedWithoutRepeats)
{
    Document doc = doc_new(1, core::Rope("a\nb\nc\nd\n"));
    EXPECT_EQ(doc_bookmark_set(doc, 2, BookmarkSet::Toggle), BookmarkChange::Added);
    EXPECT_EQ(doc_bookmark_set(doc, 0, BookmarkSet::Add), BookmarkChange::Added);
    EXPECT_EQ(doc_bookmark_set(doc, 0, BookmarkSet::Add), BookmarkChange::None);
    EXPECT_EQ(doc_bookmark_set(doc, 3, BookmarkSet::Remove), BookmarkChange::None);
    EXPECT_EQ(doc.bookmarks, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(doc_bookmark_set(doc, 2, BookmarkSet::Toggle), BookmarkChange::Removed);
    EXPECT_EQ(doc.bookmarks, (std::vector<std::uint64_t>{0}));
}

TEST(Bookmarks, StepsWrapAroundTheList)
{
    Document doc = doc_new(1, core::Rope("a\nb\nc\nd\ne\n"));
    EXPECT_EQ(bookmark_step_target(doc, 0, true), std::nullopt);
    doc.bookmarks = {1, 3};
    struct Case {
        std::uint64_t line;
        bool forward;
        std::uint64_t target;
    };
    // The start lines lie on a mark, between the marks and outside them; 4 forward and 1 back are
    // wraps.
    const Case cases[] = {
        {0, true, 1}, {1, true, 3}, {3, true, 1}, {4, true, 1},
        {4, false, 3}, {3, false, 1}, {1, false, 3}, {2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line << (c.forward ? " forward" : " back"));
        EXPECT_EQ(bookmark_step_target(doc, c.line, c.forward), c.target);
    }
}

} // namespace
} // namespace quorv::editor
