/*
 * Table-driven tests for the position parsers, with a few direct checks at the end for anchors,
 * quotes and diff prefixes. The first three tests build a list of inputs with expected results and
 * compare whole structs through their defaulted equality, so a wrong column, end or path fails a
 * row just as a wrong line does. Tables own their input text, because parsed paths are views into
 * it.
 */
#include "quorv-editor/find/position_spec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Without a second argument the column stays absent, which is not equal to column 1: at(42) and
// at(42, 1) are different expectations.
LinePosition at(std::int64_t line, std::optional<std::uint64_t> column = std::nullopt)
{
    return LinePosition{line, column};
}

PositionSpec spec(LinePosition start, std::optional<LinePosition> end = std::nullopt)
{
    return PositionSpec{start, end};
}

TEST(PositionSpec, TypedPositions)
{
    struct Case {
        std::string text;
        std::optional<PositionSpec> expected;
    };
    const std::vector<Case> cases = {
        {"42", spec(at(42))},
        {":42", spec(at(42))},
        {"42:7", spec(at(42, 7))},
        {"42,7", spec(at(42, 7))},
        {" 42 : 7 ", spec(at(42, 7))},
        {"007", spec(at(7))},
        {"10-20", spec(at(10), at(20))},
        {"10:5-8", spec(at(10, 5), at(10, 8))},
        {"10:5-12:1", spec(at(10, 5), at(12, 1))},
        {"10-12:4", spec(at(10), at(12, 4))},
        {"-1", spec(at(-1))},
        {"-3:2", spec(at(-3, 2))},
        {"12:", spec(at(12))},
        {"12-", spec(at(12))},
        {"999999999", spec(at(999'999'999))},
        {"0", std::nullopt},
        {"+5", std::nullopt},
        {"1234567890", std::nullopt},
        {"12:abc", std::nullopt},
        {"10-x", std::nullopt},
        {"-1-4", std::nullopt},
        {":", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the input of a failing row; EXPECT_EQ does not stop the loop, so the remaining
        // rows still run.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(goto_parse_position_spec(c.text), c.expected);
    }
}

TEST(PositionSpec, PathsWithPositions)
{
    struct Case {
        std::string text;
        std::optional<PathPosition> expected;
    };
    const std::vector<Case> cases = {
        {"src/main.rs:10:5", PathPosition{"src/main.rs", spec(at(10, 5))}},
        {"C:\\work\\a.rs:7", PathPosition{"C:\\work\\a.rs", spec(at(7))}},
        {"Foo.cs(12,3)", PathPosition{"Foo.cs", spec(at(12, 3))}},
        {"Foo.cs (12)", PathPosition{"Foo.cs", spec(at(12))}},
        {"Foo.cs(x)", std::nullopt},
        {"Foo.cs(x):3", PathPosition{"Foo.cs(x)", spec(at(3))}},
        {"README.md#L10-L20", PathPosition{"README.md", spec(at(10), at(20))}},
        {"README.md#L3C2", PathPosition{"README.md", spec(at(3, 2))}},
        {"in /src/Foo.cs:line 42", PathPosition{"in /src/Foo.cs", spec(at(42))}},
        {"/src/Foo.cs:LINE 42", PathPosition{"/src/Foo.cs", spec(at(42))}},
        {"a.rs:7:x:y:z:w", std::nullopt},
        {"a.rs:3-9", PathPosition{"a.rs", spec(at(3), at(9))}},
        {"C:7", std::nullopt},
        {"plain.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_path_position(c.text), c.expected);
    }
}

TEST(PositionSpec, PickerQueriesBeingTyped)
{
    struct Case {
        std::string text;
        // Not optional, since a query without a position still yields its path.
        PathPosition expected;
    };
    // An unfinished suffix is cut from the path even when it holds no number yet, as in
    // "main.rs#L", but "Makefile#" keeps its sign. The range "#L12-L1" comes back as typed, with
    // its end before its start.
    const std::vector<Case> cases = {
        {"main.rs:", {"main.rs", std::nullopt}},
        {"main.rs:12:", {"main.rs", spec(at(12))}},
        {"main.rs:12", {"main.rs", spec(at(12))}},
        {"main.rs#L12-", {"main.rs", spec(at(12))}},
        {"main.rs#L12-L1", {"main.rs", spec(at(12), at(1))}},
        {"main.rs#L1", {"main.rs", spec(at(1))}},
        {"main.rs#L", {"main.rs", std::nullopt}},
        {"main.rs#", {"main.rs", std::nullopt}},
        {"Makefile#", {"Makefile#", std::nullopt}},
        {"Foo.cs(12,", {"Foo.cs", spec(at(12))}},
        {"Foo.cs(12, 4", {"Foo.cs", spec(at(12, 4))}},
        {"Foo.cs(", {"Foo.cs", std::nullopt}},
        {"\"my file.rs\":3", {"my file.rs", spec(at(3))}},
        {"  'quoted.rs'  ", {"quoted.rs", std::nullopt}},
        {"notes", {"notes", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_goto_query(c.text), c.expected);
    }
}

TEST(PositionSpec, AnchorShapesQuotesAndDiffPrefixes)
{
    EXPECT_EQ(is_line_anchor("L12"), (LineAnchorShape{true, true}));
    EXPECT_EQ(is_line_anchor("L"), (LineAnchorShape{false, true}));
    EXPECT_EQ(is_line_anchor("l3c"), (LineAnchorShape{false, true}));
    EXPECT_EQ(is_line_anchor("L3C4"), (LineAnchorShape{true, true}));
    // Both flags are false here, because no further typing can supply the line number missing
    // before the column.
    EXPECT_EQ(is_line_anchor("LC4"), (LineAnchorShape{}));
    EXPECT_EQ(is_line_anchor("L1x"), (LineAnchorShape{}));
    EXPECT_EQ(parse_line_anchor(" L3"), std::nullopt);

    EXPECT_EQ(strip_matching_quotes(" `a b` "), "a b");
    EXPECT_EQ(strip_matching_quotes("\"'x'\""), "'x'");
    // A lone quote cannot serve as both the opening and the closing one.
    EXPECT_EQ(strip_matching_quotes("\""), "\"");
    EXPECT_EQ(strip_matching_quotes("'x\""), "'x\"");

    EXPECT_EQ(strip_diff_prefix("a/src/x.rs"), std::optional<std::string_view>("src/x.rs"));
    EXPECT_EQ(strip_diff_prefix("b\\x.rs"), std::optional<std::string_view>("x.rs"));
    EXPECT_EQ(strip_diff_prefix("ab/x"), std::nullopt);
    EXPECT_EQ(strip_diff_prefix("a"), std::nullopt);
    EXPECT_EQ(strip_diff_prefix("b/"), std::nullopt);
}

} // namespace
} // namespace quorv::editor
