/*
 * Checks JSON reformatting through the public functions, from laid-out text down to error
 * positions and messages. Table rows go through `run`, which turns a marked string into a text and
 * selection, calls the string overload and renders the outcome as one comparable string. The
 * rope-backed overload, the failure messages and the indentation unit are called directly, since
 * `run` does not reach them. The tests share no state, so their order is free.
 */
#include "quorv-core/editing/transform/json.h"

#include "quorv-core/editing/transform/transform_testing.h"
#include "quorv-core/text/rope.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing_support::annotated;

// Folds every outcome into text: the edited document with its selection marked, "(unchanged)", or
// an error kind. Whole-document search is on by default, so a caret row falls back to the caret's
// line only when the full text does not settle it.
std::string run(std::string_view marked, JsonLayout layout, std::string unit = "  ",
                JsonWholeDocument whole = JsonWholeDocument::Yes)
{
    const auto input = annotated(marked);
    const JsonReformatRequest request{layout, std::move(unit), "\n", whole};
    const JsonReformatResult result =
        json_reformat_range(input.text, input.anchor, input.head, request);
    if (!result) {
        const std::optional<JsonReformatError> error = json_reformat_error_of(result.failure());
        if (!error)
            return "(no reformat error)";
        // Indexed by the numeric value of `JsonErrorKind`, so the order must match the enum; a new
        // kind needs an entry here or the lookup reads past the end.
        const char* names[] = {"not found", "invalid", "incomplete", "too deep"};
        std::string text = names[static_cast<int>(error->kind)];
        // The position has meaning only for `Invalid`, so the other kinds print without one.
        if (error->kind == JsonErrorKind::Invalid)
            text += " at " + std::to_string(error->position.value());
        return text;
    }
    // Success with an empty optional means the layout already matched; this must be tested before
    // the double dereference below.
    if (!*result)
        return "(unchanged)";
    return testing_support::outcome(input.text, **result);
}

