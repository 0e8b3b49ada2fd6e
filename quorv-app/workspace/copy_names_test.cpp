/*
 * Runs the localised name templates through `paste_copy_name` against a real folder, to see that
 * the stem and extension end up in the finished name.
 */
#include "quorv-app/workspace/copy_names.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(LocalisedCopyNames, PastingBesideExistingCopies)
{
    quorv::testing::TempDir dir;
    dir.write("a.txt", "");
    const editor::CopyNameTemplate english = localised_copy_names(i18n::UiLanguage::English);
    EXPECT_EQ(editor::paste_copy_name(dir.path(), "a.txt", editor::ItemKind::File, english),
              dir.path() / "a copy.txt");
    // With the first copy name taken, the next paste has to move on to the numbered form.
    dir.write("a copy.txt", "");
    EXPECT_EQ(editor::paste_copy_name(dir.path(), "a.txt", editor::ItemKind::File, english),
              dir.path() / "a copy 2.txt");
    // A folder's whole name is its stem, so ".d" stays in front of "copy".
    dir.write("src.d/x", "");
    EXPECT_EQ(editor::paste_copy_name(dir.path(), "src.d", editor::ItemKind::Folder, english),
              dir.path() / "src.d copy");
    // The other language places the same stem and extension its own way; both survive intact.
    const editor::CopyNameTemplate chinese =
        localised_copy_names(i18n::UiLanguage::SimplifiedChinese);
    const std::string name =
        editor::paste_copy_name(dir.path(), "a.txt", editor::ItemKind::File, chinese)
            .filename()
            .string();
    EXPECT_EQ(name.rfind("a", 0), 0U) << name;
    EXPECT_TRUE(name.ends_with(".txt")) << name;
    // A NUL left in the name would mean the stem's placeholder was never replaced.
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

} // namespace
} // namespace quorv::app
