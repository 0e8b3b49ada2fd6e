/*
 * Checks the clamps, the natural order and the path texts against fixed inputs and expected
 * outputs. The order cases run in both directions. The last test changes the HOME variable of the
 * whole process, so it saves the old value first and puts it back at the end.
 */
#include "quorv-search/helpers.h"

#include "quorv-backend/target.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

TEST(SearchHelpers, CharBoundaryClamps)
{
    EXPECT_EQ(floor_char_boundary("\xC3\xA9x", 2), 2u);
    EXPECT_EQ(floor_char_boundary("\xC3\xA9x", 1), 0u);
    EXPECT_EQ(floor_char_boundary("\xF0\x9F\x98\x80", 3), 0u);
    EXPECT_EQ(floor_char_boundary("", 0), 0u);
    EXPECT_EQ(clamp_line_end("abcd\r", 5, true, 100), 4u);
    EXPECT_EQ(clamp_line_end("abcd\r", 5, false, 100), 5u);
    // The cap of 2 falls between the two bytes of the last char, so the cut moves back to 1.
    EXPECT_EQ(clamp_line_end("a\xC3\xA9", 3, false, 2), 1u);
}

TEST(SearchHelpers, NaturalOrder)
{
    // Forty nines exceed the 128-bit maximum of about 3.4e38, so the runs built from these both
    // saturate; they have 41 and 42 digits.
    const std::string long_a = std::string(40, '9');
    const std::string long_b = "0" + std::string(40, '9');
    struct Case {
        std::string a;
        std::string b;
        std::strong_ordering order;
    };
    const Case cases[] = {
        {"file2", "file10", std::strong_ordering::less},
        {"File", "file20", std::strong_ordering::less},
        {"x007", "x7", std::strong_ordering::greater},
        {"A", "a", std::strong_ordering::less},
        {"a", "a", std::strong_ordering::equal},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9z", std::strong_ordering::less},
        {"b", "\xC3\xA9", std::strong_ordering::less},
        // Runs beyond 128 bits are equal at the largest value: the digit count decides.
        {long_a + "1", long_b + "0", std::strong_ordering::less},
        {"", "a", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(natural_compare(c.a, c.b), c.order);
        // `0 <=> order` turns less into greater and back, so swapped arguments must give the
        // mirrored result.
        EXPECT_EQ(natural_compare(c.b, c.a), 0 <=> c.order);
    }
}

TEST(SearchHelpers, SlashText)
{
    EXPECT_EQ(path_to_slash_text(""), std::nullopt);
    EXPECT_EQ(path_to_slash_text("a/./b/../c"), "a/./b/../c");
    EXPECT_EQ(path_to_slash_text("a/b/"), "a/b");
    EXPECT_EQ(path_to_slash_text(std::string("a/\xFF")), std::nullopt);
}

TEST(SearchHelpers, PathsShownToUsers)
{
    const char* saved = std::getenv("HOME");
    // Copied, because `setenv` may invalidate the text `getenv` returned.
    const std::string old_home = saved != nullptr ? saved : "";
    ::setenv("HOME", "/home/ann", 1);
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> root;
        std::string shown;
    };
    // "/home/anna" shares leading text with the home folder but not the whole component, so it is
    // shown in full.
    const Case cases[] = {
        {"/w/proj/src/main.c", "/w/proj", "src/main.c"},    {"/w/proj", "/w/proj/", ""},
        {"/home/ann/proj/a.c", std::nullopt, "~/proj/a.c"}, {"/home/ann", std::nullopt, "~/"},
        {"/home/anna/a.c", std::nullopt, "/home/anna/a.c"}, {"/etc/hosts", "/w/proj", "/etc/hosts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // `EXPECT` lets the test go on after a mismatch, so HOME is still restored.
        EXPECT_EQ(path_display_relative(c.path, c.root), c.shown);
    }
    const std::filesystem::path remote = backend::remote_path_build("ann@box", "/srv/a.c");
    EXPECT_EQ(path_display_relative(remote, std::nullopt), "ann@box:/srv/a.c");
    EXPECT_EQ(path_display_relative(remote, "/srv"), "ann@box:/srv/a.c");
    ::unsetenv("HOME");
    EXPECT_EQ(path_display_relative("/home/ann/a.c", std::nullopt), "/home/ann/a.c");
    if (saved != nullptr)
        ::setenv("HOME", old_home.c_str(), 1);
}

} // namespace
} // namespace quorv::search