TEST(JsonReformat, Layouts)
{
    const JsonLayout pretty = JsonLayout::Pretty;
    const JsonLayout compact = JsonLayout::Compact;
    struct Case {
        const char* input;
        JsonLayout layout;
        const char* expected;
    };
    // Rows with leading blanks show the base indent: two spaces before `[1, 2]` stay outside the
    // edit, items get 2 + 2 = 4 and the closer returns to 2. In the last row the second array, at
    // index 4, is rejected as text after the first value.
    const Case cases[] = {
        {"#[  [1, 2]\n|]#", pretty, "  #[[\n    1,\n    2\n  ]|]#\n"},
        {"#[{ \"a\" : [1, 2], \"b\": {} }|]#", compact, "#[{\"a\":[1,2],\"b\":{}}|]#"},
        {"    #[[1,[],{},[2]]|]#", pretty,
         "    #[[\n      1,\n      [],\n      {},\n      [\n        2\n      ]\n    ]|]#"},
        {"#[[ ]|]#", compact, "#[[]|]#"},
        {"#[{}|]#", pretty, "(unchanged)"},
        {"#[{}|]#", compact, "(unchanged)"},
        {"#[42|]#", pretty, "(unchanged)"},
        {"#[[\"\\u00e9é\",1.50E+3,-0,true,null]|]#", compact, "(unchanged)"},
        {"#[{\"k\":1,\"k\":2}|]#", pretty, "#[{\n  \"k\": 1,\n  \"k\": 2\n}|]#"},
        // A caret right after a container that ends at it formats that container.
        {"x = [1,2]#[|]# y", compact, "(unchanged)"},
        {"x = [1, 2]#[|]# y", compact, "x = #[[1,2]|]# y"},
        {"x = [1, 2] #[|]#y", compact, "not found"},
        // The innermost container around the caret that closes on the line.
        {"f({\"a\": [1, #[|]#2]})", compact, "f(#[{\"a\":[1,2]}|]#)"},
        // The whole document when the caret's line holds no JSON.
        {"{\n\"a\": 1}\n#[|]#", compact, "#[{\"a\":1}|]#\n"},
        {"[1]\n[2]\n#[|]#", compact, "invalid at 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.input, c.layout), c.expected);
    }
}

TEST(JsonReformat, Errors)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Input that merely stops early is incomplete, while a wrong character is invalid at its own
    // index: `nul` against `nulx`. Positions count characters of the document, not bytes of the
    // selection: in `é [1,]` the closer is at 5, though it is byte 6.
    const Case cases[] = {
        {"#[  \n|]#", "not found"},          {"#[[1,]|]#", "invalid at 3"},
        {"#[[1}|]#", "invalid at 2"},        {"#[[1 2]|]#", "invalid at 3"},
        {"#[[1|]#", "incomplete"},           {"#[nul|]#", "incomplete"},
        {"#[nulx|]#", "invalid at 3"},       {"#[-|]#", "incomplete"},
        {"#[-a|]#", "invalid at 1"},         {"#[1.|]#", "incomplete"},
        {"#[01|]#", "invalid at 1"},         {"#[[1] x|]#", "invalid at 4"},
        {"#[{a:1}|]#", "invalid at 1"},      {"#[['a']|]#", "invalid at 1"},
        {"#[[NaN]|]#", "invalid at 1"},      {"#[[+1]|]#", "invalid at 1"},
        {"#[[\"\\x\"]|]#", "invalid at 3"},  {"#[[\"\\u12g4\"]|]#", "invalid at 6"},
        {"#[[\"a\tb\"]|]#", "invalid at 3"}, {"#[é[1,]|]#", "invalid at 0"},
        {"é #[[1,]|]#", "invalid at 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.input, JsonLayout::Compact), c.expected);
    }
}

TEST(JsonReformat, DepthLimit)
{
    // 512 nested arrays are the deepest accepted input and 513 the first refused, which pins both
    // sides of `k_json_max_depth`.
    const std::string deep = std::string(512, '[') + std::string(512, ']');
    EXPECT_EQ(run("#[" + deep + "|]#", JsonLayout::Compact), "(unchanged)");
    const std::string too_deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_EQ(run("#[" + too_deep + "|]#", JsonLayout::Compact), "too deep");
}

TEST(JsonReformat, DocumentTextReadsOnlyTheRangeLines)
{
    const JsonReformatRequest request{JsonLayout::Compact, "  ", "\n", JsonWholeDocument::No};
    const DocText text{Rope("a\nx = [1, 2]\n[1,]\n")};
    // Index 6 is the opening bracket on the second line, so a caret just before a container also
    // selects it.
    auto result = json_reformat_range(text, CharIndex(6), CharIndex(6), request);
    ASSERT_TRUE(result.ok() && result->has_value());
    // Refers into `result`, so it must not be used once `result` is reassigned below.
    const HistoryEntry& entry = **result;
    EXPECT_EQ(entry.edits, (std::vector<Edit>{{"[1, 2]", "[1,2]", CharIndex(6)}}));
    EXPECT_EQ(entry.after_primary, (SelRange{CharIndex(6), CharIndex(11)}));
    result = json_reformat_range(text, CharIndex(13), CharIndex(13), request);
    ASSERT_FALSE(result.ok());
    // The third line starts at 13 and its closer is three characters on, so the error is reported
    // at 16, relative to the document rather than the line.
    EXPECT_EQ(json_reformat_error_of(result.failure()),
              (JsonReformatError{JsonErrorKind::Invalid, CharIndex(16)}));
}

TEST(JsonReformat, FailureMessages)
{
    const std::string text = "a\nbc [1,]";
    const Failure invalid =
        json_reformat_failure({JsonErrorKind::Invalid, CharIndex(8)}, JsonLayout::Compact, text);
    // Index 8 is the closer; the second line starts at index 2, giving column 8 - 2 + 1 = 7.
    EXPECT_EQ(invalid, Failure::message("editor-json-invalid",
                                        {{"action", "compact"}, {"line", 2}, {"column", 7}}));
    EXPECT_EQ(
        json_reformat_failure({JsonErrorKind::TooDeep, CharIndex(0)}, JsonLayout::Pretty, text),
        Failure::message("editor-json-too-deep", {{"action", "pretty"}, {"depth", 512}}));
}

TEST(JsonReformat, IndentUnit)
{
    // The width is ignored for tabs; for spaces, 0 is raised to 1 and 12 lowered to 8.
    EXPECT_EQ(json_indent_unit(false, 4), "\t");
    EXPECT_EQ(json_indent_unit(true, 0), " ");
    EXPECT_EQ(json_indent_unit(true, 12), "        ");
}

} // namespace
} // namespace quorv::core
