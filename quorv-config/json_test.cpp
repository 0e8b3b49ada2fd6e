/*
 * Feeds literal texts to the lenient and strict JSON readers and literal values to both printers,
 * then compares the outcome with exact values or bytes. The first tests settle which texts each
 * reader accepts, the next ones what strings, numbers and objects become, and the last ones the
 * escapes, the indented layout and a parse, print and parse again round trip. No state passes
 * between tests, so their order does not matter.
 */
#include "quorv-config/json.h"

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace quorv::config {

// Readable assertion output.
void PrintTo(const JsonValue& value, std::ostream* out)
{
    // GoogleTest finds this function by argument-dependent lookup, so it has to stay in
    // JsonValue's own namespace and outside the unnamed one below.
    std::string text;
    json_write_value(value, text);
    *out << text;
}

namespace {

std::string compact(const JsonValue& value)
{
    // The printers append to their output, so each call starts from an empty string.
    std::string out;
    json_write_value(value, out);
    return out;
}

std::string pretty(const JsonValue& value)
{
    std::string out;
    json_write_pretty(value, out, 0);
    return out;
}

// The depth counts brackets only, and a non-empty inner value sits one level deeper. With 255
// brackets the "1" is at depth 256, the last one json_max_depth allows; with 256 brackets it is at
// 257 and must be rejected.
std::string nested_arrays(int depth, std::string_view inner = "")
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

struct ReaderCase {
    std::string_view name;
    // Owns its text because nested_arrays returns a temporary; the name can be a view since each
    // row gives it a literal.
    std::string input;
    bool lenient_accepts;
    bool strict_accepts;
};

TEST(Json, ReadersAcceptAndReject)
{
    const ReaderCase cases[] = {
        {"byte order mark", "\xEF\xBB\xBF{}", true, false},
        {"trailing comma in array", "[1,2,]", true, false},
        {"trailing comma in object", R"({"a":1 , })", true, false},
        {"only a comma in array", "[,]", false, false},
        {"only a comma in object", "{,}", false, false},
        {"line comment", "// hi\n{}", true, false},
        {"block comment", "/* hi */ 1", true, false},
        {"unterminated block comment", "/* 1", false, false},
        {"slash star slash does not close", "/*/ 1", false, false},
        {"empty text", "", false, false},
        {"blank text", " \n\t", false, false},
        {"trailing content", "true x", false, false},
        {"letter right after literal", "truex", false, false},
        {"form feed is not blank", "\f1", false, false},
        {"unquoted key", "{a:1}", false, false},
        {"missing colon", R"({"a" 1})", false, false},
        {"plus sign", "+1", false, false},
        {"leading point", ".5", false, false},
        {"lone minus", "-", false, false},
        {"exponent without digits", "1e", false, false},
        {"minus and point only", "-.", false, false},
        {"point after minus", "-.5", true, true},
        {"point without digits", "1.", true, true},
        {"leading zero", "012", true, true},
        {"overflow", "1e400", false, false},
        {"underflow", "1e-400", true, true},
        {"invalid utf-8 in string", "\"\xC3\x28\"", false, false},
        {"unknown escape", R"("\x")", false, false},
        {"short unicode escape", R"("\u12")", false, false},
        {"lone high surrogate", R"("\ud83d")", false, false},
        {"lone low surrogate", R"("\ude00")", false, false},
        {"high surrogate then letter escape", R"("\ud83d\u0041")", false, false},
        {"unterminated string", R"("abc)", false, false},
        {"256 nested arrays", nested_arrays(256), true, true},
        {"257 nested arrays", nested_arrays(257), false, false},
        {"number inside 255 arrays", nested_arrays(255, "1"), true, true},
        {"number inside 256 arrays", nested_arrays(256, "1"), false, false},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_parse_bytes(c.input).has_value(), c.lenient_accepts);
        EXPECT_EQ(json_parse_strict(c.input).has_value(), c.strict_accepts);
    }
}

TEST(Json, CommentsSeenFlag)
{
    EXPECT_FALSE(json_parse_bytes("{\"a\": [1, 2]}")->comments_seen);
    EXPECT_TRUE(json_parse_bytes("// note\n{}")->comments_seen);

    std::optional<JsonParsed> one = json_parse_bytes("/**/1");
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(one->comments_seen);
    // The integer 1 is stored as the double 1.0, so it equals the number read from the text.
    EXPECT_EQ(one->value, JsonValue(1));

    // Slashes inside strings are not comments.
    std::optional<JsonParsed> url = json_parse_bytes(R"({"u": "http://x/*y*/"})");
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(url->comments_seen);
    EXPECT_EQ(*json_object_get(url->value, "u")->find_string(), "http://x/*y*/");
}

TEST(Json, RepeatedMemberKeepsLastValueAndPrintsSorted)
{
    // The second "b" replaces the first, leaving two members: a is 2 and b is 3.
    std::optional<JsonValue> value = json_parse_strict(R"({"b": 1, "a": 2, "b": 3})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->find_object()->size(), 2u);
    EXPECT_EQ(compact(*value), R"({"a":2,"b":3})");
}

TEST(Json, ObjectOrderIsByteOrder)
{
    // The empty name sorts first, "B" (0x42) precedes "b" (0x62), and "b" precedes its extension
    // "ba". Byte 0xC3 must compare as unsigned 195 to come last; as a signed char it would be
    // negative and sort before the letters. The later "b" entry, 5, replaces 2.
    JsonValue value = json_object_from_entries(
        {{"\xC3\xA9", 1}, {"b", 2}, {"B", 3}, {"ba", 4}, {"b", 5}, {"", 6}});
    EXPECT_EQ(compact(value), "{\"\":6,\"B\":3,\"b\":5,\"ba\":4,\"\xC3\xA9\":1}");
    EXPECT_EQ(*json_object_get(value, "b")->find_number(), 5);
    EXPECT_EQ(json_object_get(value, "c"), nullptr);
    EXPECT_EQ(json_object_get(JsonValue(1), "b"), nullptr);
}

TEST(Json, StringsDecodeEscapesAndKeepRawBytes)
{
    struct Case {
        std::string_view input;
        std::string expected;
    };
    // The surrogate pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in
    // UTF-8. The expected text with a NUL needs its explicit length 3, or it would end after "a".
    // Raw tabs and newlines inside a string are accepted even by the strict reader.
    const Case cases[] = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},    {R"("\u00E9\u4e2d")", "\xC3\xA9\xE4\xB8\xAD"},
        {R"("a\u0000b")", std::string("a\0b", 3)},    {"\"tab\there\nline\"", "tab\there\nline"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<JsonValue> value = json_parse_strict(c.input);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value->find_string(), c.expected);
    }
}

TEST(Json, NumbersReadAndPrint)
{
    // Too small for a double, this reads as zero, whereas the too large "1e400" is rejected.
    std::optional<JsonValue> tiny = json_parse_strict("1e-400");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny->find_number(), 0.0);

    std::optional<JsonValue> negative_zero = json_parse_strict("-0");
    ASSERT_TRUE(negative_zero.has_value());
    EXPECT_TRUE(std::signbit(*negative_zero->find_number()));
    // Printing drops the sign, but equality survives a round trip because 0.0 == -0.0.
    EXPECT_EQ(compact(*negative_zero), "0");

    // Leading zeros do not switch to octal.
    EXPECT_EQ(*json_parse_strict("007")->find_number(), 7);
    EXPECT_EQ(*json_parse_strict("-.5")->find_number(), -0.5);
    EXPECT_EQ(*json_parse_strict("2.5E+2")->find_number(), 250);

    struct Case {
        double value;
        std::string printed;
    };
    // Integer printing stops below 10^15, so 1e15 is the first whole value to take the positional
    // form, and the digits must look the same across that boundary. No row may print an exponent,
    // however long the result.
    const Case cases[] = {
        {1.5, "1.5"},
        {123, "123"},
        {-42, "-42"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {-2.5e-3, "-0.0025"},
        {123456.789, "123456.789"},
        {1e300, "1" + std::string(300, '0')},
        {NAN, "null"},
        {INFINITY, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(compact(JsonValue(c.value)), c.printed);
        // Non-finite values print as null, which reads back without a number, so find_number would
        // return a null pointer here.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(*json_parse_strict(c.printed)->find_number(), c.value);
        }
    }
}

TEST(Json, WriteStringEscapes)
{
    std::string out;
    // Control bytes without a short escape become a four-digit one, as 0x1b does; the slash, 0x7f
    // and non-ASCII bytes pass through unchanged.
    json_write_string("q\" b\\ / \b\f\n\r\t \x1b \x7f \xC3\xA9", out);
    EXPECT_EQ(out, "\"q\\\" b\\\\ / \\b\\f\\n\\r\\t \\u001b \x7f \xC3\xA9\"");
}

TEST(Json, PrettyPrinterLayout)
{
    JsonValue value = json_object_from_entries({
        {"b", JsonValue::Object{}},
        {"a", JsonValue::Array{1, JsonValue::Object{}}},
    });
    EXPECT_EQ(pretty(value), "{\n"
                             "  \"a\": [\n"
                             "    1,\n"
                             "    {}\n"
                             "  ],\n"
                             "  \"b\": {}\n"
                             "}");
    EXPECT_EQ(pretty(JsonValue::Array{}), "[]");
    std::string nested;
    // At depth 2 the opening bracket gets no indent, the element gets (2 + 1) * 2 = 6 spaces and
    // the closing bracket 2 * 2 = 4.
    json_write_pretty(JsonValue::Array{true}, nested, 2);
    EXPECT_EQ(nested, "[\n      true\n    ]");
}

TEST(Json, RoundTripsThroughBothPrinters)
{
    const std::string_view text = R"({
        "name": "qu\u00f6rv \"editor\"",
        "list": [null, true, false, 0, -1, 3.25, 1e21, [], {}, [[{"deep": "x"}]]],
        "ctl": "\u0001\u001f\n",
        "nested": {"z": {"y": {}}, "a": ["\ud83d\ude00"]}
    })";
    std::optional<JsonValue> value = json_parse_strict(text);
    ASSERT_TRUE(value.has_value());
    // Whole optionals are compared, so a failed second read shows up as a mismatch instead of an
    // empty optional being dereferenced.
    EXPECT_EQ(json_parse_strict(compact(*value)), value);
    EXPECT_EQ(json_parse_strict(pretty(*value)), value);
    EXPECT_EQ(json_parse_bytes(pretty(*value))->value, *value);
}

} // namespace
} // namespace quorv::config
