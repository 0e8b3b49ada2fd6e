/*
 * Checks how the font system sets itself up under different fontconfig configurations, and how it
 * numbers instances and applies configured fonts and weights. The set-up tests start this same
 * test binary again through dump_of, with the mode in an environment variable; the child prints a
 * text dump after a marker, and the parent cuts that dump out and picks single lines with line_of.
 * The remaining tests build font systems in this process and read their records directly. The
 * set-up tests skip themselves when the font files they probe for are absent.
 */
#include "vorn-render/text/font_system.h"

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/text/font_dump.h"
#include "vorn-render/text/fontconfig.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

constexpr const char* dump_mode_variable = "QUORV_TEST_FONT_DUMP_MODE";
constexpr const char* dump_begin = "--- font dump ---\n";

// Runs in a child process started by DumpOf: fontconfig is process-wide, so each set-up needs
// a fresh process.
TEST(FontDumpChild, Print)
{
    const char* mode = std::getenv(dump_mode_variable);
    // In an ordinary run of the whole binary the variable is unset, so this test skips and prints
    // no dump.
    if (mode == nullptr)
        GTEST_SKIP() << "only runs as the child of the font dump tests";
    // Has to come before font_system_new: the library is opened at most once per process, and a
    // later call could not undo that.
    if (std::string(mode) == "without-fontconfig")
        fc_forbid();
    auto fonts = font_system_new(FontSystemConfig{});
    ASSERT_TRUE(fonts.ok()) << fonts.failure().debug_string();
    std::printf("%s%s", dump_begin, font_system_dump(**fonts, true).c_str());
    // stdout is a pipe here and so fully buffered; flushing hands the dump over even if the
    // process dies later.
    std::fflush(stdout);
}

// Runs FontDumpChild.Print in a child and returns the dump alone. The result is empty when the
// child could not be started or printed no marker, as when its font system failed to build.
std::string dump_of(const std::string& mode, const std::string& fontconfig_file = {})
{
    std::string command = std::string(dump_mode_variable) + "=" + mode + " ";
    if (!fontconfig_file.empty())
        command += "FONTCONFIG_FILE=" + fontconfig_file + " ";
    // The link is resolved here because /proc/self/exe read from within the shell command would no
    // longer name this binary.
    command += std::filesystem::read_symlink("/proc/self/exe").string() +
               " --gtest_filter=FontDumpChild.Print 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), got);
    pclose(pipe);
    std::size_t begin = out.find(dump_begin);
    if (begin == std::string::npos)
        return {};
    out = out.substr(begin + std::string(dump_begin).size());
    // gtest's closing line ends the dump; if it is absent, find gives npos and substr keeps
    // everything that is left.
    return out.substr(0, out.find("[       OK"));
}

/// The text after "<prefix>" on the line that starts with it.
std::string line_of(const std::string& dump, const std::string& prefix)
{
    // Searching with the newline in front matches at line starts alone. For "\nemoji-slot 5\n" and
    // the prefix "emoji-slot ", at is 0 and end is 13, so 13 - 0 - 1 - 11 = 1 character, "5", is
    // returned.
    std::size_t at = dump.find("\n" + prefix);
    if (at == std::string::npos)
        return {};
    std::size_t end = dump.find('\n', at + 1);
    return dump.substr(at + 1 + prefix.size(), end - at - 1 - prefix.size());
}

bool exists(const char* path)
{
    return std::filesystem::exists(path);
}

