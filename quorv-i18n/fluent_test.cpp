/*
 * Runs small Fluent sources, written inline, through the parser and the bundle and compares the
 * result with literal strings. Tests of formatted output parse a source, move the resource into a
 * FluentBundle that holds ICU plural rules, then look up a message by id and format its pattern
 * with an argument list. The two helpers below cover that path, one up to the finished bundle and
 * one from the id to the text. Tests of broken input stop at the parser and check the reported
 * lines and the messages that survive. The tests share no state, so they can run in any order.
 */
#include "quorv-i18n/fluent.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::i18n {
namespace {

// Parses `source` into an English bundle; the source must be free of errors.
FluentBundle english_bundle(std::string_view source)
{
    FluentResource resource = parse_fluent_resource(source);
    // The errors are read before the resource is moved into the bundle below. Each one fails the
    // test with its line, so a typo in an inline source shows up as such and not as an odd
    // formatting result.
    for (const FluentParseError& error : resource.errors)
        ADD_FAILURE() << "line " << error.line << ": " << error.text;
    FluentBundle bundle(make_icu_plural_rules("en-US"));
    EXPECT_TRUE(bundle.add_resource(std::move(resource)).empty());
    return bundle;
}

// Looks up and formats in one step. An unknown id gives a marker such as "<missing plain>" instead
// of a null dereference, so the comparison in the test fails with a readable text. Pass `errors`
// to see what went wrong during formatting; without it only the fallback text shows.
std::string format(const FluentBundle& bundle, std::string_view id, const FluentArgList& args = {},
                   std::vector<std::string>* errors = nullptr)
{
    const FluentMessage* message = bundle.find_message(id);
    if (message == nullptr)
        return "<missing " + std::string(id) + ">";
    return bundle.format_pattern(message->value, args, errors);
}

TEST(Fluent, PatternsKeepTextAndDropCommonIndentation)
{
    FluentBundle bundle = english_bundle("## Group\n"
                                         "# A note\n"
                                         "plain = Just text  \n"
                                         "spaced   =   Leading blanks go\n"
                                         "block =\n"
                                         "    First line\n"
                                         "      indented more\n"
                                         "\n"
                                         "    after a blank line\n"
                                         "inline = Starts here\n"
                                         "  and continues\n"
                                         "literal = Use { \"{file}\" } and {\"\\u00e9\"}\n"
                                         "crlf = one\r\n  two\r\n"
                                         "last = no newline at end");
    struct Case {
        std::string_view id;
        std::string_view text;
    };
    // In "block" the smallest indentation, four blanks, is removed from every line, so the line
    // indented by six keeps two. The empty line stays in the text but does not count towards that
    // minimum. In "inline" the text after the equals sign has no indentation, and the continuation
    // still loses its own two blanks.
    const Case cases[] = {
        {"plain", "Just text"},
        {"spaced", "Leading blanks go"},
        {"block", "First line\n  indented more\n\nafter a blank line"},
        {"inline", "Starts here\nand continues"},
        {"literal", "Use {file} and \xC3\xA9"},
        {"crlf", "one\ntwo"},
        {"last", "no newline at end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(format(bundle, c.id), c.text);
    }
    // Both comment lines in the source must leave no message behind, so the count is exactly the
    // seven ids listed above.
    EXPECT_EQ(bundle.message_count(), std::size(cases));
}

TEST(Fluent, SelectsByExactValuePluralCategoryAndDefault)
{
    FluentBundle bundle = english_bundle("items = { $count ->\n"
                                         "    [0] No items\n"
                                         "    [one] One item\n"
                                         "   *[other] { $count } items\n"
                                         "}\n"
                                         "where = { $platform ->\n"
                                         "    [windows] Explorer\n"
                                         "    [macos] Finder\n"
                                         "   *[other] Folder\n"
                                         "}\n");
    struct Case {
        std::string_view id;
        FailureValue value;
        std::string_view expected;
    };
    // English puts 0 in the category "other", so only the exact key [0] can give "No items". The
    // integer 1 and the double 1.0 must both reach [one], while 2.5 falls to the default and
    // prints with its fraction. Large numbers print without group separators.
    const Case cases[] = {
        {"items", 0, "No items"},
        {"items", 1, "One item"},
        {"items", 1.0, "One item"},
        {"items", 3, "3 items"},
        {"items", 2.5, "2.5 items"},
        {"items", 1234567, "1234567 items"},
        // A text never matches a plural category or a number key.
        {"items", "1", "1 items"},
        {"where", "windows", "Explorer"},
        {"where", "linux", "Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FluentArgList args;
        // Each of the two messages selects on its own argument, so the name to set follows from
        // the message id.
        args.set(c.id == "items" ? "count" : "platform", c.value);
        EXPECT_EQ(format(bundle, c.id, args), c.expected);
    }
    // With no arguments the selector has no value and the default variant is taken. Its own {
    // $count } cannot be resolved either and prints as its source form, and the caller's list must
    // hold at least one error.
    std::vector<std::string> errors;
    EXPECT_EQ(format(bundle, "items", {}, &errors), "{$count} items");
    EXPECT_FALSE(errors.empty());
}

TEST(Fluent, ChineseHasOnlyTheOtherCategory)
{
    FluentResource resource = parse_fluent_resource("n = { $count ->\n"
                                                    "    [one] one\n"
                                                    "   *[other] other\n"
                                                    "}\n");
    FluentBundle bundle(make_icu_plural_rules("zh-CN"));
    ASSERT_TRUE(bundle.add_resource(std::move(resource)).empty());
    FluentArgList args;
    // 1 would select [one] under English rules. The zh-CN rules have no such category, so the key
    // is accepted by the parser but not chosen, and the default wins.
    args.set("count", 1);
    EXPECT_EQ(format(bundle, "n", args), "other");
}

TEST(Fluent, MessageReferencesResolveWithFallbacks)
{
    FluentBundle bundle = english_bundle("trash = Trash\n"
                                         "confirm = Move { $name } to the { trash }?\n"
                                         "broken = See { nowhere }\n"
                                         "self = Loop { self }\n");
    FluentArgList args;
    args.set("name", "a.txt");
    EXPECT_EQ(format(bundle, "confirm", args), "Move a.txt to the Trash?");

    std::vector<std::string> errors;
    // An unknown reference prints its own name in braces and adds exactly one error, while the
    // text around it is kept.
    EXPECT_EQ(format(bundle, "broken", {}, &errors), "See {nowhere}");
    EXPECT_EQ(errors.size(), 1u);
    // A message that refers to itself must end with a fixed marker instead of recursing without
    // end.
    EXPECT_EQ(format(bundle, "self"), "Loop {???}");
}

TEST(Fluent, ArgumentsStaySortedAndLaterValuesWin)
{
    FluentArgList args;
    args.set("zeta", 1);
    args.set("alpha", "a");
    args.set("zeta", 2);
    args.set("Zed", 3.5);
    // Setting "zeta" twice leaves one entry, hence three and not four. The order is by character
    // code, so the upper-case "Zed" comes before "alpha".
    ASSERT_EQ(args.entries().size(), 3u);
    EXPECT_EQ(args.entries()[0].name, "Zed");
    EXPECT_EQ(args.entries()[1].name, "alpha");
    EXPECT_EQ(args.entries()[2].name, "zeta");
    EXPECT_EQ(*args.find("zeta")->find_int(), 2);
    EXPECT_EQ(args.find("beta"), nullptr);
}

TEST(Fluent, ReportsErrorsAndSkipsBrokenEntries)
{
    struct Case {
        std::string_view name;
        std::string_view source;
        std::size_t error_line;
    };
    const Case cases[] = {
        {"term", "ok = Fine\n-brand = Quorv\n", 2},
        {"attribute", "ok = Fine\nbad = Value\n    .title = T\n", 3},
        {"no value", "ok = Fine\nbad =\n", 2},
        {"closing brace", "ok = Fine\nbad = a } b\n", 2},
        {"unclosed placeable", "ok = Fine\nbad = { $x\n", 3},
        {"no default variant", "ok = Fine\nbad = { $x ->\n  [a] A\n}\n", 4},
        {"two defaults", "ok = Fine\nbad = { $x ->\n *[a] A\n *[b] B\n}\n", 4},
        {"function", "ok = Fine\nbad = { NUMBER($x) }\n", 2},
        {"bad escape", "ok = Fine\nbad = { \"\\q\" }\n", 2},
        {"comment without space", "ok = Fine\n#bad\n", 2},
        {"junk", "ok = Fine\n!!\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FluentResource resource = parse_fluent_resource(c.source);
        // One broken entry must give one error, without follow-up errors from its remaining lines.
        // The assertion also guards the index below.
        ASSERT_EQ(resource.errors.size(), 1u);
        EXPECT_EQ(resource.errors[0].line, c.error_line);
        ASSERT_EQ(resource.messages.size(), 1u);
        // The broken entry is dropped as a whole. In the "attribute" case even the valid value of
        // "bad" goes.
        EXPECT_EQ(resource.messages[0].id, "ok");
    }

    // After a broken entry, reading resumes at the next one.
    FluentResource resumed = parse_fluent_resource("a = { $x\nb = Fine\n");
    EXPECT_EQ(resumed.errors.size(), 1u);
    ASSERT_EQ(resumed.messages.size(), 1u);
    EXPECT_EQ(resumed.messages[0].id, "b");
}

TEST(Fluent, DeepNestingIsAnErrorNotACrash)
{
    // Far past any stack: both direct nesting and nesting through select variants.
    std::string braces = "deep = " + std::string(20000, '{') + "$x" + std::string(20000, '}');
    // Every round opens a placeable whose default variant contains the next one, and none is
    // closed. The error must still speak of nesting, so the depth has to be refused before the
    // missing braces are noticed.
    std::string selects = "deep = ";
    for (int i = 0; i < 20000; ++i)
        selects += "{ $x ->\n *[a] ";
    for (const std::string& nested : {braces, selects}) {
        FluentResource resource = parse_fluent_resource(nested + "\nok = Fine\n");
        ASSERT_EQ(resource.errors.size(), 1u);
        EXPECT_NE(resource.errors[0].text.find("nested"), std::string::npos);
        ASSERT_EQ(resource.messages.size(), 1u);
        EXPECT_EQ(resource.messages[0].id, "ok");
    }

    // Nesting within the cap still reads.
    FluentBundle bundle =
        english_bundle("fine = " + std::string(32, '{') + "\"x\"" + std::string(32, '}') + "\n");
    // Placeables inside placeables add no text of their own, so 32 levels around a literal give
    // just the literal.
    EXPECT_EQ(format(bundle, "fine"), "x");
}

TEST(Fluent, ErrorLinesAreCountedAcrossManyErrors)
{
    std::string source;
    // Every third entry is valid and takes two lines because of the blank line after it; the
    // others are broken and take one. Of the indices 0 to 1999, 667 are divisible by three, which
    // leaves 1333 errors.
    for (int i = 0; i < 2000; ++i)
        source += i % 3 == 0 ? "ok" + std::to_string(i) + " = Fine\n\n" : "bad = }\n";
    FluentResource resource = parse_fluent_resource(source);
    ASSERT_EQ(resource.errors.size(), 1333u);
    std::size_t line = 1;
    std::size_t error = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i % 3 == 0) {
            line += 2;
            continue;
        }
        ASSERT_EQ(resource.errors[error++].line, line) << i;
        ++line;
    }
}

TEST(Fluent, DuplicateIdsAreReported)
{
    FluentBundle bundle(make_icu_plural_rules("en-US"));
    EXPECT_TRUE(bundle.add_resource(parse_fluent_resource("a = First\n")).empty());
    EXPECT_EQ(bundle.add_resource(parse_fluent_resource("a = Second\n")).size(), 1u);
    // The rejected second definition must not replace the text already in the bundle.
    EXPECT_EQ(format(bundle, "a"), "First");
}

TEST(Fluent, NumbersUseTheDefaultForm)
{
    struct Case {
        double value;
        std::string_view text;
    };
    // 1e21 must come out in full digits without an exponent, and 0.1 as its short form, not the
    // longer expansion of the stored binary value.
    const Case cases[] = {
        {3, "3"},
        {2.5, "2.5"},
        {1234567, "1234567"},
        {-0.25, "-0.25"},
        {1e21, "1000000000000000000000"},
        {0.1, "0.1"},
        {0, "0"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_fluent_number(c.value, out);
        EXPECT_EQ(out, c.text);
    }
}

} // namespace
} // namespace quorv::i18n
