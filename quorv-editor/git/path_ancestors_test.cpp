#include "quorv-editor/git/path_ancestors.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(PathAncestors, StopsAboveTheRootAndComparesWholeComponents)
{
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(path_ancestors_within("/r/a/b/c", "/r"), (Paths{"/r/a/b/c", "/r/a/b", "/r/a"}));
    EXPECT_EQ(path_ancestors_within("/r", "/r"), Paths{});
    EXPECT_EQ(path_ancestors_within("/s/a", "/r"), Paths{});
    EXPECT_EQ(path_ancestors_within("/rx/a", "/r"), Paths{});
}

} // namespace
} // namespace quorv::editor
