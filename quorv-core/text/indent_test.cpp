/*
 * Table tests for two parts of indent handling: guessing a text's indent from its first lines, and
 * choosing which setting a requested width changes and to what value. Each row holds the inputs
 * and the full expected result, and the loops use non-fatal checks under the row's name, so one
 * failing row does not hide the later ones.
 */
#include "quorv-core/text/indent.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TEST(IndentDetection, DecidesFromTheFirstLines)
{
    using Kind = DetectedIndent::Kind;
    struct Case {
        const char* name;
        std::string text;
        DetectedIndent expected;
    };
    // The rows pin down how a width is reached. "4 8 4" expects 4, so the step between
    // neighbouring lines counts and not the greatest depth. In the broken chain row, the line with
    // a tab after its spaces gives no depth to measure from, and the six spaces on the next line
    // are expected as 6.
    const Case cases[] = {
        {"nothing indented", "a\nb\n", {Kind::Undecided, 0}},
        {"two spaces after unindented lines", "a\n  b\nc\n  d\n", {Kind::Spaces, 2}},
        {"two spaces only, no change counted", "  a\n  b\n", {Kind::Spaces, 2}},
        {"4 8 4", "a\n    b\n        c\n    d\n", {Kind::Spaces, 4}},
        {"changes of 2 and 4 equally often", "a\n  b\na\n    b\n", {Kind::Spaces, 2}},
        {"tabs win", "\ta\n\tb\n  c\n", {Kind::Tabs, 0}},
        {"equal counts fall to spaces", "\ta\n  b\n", {Kind::Spaces, 2}},
        {"one space is not a width", " a\n", {Kind::Undecided, 0}},
        {"block comment stars are ignored", "/*\n * a\n * b\n */\n", {Kind::Undecided, 0}},
        {"blank lines keep the chain", "a\n\n   \n    b\n", {Kind::Spaces, 4}},
        {"spaces then a tab break the chain", "a\n  \tb\n      c\n", {Kind::Spaces, 6}},
        {"crlf lines", "a\r\n   b\r\n", {Kind::Spaces, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_indent(c.text), c.expected);
    }
}

TEST(IndentDetection, StopsAfterTwoThousandLines)
{
    // The 2000 line feeds make 2000 empty lines, so both tab lines lie just past the limit and
    // must not turn the result into Tabs.
    std::string text(2000, '\n');
    text += "\tlate\n\tlate\n";
    EXPECT_EQ(detect_indent(text).kind, DetectedIndent::Kind::Undecided);
    IndentStats stats;
    // Checks both sides of the limit directly: number 1999 still gives false and 2000 gives true,
    // in step with the 2000 empty lines above.
    EXPECT_FALSE(indent_stats_add_line(stats, 1999, "x"));
    EXPECT_TRUE(indent_stats_add_line(stats, 2000, "x"));
}

TEST(IndentWidthSetting, LandsInTheGoverningSetting)
{
    using Target = IndentSizeChange::Target;
    struct Case {
        const char* name;
        IndentStyleInputs inputs;
        std::uint64_t requested;
        IndentSizeChange expected;
    };
    // Requested widths are bounded by target: 20 becomes 16 for a tab width, 12 becomes 8 for a
    // space indent, and 0 becomes 1 for both. The inputs are filled by position and several take
    // the same kind of value, so reordering the fields of IndentStyleInputs could still compile
    // while changing what a row tests.
    const Case cases[] = {
        {"editorconfig tab style",
         {std::nullopt, false, "    ", true, false},
         20,
         {Target::TabWidth, 16}},
        {"detected spaces",
         {std::nullopt, false, "\t", std::nullopt, false},
         12,
         {Target::SpaceIndent, 8}},
        {"zero becomes one for spaces",
         {false, std::nullopt, "", std::nullopt, false},
         0,
         {Target::SpaceIndent, 1}},
        {"zero becomes one for tabs",
         {true, std::nullopt, "", std::nullopt, false},
         0,
         {Target::TabWidth, 1}},
        {"language tab indent",
         {std::nullopt, std::nullopt, "\t", std::nullopt, false},
         3,
         {Target::TabWidth, 3}},
        {"override wins over editorconfig",
         {false, true, "\t", true, true},
         2,
         {Target::SpaceIndent, 2}},
        {"tabs base kept unless editorconfig says space",
         {std::nullopt, true, "", std::nullopt, true},
         5,
         {Target::TabWidth, 5}},
        {"editorconfig space over detected tabs",
         {std::nullopt, true, "", false, false},
         5,
         {Target::SpaceIndent, 5}},
        {"size alone keeps a spaces base",
         {std::nullopt, false, "", std::nullopt, true},
         5,
         {Target::SpaceIndent, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indent_size_change(c.inputs, c.requested), c.expected);
    }
}

} // namespace
} // namespace quorv::core
