/*
 * Follows font bytes on their way to a usable face, using small fixture fonts. The first tests
 * compare handles to see when loaded bytes are shared, reloaded, mapped or copied; the next ones
 * open faces from bytes and read names and named instances. The last two run open_face for weight
 * handling and then ask a loaded face for optical sizes. Tests that alter files work on copies in
 * a temporary directory, so the fixtures stay as they are.
 */
#include "vorn-render/text/face.h"

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/text/font_data.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

std::string fixture(std::string_view name)
{
    return quorv::testing::testdata_path("vorn-render", std::string("fonts/") + std::string(name))
        .string();
}

// Only the last part of `name` is kept, so "family/TestSib-Bold.ttf" lands directly in `dir`
// beside its siblings. Copying the same name twice into one directory throws, as copy_file does
// not overwrite by default.
std::string copy_into(const quorv::testing::TempDir& dir, std::string_view name)
{
    auto target = dir.path() / std::filesystem::path(name).filename();
    std::filesystem::copy_file(fixture(name), target);
    return target.string();
}

TEST(FontData, SameFileSharesBytesUntilItChanges)
{
    quorv::testing::TempDir dir;
    std::string path = copy_into(dir, "lonely/TestLone-Regular.ttf");
    FontDataRef first = font_data_load(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(font_data_load(path), first);

    // Only the file's times change, not its size or content, so the reload below has to come from
    // the timestamps. `first` stays held meanwhile, so the two handles cannot be equal by a reused
    // address.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FontDataRef second = font_data_load(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->bytes().size(), first->bytes().size());
    // A doubled slash names the same file, so another spelling of the path must still find the
    // loaded bytes.
    EXPECT_EQ(font_data_load(dir.path().string() + "//TestLone-Regular.ttf"), second);
}

TEST(FontData, OnlyRootOwnedReadOnlyFilesAreMapped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    quorv::testing::TempDir dir;
    std::string mine = copy_into(dir, "TestNames-Regular.ttf");
    ASSERT_EQ(chmod(mine.c_str(), 0644), 0);
    FontDataRef root_owned = font_data_load(mine);
    ASSERT_TRUE(root_owned);
    EXPECT_EQ(root_owned->form(), FontData::Form::Mapped);

    // A file another user owns could be truncated under a mapping: it is copied.
    std::string theirs = copy_into(dir, "TestPunct-Regular.ttf");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    FontDataRef other_owned = font_data_load(theirs);
    ASSERT_TRUE(other_owned);
    EXPECT_EQ(other_owned->form(), FontData::Form::Owned);

    // Still owned by root, but mode 0666 lets others write to it: ownership alone is not enough
    // for mapping.
    std::string writable = copy_into(dir, "TestColr-Regular.ttf");
    ASSERT_EQ(chmod(writable.c_str(), 0666), 0);
    EXPECT_EQ(font_data_load(writable)->form(), FontData::Form::Owned);
}

TEST(FontData, MemoryFontsAreFoundByTheirPathAndKeepTheirBytes)
{
    std::ifstream in(fixture("lonely/TestLone-Regular.ttf"), std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    const std::uint8_t* address = bytes->data();
    std::string path = memory_font_register(bytes);
    EXPECT_EQ(memory_font_register(bytes), path);
    std::size_t entries = 0;
    for (const auto& entry : registered_font_list_snapshot())
        entries += entry.first == path ? 1 : 0;
    EXPECT_EQ(entries, 1u);

    // With the test's own reference gone, the registration has to keep the bytes alive, at the
    // address noted above.
    bytes.reset();
    FontDataRef data = font_data_load(path);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes().data(), address);
    EXPECT_TRUE(face_open_in_data(data, std::nullopt, std::nullopt));
}

TEST(Face, RefusesPostScriptAndUnknownFiles)
{
    quorv::testing::TempDir dir;
    // The length is given because the prefix contains zero bytes; built from a plain C string it
    // would end after three bytes.
    std::string pfb = std::string("\x80\x01\x10\x00\x00\x00", 6) + "%!FontType1-1.0: Test";
    for (const std::string& content : {std::string("%!PS-AdobeFont-1.0: Test 001"), pfb,
                                       std::string("plain text, not a font")}) {
        SCOPED_TRACE(content);
        auto path = dir.write("font.bin", content);
        FontDataRef data = font_data_load(path.string());
        ASSERT_TRUE(data);
        EXPECT_FALSE(face_from_data(data, 0));
        EXPECT_FALSE(face_open_in_data(data, std::nullopt, std::nullopt));
    }
}

TEST(Face, NamesPreferAmericanThenAnyEnglishThenTheFirst)
{
    FontDataRef data = font_data_load(fixture("TestNames-Regular.ttf"));
    FaceRef face = face_from_data(data, 0);
    ASSERT_TRUE(face);
    // face_name_string gives an optional, which does not equal a string when empty, so these lines
    // also check that the name exists.
    EXPECT_EQ(face_name_string(*face, 16), "US Family");
    EXPECT_EQ(face_name_string(*face, 17), "Mac Style");
    EXPECT_EQ(face_name_string(*face, 18), "Seulement");
    EXPECT_EQ(face_name_string(*face, 6), "TestNames-Regular");
    EXPECT_FALSE(face_name_string(*face, 20));
}

TEST(Face, NamedInstanceOfVariableFontByPostScriptName)
{
    FontDataRef data = font_data_load(fixture("TestVar-VF.ttf"));
    auto choice = face_open_in_data(data, std::string("TestVar-Bold"), std::nullopt);
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->instance_user_coords.size(), 2u);
    EXPECT_FLOAT_EQ(choice->instance_user_coords[0], 700.0f);
    // Neither the name nor index 7 fits this file, so the choice falls back to face 0 without
    // instance coordinates.
    auto plain = face_open_in_data(data, std::string("NoSuchName"), std::uint32_t(7));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->index, 0u);
    EXPECT_TRUE(plain->instance_coords.empty());
}

