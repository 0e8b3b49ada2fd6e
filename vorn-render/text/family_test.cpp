/*
 * Checks family lookup and the installed-family index against real DejaVu fonts, skipping a test
 * when its probe file is absent. One test asks for families by exact and by loosely spelled name
 * and looks at the file chosen; the other reads the index for names, pitch and duplicates.
 */
#include "vorn-render/text/family.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

constexpr const char* dejavu_dir = "/usr/share/fonts/truetype/dejavu";

TEST(FamilyResolve, DirectoriesPickTheRegularFaceOfTheFamily)
{
    if (!std::filesystem::exists(std::string(dejavu_dir) + "/DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu is not installed";
    auto sans = family_resolve_directories("DejaVu Sans");
    ASSERT_TRUE(sans);
    EXPECT_EQ(std::filesystem::path(sans->path).filename(), "DejaVuSans.ttf");
    // Lower case, a hyphen and an underscore stand in for the real name, so the match has to
    // ignore case and separators.
    auto mono = family_resolve_directories("dejavu-sans_mono");
    ASSERT_TRUE(mono);
    EXPECT_EQ(std::filesystem::path(mono->path).filename(), "DejaVuSansMono.ttf");
    EXPECT_FALSE(family_resolve_directories("No Such Family 7c1"));
}

TEST(FamilyResolve, InstalledIndexHasOneEntryPerFamilyWithItsPitch)
{
    if (!std::filesystem::exists(std::string(dejavu_dir) + "/DejaVuSansMono.ttf"))
        GTEST_SKIP() << "DejaVu is not installed";
    const auto& index = installed_family_index();
    auto find = [&](std::string_view family) {
        return std::find_if(index.begin(), index.end(),
                            [&](const InstalledFamily& f) { return f.family == family; });
    };
    auto sans = find("DejaVu Sans");
    auto mono = find("DejaVu Sans Mono");
    // A missing family must stop the test here, because the iterators are dereferenced below.
    ASSERT_NE(sans, index.end());
    ASSERT_NE(mono, index.end());
    EXPECT_FALSE(sans->monospace);
    EXPECT_TRUE(mono->monospace);
    EXPECT_EQ(std::filesystem::path(mono->source.path).filename(), "DejaVuSansMono.ttf");
    EXPECT_EQ(std::count_if(index.begin(), index.end(),
                            [](const InstalledFamily& f) { return f.family == "DejaVu Sans"; }),
              1);
}

} // namespace
} // namespace vorn::render