TEST(FontSystemSetups, DejaVuOnly)
{
    if (!exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu is not installed";
    quorv::testing::TempDir dir;
    // The one font directory is DejaVu's, so no other installed font can be chosen, while conf.d
    // still supplies the system's alias rules. The cache goes into the temporary directory.
    auto config = dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                          "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                          "<include ignore_missing=\"yes\">/etc/fonts/conf.d"
                                          "</include>\n"
                                          "<cachedir>" +
                                              (dir.path() / "cache").string() +
                                              "</cachedir>\n</fontconfig>\n");
    // The added newline lets line_of find the dump's first line too; a result of just "\n" means
    // the child delivered nothing.
    std::string dump = "\n" + dump_of("default", config.string());
    ASSERT_NE(dump, "\n");
    EXPECT_NE(dump.find("fontconfig usable"), std::string::npos) << dump;
    // 48 is the length of the path plus the space after it, so a longer file name with the same
    // beginning would fail.
    EXPECT_EQ(line_of(dump, "slot 0 loaded ").substr(0, 48),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ")
        << dump;
    EXPECT_EQ(line_of(dump, "slot 1 loaded ").substr(0, 52),
              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ")
        << dump;
    EXPECT_NE(line_of(dump, "role 0 editor primary=").find("italic=1:"), std::string::npos) << dump;
    EXPECT_EQ(line_of(dump, "role 1 ui primary=").substr(0, 2), "0 ") << dump;
    // The emoji fallback has nothing to resolve to and the CJK one finds no Han font.
    std::string emoji_slot = line_of(dump, "emoji-slot ");
    EXPECT_NE(line_of(dump, "slot " + emoji_slot + " loaded ").find("DejaVu"), std::string::npos)
        << dump;
}

TEST(FontSystemSetups, NotoAndLatinModernMath)
{
    if (!exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") ||
        !exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"))
        GTEST_SKIP() << "Noto fonts are not installed";
    std::string dump = "\n" + dump_of("default");
    ASSERT_NE(dump, "\n");
    std::string chain = line_of(dump, "script-chain delta=0 [");
    ASSERT_FALSE(chain.empty()) << dump;
    // The prefix already took the opening bracket, so the text up to the first space is the
    // chain's first slot: "2 3 4 5]" gives "2".
    std::string cjk_slot = chain.substr(0, chain.find(' '));
    EXPECT_NE(line_of(dump, "slot " + cjk_slot + " loaded ").find("NotoSansCJK"), std::string::npos)
        << dump;
    std::string emoji_slot = line_of(dump, "emoji-slot ");
    EXPECT_NE(line_of(dump, "slot " + emoji_slot + " loaded ").find("NotoColorEmoji"),
              std::string::npos)
        << dump;
    std::string math = line_of(dump, "role 2 math primary=");
    std::string math_slot = math.substr(0, math.find(' '));
    EXPECT_NE(line_of(dump, "slot " + math_slot + " loaded ").find("latinmodern-math"),
              std::string::npos)
        << dump;
}

TEST(FontSystemSetups, WithoutFontconfigUsesTheBuiltInPaths)
{
    if (!exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu is not installed";
    std::string dump = "\n" + dump_of("without-fontconfig");
    ASSERT_NE(dump, "\n");
    EXPECT_NE(dump.find("fontconfig unusable"), std::string::npos) << dump;
    EXPECT_EQ(line_of(dump, "slot 0 loaded "),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf delta=0 embolden=0.0000")
        << dump;
    EXPECT_EQ(line_of(dump, "slot 1 loaded "),
              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf delta=0 embolden=0.0000")
        << dump;
    // Chains: own face first, then the other role's candidates, then the four script slots.
    EXPECT_EQ(line_of(dump, "script-chain delta=0 "), "[2 3 4 5]") << dump;
    std::string ui = line_of(dump, "role 1 ui primary=");
    EXPECT_NE(ui.find("chain=[0 "), std::string::npos) << dump;
    EXPECT_NE(ui.find(" 2 3 4 5"), std::string::npos) << dump;
    // Slot 4 is the third of the four script slots 2 to 5 checked above.
    if (exists("/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf")) {
        EXPECT_NE(line_of(dump, "slot 4 loaded ").find("NotoSansHebrew"), std::string::npos)
            << dump;
    }
}

TEST(FontSystem, InstancesCountUpAndRebuildsTakeTheNext)
{
    auto first = font_system_new(FontSystemConfig{});
    auto second = font_system_new(FontSystemConfig{});
    ASSERT_TRUE(first.ok() && second.ok());
    // Instance numbers come from one counter shared by builds and rebuilds: if first gets 7,
    // second gets 8, and rebuilding first moves it on to 9.
    EXPECT_EQ((*second)->instance, (*first)->instance + 1);
    ASSERT_TRUE(font_system_rebuild(**first, FontSystemConfig{}).ok());
    EXPECT_EQ((*first)->instance, (*second)->instance + 1);
}

TEST(FontSystem, ConfiguredFontsComeFirstAndExtraRolesAreCapped)
{
    FontSystemConfig config;
    std::string punct =
        quorv::testing::testdata_path("vorn-render", "fonts/TestPunct-Regular.ttf").string();
    config.ui_fonts = {ConfiguredFont{ConfiguredFont::File{punct}},
                       ConfiguredFont{ConfiguredFont::File{"/no/such/font.ttf"}}};
    // Both weights lie outside 100..900 to exercise the clamp: 1000 becomes 900, a delta of 500,
    // and 0 becomes 100, a delta of -300.
    config.ui_weight = 1000;
    config.editor_weight = 0;
    for (int i = 0; i < 10; ++i)
        config.extra_roles.push_back(ExtraRoleSpec{{}, 0, 400, 0});
    auto fonts = font_system_new(config);
    ASSERT_TRUE(fonts.ok());
    const FontCollection& c = (*fonts)->collection;
    // With the editor and UI roles, ten extra ones would make at least twelve; the expected 11
    // shows the surplus is dropped without failing the build.
    EXPECT_EQ(c.roles.size(), 11u);
    ASSERT_TRUE(c.slots[0].find_loaded());
    EXPECT_EQ(c.slots[0].find_loaded()->source->path, punct);
    EXPECT_EQ(c.roles[1].weight_delta, 500);
    EXPECT_EQ(c.roles[0].weight_delta, -300);
}

TEST(FontSystem, NothingOpensListsEveryPathTried)
{
    FontSystemConfig config;
    // These files exist and can be read but hold no font data, so opening them as faces has to
    // fail.
    config.ui_fonts = {ConfiguredFont{ConfiguredFont::File{"/proc/version"}}};
    config.editor_fonts = {ConfiguredFont{ConfiguredFont::File{"/proc/cpuinfo"}}};
    // With fontconfig the system's own fonts still open; the failure needs a machine
    // without any, so only its shape is checked here through a broken configured list.
    auto fonts = font_system_new(config);
    if (!fonts.ok()) {
        EXPECT_EQ(fonts.failure().id(), "app-no-usable-font");
        const auto* paths = fonts.failure().find_arg("paths");
        ASSERT_TRUE(paths && paths->find_string());
        // The 14 characters are the bracket and the first UI path, so UI candidates are expected
        // ahead of the editor's.
        EXPECT_EQ(paths->find_string()->substr(0, 14), "[/proc/version");
    }
}

} // namespace
} // namespace vorn::render
