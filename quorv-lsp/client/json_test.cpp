/*
 * Checks the JSON scanner through tables of inputs and expected results, where an empty optional
 * means refusal. The tests cover stepping over values, member lookup, the array walk, string
 * decoding and escaping. Each loop traces its input, so a failure names the row it came from.
 */
#include "quorv-lsp/client/json.h"

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

// Returns the text of the first value and ignores what is left behind it, which is why truex can
// expect true.
std::optional<std::string> parse(std::string_view text)
{
    JsonCursor cursor{text};
    std::optional<LspJson> value = json_parse_value(cursor);
    if (!value)
        return std::nullopt;
    return std::string(value->text);
}

std::string nested_arrays(int depth, std::string_view inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(LspJson, ValuesAreSteppedOverOrRefused)
{
    struct Case {
        std::string text;
        std::optional<std::string> value;
    };
    // The nested rows sit on both sides of the depth limit: 128 empty arrays pass, while one
    // number inside the innermost is a level too deep.
    const std::vector<Case> cases = {
        {"0", "0"},
        {"-0", "-0"},
        {"1.5e-3", "1.5e-3"},
        {"2E+8", "2E+8"},
        {"-", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1e", std::nullopt},
        {"+1", std::nullopt},
        {"[01]", std::nullopt},
        {"truex", "true"},
        {"[truex]", std::nullopt},
        {"  {\"a\" : [1, 2]}  ", "{\"a\" : [1, 2]}"},
        {"[1,]", std::nullopt},
        {"\"a\tb\"", std::nullopt},
        {"\"a\\tb\"", "\"a\\tb\""},
        {"\"\\x\"", std::nullopt},
        {"\"\\u12\"", std::nullopt},
        {"\"open", std::nullopt},
        {nested_arrays(128, ""), nested_arrays(128, "")},
        {nested_arrays(128, "1"), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, because the nested rows are over 250 long.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(parse(c.text), c.value);
    }
}

TEST(LspJson, MemberLookupTakesTheFirstDecodedKey)
{
    struct Case {
        std::string object;
        std::string key;
        std::optional<std::string> value;
    };
    // The row with a leading space is refused because a value's text must begin with its brace. In
    // the row with a nested "a", the outer member must win although the inner one comes first.
    const std::vector<Case> cases = {
        {"{}", "a", std::nullopt},
        {R"({"a":1,"a":2})", "a", "1"},
        {R"( {"a":1})", "a", std::nullopt},
        {R"({"a":null})", "a", "null"},
        {R"({"\u0061":true})", "a", "true"},
        {R"({"b":[1,{"a":2}],"a" : "x"})", "a", "\"x\""},
        {R"({"b":1 "a":2})", "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        std::optional<LspJson> value = json_object_get(LspJson{c.object}, c.key);
        EXPECT_EQ(value ? std::optional<std::string>(value->text) : std::nullopt, c.value);
    }
}

TEST(LspJson, ArrayWalkStopsAtTheFirstUnreadableElement)
{
    struct Case {
        std::string array;
        std::vector<std::string> elements;
    };
    // A broken array still yields the elements before the break, so [1,] and [1 2] both give one.
    const std::vector<Case> cases = {
        {"[]", {}},
        {"[1,]", {"1"}},
        {"[1 2]", {"1"}},
        {R"([ "a" , {"b":1} ,[2]])", {"\"a\"", "{\"b\":1}", "[2]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        std::optional<JsonCursor> cursor = json_array_cursor(LspJson{c.array});
        ASSERT_TRUE(cursor);
        std::vector<std::string> got;
        while (std::optional<LspJson> element = json_array_next(*cursor))
            got.emplace_back(element->text);
        EXPECT_EQ(got, c.elements);
    }
    EXPECT_FALSE(json_array_cursor(LspJson{"{}"}));
}

TEST(LspJson, StringsDecodeEscapesAndSurrogates)
{
    struct Case {
        std::string token;
        std::optional<std::string> text;
    };
    // Half a surrogate pair decodes to the replacement character instead of failing, and the x
    // after it survives. Malformed escapes do fail.
    const std::vector<Case> cases = {
        {R"("plain")", "plain"},
        {R"("a\tb\/\"\\")", "a\tb/\"\\"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("\ud83d")", "\uFFFD"},
        {R"("\ude00")", "\uFFFD"},
        {R"("\ud83dx")", "\uFFFDx"},
        {R"("\u00e9\u0041")", "\u00e9A"},
        {R"("\x")", std::nullopt},
        {R"("\u12")", std::nullopt},
        {"x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::optional<JsonString> decoded = json_string_decode(c.token);
        EXPECT_EQ(decoded ? std::optional<std::string>(decoded->view()) : std::nullopt, c.text);
    }
    // Text without a backslash must come back as a view, not a copy.
    EXPECT_TRUE(json_string_decode(R"("plain")")->borrowed());
}

TEST(LspJson, EscapingTouchesOnlyWhatJsonNeeds)
{
    std::string out;
    // The slash, 0x7f and the two UTF-8 bytes of the accented letter must pass through unchanged.
    json_write_string(out, "a\"b\\c\t\x01\x1b\n\r\x7f\u00e9/");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\t\\u0001\\u001b\\n\\r\x7f\u00e9/\"");
}

} // namespace
} // namespace quorv::lsp