double advance_of_a(const LoadedFace& face)
{
    return face.face->advance_units(face.face->glyph_for('A'));
}

TEST(OpenFace, WeightComesFromSiblingsAxesOrEmboldening)
{
    quorv::testing::TempDir dir;
    for (const char* name : {"family/TestSib-Regular.ttf", "family/TestSib-SemiBold.ttf",
                             "family/TestSib-Bold.ttf", "lonely/TestLone-Regular.ttf"})
        copy_into(dir, name);
    auto path = [&](const char* name) {
        return (dir.path() / name).string();
    };

    auto bold = open_face(FontSource{path("TestSib-Regular.ttf"), {}, {}}, 300);
    ASSERT_TRUE(bold);
    EXPECT_EQ(face_name_string(*bold->face, 6), "TestSib-Bold");
    EXPECT_FLOAT_EQ(bold->weight_gained, 300.0f);
    EXPECT_FLOAT_EQ(bold->embolden, 0.0f);

    // This file has no heavier sibling to gain from, so all 300 is missing: embolden is 300 / 300
    // / 24, about 0.042.
    auto lone = open_face(FontSource{path("TestLone-Regular.ttf"), {}, {}}, 300);
    ASSERT_TRUE(lone);
    EXPECT_FLOAT_EQ(lone->weight_gained, 0.0f);
    EXPECT_FLOAT_EQ(lone->embolden, 1.0f / 24.0f);

    // Without the Bold file the SemiBold gives 200 of the 300 asked for, and the remaining 100
    // becomes 100 / 300 / 24, about 0.014.
    std::filesystem::remove(path("TestSib-Bold.ttf"));
    auto semibold = open_face(FontSource{path("TestSib-Regular.ttf"), {}, {}}, 300);
    ASSERT_TRUE(semibold);
    EXPECT_EQ(face_name_string(*semibold->face, 6), "TestSib-SemiBold");
    EXPECT_FLOAT_EQ(semibold->weight_gained, 200.0f);
    EXPECT_FLOAT_EQ(semibold->embolden, 100.0f / 300.0f / 24.0f);

    auto regular = open_face(FontSource{fixture("TestVar-VF.ttf"), {}, {}}, 0);
    auto heavy = open_face(FontSource{fixture("TestVar-VF.ttf"), {}, {}}, 300);
    // This font yields only 100 of the 300, which leaves 200 for emboldening.
    auto narrow = open_face(FontSource{fixture("TestVarNarrow-VF.ttf"), {}, {}}, 300);
    ASSERT_TRUE(regular && heavy && narrow);
    EXPECT_DOUBLE_EQ(advance_of_a(*regular), 500.0);
    EXPECT_DOUBLE_EQ(advance_of_a(*heavy), 650.0);
    EXPECT_FLOAT_EQ(heavy->embolden, 0.0f);
    EXPECT_TRUE(heavy->has_opsz);
    EXPECT_FLOAT_EQ(narrow->weight_gained, 100.0f);
    EXPECT_FLOAT_EQ(narrow->embolden, 200.0f / 300.0f / 24.0f);
}

TEST(OpenFace, OpticalSizeInstancesAreSharedAndBounded)
{
    auto face = open_face(FontSource{fixture("TestVar-VF.ttf"), {}, {}}, 0);
    ASSERT_TRUE(face && face->has_opsz);
    EXPECT_EQ(face_opsz_coord(*face, 12.0f), face_opsz_coord(*face, 12.1f));
    int at_24 = face_opsz_coord(*face, 24.0f);
    EXPECT_NE(at_24, face_opsz_coord(*face, 12.0f));
    FaceRef first = slot_face_at_opsz(*face, at_24);
    EXPECT_EQ(slot_face_at_opsz(*face, at_24), first);
    // Eight more sizes, 30 to 65 in steps of 5, make nine with 24. At a limit of eight the oldest
    // instance, the one for 24, is dropped, so the last line gets a new object; `first` is still
    // held and its address cannot be reused.
    for (int size = 30; size < 70; size += 5)
        slot_face_at_opsz(*face, face_opsz_coord(*face, float(size)));
    EXPECT_EQ(face->instances->with_lock([](const auto& list) { return list.size(); }), 8u);
    EXPECT_NE(slot_face_at_opsz(*face, at_24), first);
}

} // namespace
} // namespace vorn::render
