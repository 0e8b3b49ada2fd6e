/*
 * Pins down how typed masks become glob lines and which paths those lines keep out of a search.
 * The helpers build a mask under the root "/w" and read its lines back as text, so a change in
 * splitting, anchoring or order shows as a different list. Bad globs are followed through to the
 * I/O error made from them.
 */
#include "quorv-search/masks.h"

#include "quorv-backend/io_error.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

std::vector<std::string> lines_of(const MaskMatcher& matcher)
{
    std::vector<std::string> out;
    for (const MaskLine& line : matcher.lines)
        out.push_back(line.text);
    return out;
}

std::shared_ptr<const MaskMatcher> compile(std::string_view mask, bool exclude)
{
    auto built = build_mask_matcher("/w", mask, exclude);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const MaskMatcher>>(built));
    // For a failed build std::get throws, which ends the test after the expectation has reported
    // it.
    return std::get<0>(built);
}

TEST(SearchMasks, EntriesBecomeAnchoredOrFloatingLines)
{
    struct Case {
        std::string_view mask;
        bool exclude;
        std::vector<std::string> lines;
    };
    // An inner slash roots "docs/api" although it has no leading one, while "src" floats. Blank
    // entries between commas give no lines.
    const Case cases[] = {
        {"src", false, {"**/src", "**/src/**"}},
        {"./src/", false, {"/src", "/src/**"}},
        {"././/src", false, {"/src", "/src/**"}},
        {"/build, docs/api", true, {"!/build", "!/build/**", "!/docs/api", "!/docs/api/**"}},
        {"*.min.js", true, {"!**/*.min.js", "!**/*.min.js/**"}},
        {" , ,", false, {}},
        {"", true, {}},
        {"///", false, {"**/", "**//**"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(lines_of(*compile(c.mask, c.exclude)), c.lines);
    }
}

TEST(SearchMasks, RejectsByTheLastMatchingLine)
{
    const auto include = compile("src", false);
    const auto exclude = compile("*.min.js, /build", true);
    const auto nothing = compile("", false);
    struct Case {
        std::string path;
        bool by_include;
        bool by_exclude;
    };
    // "srcs" is no hit for "src" because whole components are compared, and "lib/build" is none
    // for "/build", which holds at the root only.
    const Case cases[] = {
        {"/w/src/a.c", false, false},      {"/w/lib/src/deep/a.c", false, false},
        {"/w/lib/a.c", true, false},       {"/w/srcs/a.c", true, false},
        {"/w/web/app.min.js", true, true}, {"/w/build/out/a.c", true, true},
        {"/w/lib/build/a.c", true, false}, {"relative/src/x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mask_rejects(*include, c.path, false), c.by_include);
        EXPECT_EQ(mask_rejects(*exclude, c.path, false), c.by_exclude);
        EXPECT_FALSE(mask_rejects(*nothing, c.path, false));
    }
    // A typed "!" is an ordinary char of the glob.
    EXPECT_FALSE(mask_rejects(*compile("!a", false), "/w/!a", false));
    // The class takes "b", the "?" takes "z", and the entry floats because it has no slash.
    EXPECT_FALSE(mask_rejects(*compile("[ab]?.c", false), "/w/x/bz.c", false));
}

TEST(SearchMasks, BadGlobFailsTheWholeMask)
{
    // The first exclude entry compiles, yet the unclosed class in the second still fails the whole
    // mask.
    auto built = build_mask_matchers("/w", "src", "ok, bad[x");
    ASSERT_TRUE(std::holds_alternative<GlobError>(built));
    const GlobError& error = std::get<GlobError>(built);
    EXPECT_TRUE(error.exclude);
    EXPECT_FALSE(error.message.empty());
    // Both masks are bad here; the flag tells that the include mask was reported.
    auto include_first = build_mask_matchers("/w", "[", "[");
    ASSERT_TRUE(std::holds_alternative<GlobError>(include_first));
    EXPECT_FALSE(std::get<GlobError>(include_first).exclude);
    const backend::IoError io = backend::IoError::from_failure(glob_error_to_io_error(error));
    EXPECT_EQ(io.kind(), backend::IoErrorKind::InvalidInput);
    EXPECT_EQ(io.text(), error.message);
}

} // namespace
} // namespace quorv::search
