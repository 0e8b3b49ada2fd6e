/*
 * Checks the picker's table of encodings and the labels made from it. The row test ties the table
 * to the message bundles of two locales: it loads each bundle as a map and requires that every
 * message id is present and that the fixed short names agree with the localised labels. The label
 * test runs encodings and raw label strings through the shortening rule, and the last test reads
 * back the arguments of the failure for a character the target lacks.
 */
#include "quorv-editor/save/encoding_choice.h"

#include "quorv-core/testing/temp_dir.h"

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::Charset;
using search::TextEncoding;
using search::TextEncodingKind;

/// The simple `id = text` lines of one editor bundle.
std::map<std::string, std::string, std::less<>> bundle_lines(std::string_view locale)
{
    // Two parent steps drop the last two components of the test data path, so the file name x is a
    // placeholder that need not exist; the resources folder is looked up in what remains.
    std::filesystem::path resources =
        quorv::testing::testdata_path("quorv-i18n", "x").parent_path().parent_path() / "resources" /
        locale / "editor.ftl";
    std::ifstream in(resources);
    EXPECT_TRUE(in) << resources;
    std::map<std::string, std::string, std::less<>> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the first " = ", so a later one stays in the text, and 3 is the length
        // of that separator. Lines without the id prefix or the separator are skipped, and a
        // repeated id keeps its last text.
        std::size_t equals = line.find(" = ");
        if (line.starts_with("editor-encoding-") && equals != std::string::npos)
            lines[line.substr(0, equals)] = line.substr(equals + 3);
    }
    return lines;
}

TEST(EncodingChoice, RowsInPickerOrder)
{
    std::span<const EncodingChoice> rows = encoding_choices();
    // This has to be an assertion that stops the test, because the lines below index up to row 22.
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(encoding_choice_label(rows[0]), (EncodingLabel{"UTF-8", {}, false}));
    EXPECT_EQ(encoding_choice_label(rows[2]), (EncodingLabel{"UTF-16 LE", {}, false}));
    EXPECT_EQ(rows[4].encoding, TextEncoding::unicode_escapes(false, false));
    EXPECT_EQ(encoding_choice_label(rows[4]).message_id, "editor-encoding-unicode-escapes");
    EXPECT_EQ(rows[5].encoding, TextEncoding::legacy_of(Charset::Gb18030));
    EXPECT_EQ(rows[12].encoding, TextEncoding::legacy_of(Charset::Macintosh));
    EXPECT_EQ(rows[22].encoding, TextEncoding::legacy_of(Charset::Windows874));
    EXPECT_EQ(encoding_choice_label(rows[22]).message_id, "editor-encoding-windows-874");

    // Every message row exists in both bundles, and the fixed short names are exactly what
    // the short-label rule takes out of each localised label.
    for (std::string_view locale : {"en-US", "zh-CN"}) {
        SCOPED_TRACE(locale);
        auto lines = bundle_lines(locale);
        for (const EncodingChoice& row : rows) {
            // A row without a message id has a fixed label, so there is nothing to look up in a
            // bundle.
            if (row.message_id.empty())
                continue;
            auto found = lines.find(row.message_id);
            // Stops the test on a missing id, since the iterator is dereferenced right after.
            ASSERT_NE(found, lines.end()) << row.message_id;
            if (!row.short_name.empty()) {
                EXPECT_EQ(short_label_of_choice_label(found->second), row.short_name);
            }
        }
    }
}

TEST(EncodingChoice, ShortLabels)
{
    // A missing message yields its own id, so the comparison below fails with the id in view
    // instead of dereferencing the end iterator.
    auto english = [](std::string_view id) {
        auto lines = bundle_lines("en-US");
        auto found = lines.find(id);
        return found == lines.end() ? std::string(id) : found->second;
    };
    struct Case {
        TextEncoding encoding;
        std::string_view text;
    };
    const Case cases[] = {
        {TextEncoding::utf8(), "UTF-8"},
        {TextEncoding::of(TextEncodingKind::Utf8Bom), "UTF-8 BOM"},
        {TextEncoding::of(TextEncodingKind::Utf16Le), "UTF-16 LE"},
        {TextEncoding::of(TextEncodingKind::Utf16Be), "UTF-16 BE"},
        {TextEncoding::legacy_of(Charset::Windows1252), "Windows 1252"},
        {TextEncoding::legacy_of(Charset::Gb18030), "GB18030"},
        // Outside the picker: the standard's name.
        {TextEncoding::legacy_of(Charset::Iso8859p2), "ISO-8859-2"},
        {TextEncoding::of(TextEncodingKind::Lossy), "Non-UTF-8"},
        {TextEncoding::of(TextEncodingKind::Binary), "Binary"},
        {TextEncoding::unicode_escapes(true, true), "Unicode Escapes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encoding_label_text(encoding_short_label(c.encoding), english), c.text);
    }

    struct Rule {
        std::string_view label;
        std::string_view short_label;
    };
    // Together the cases pin the rule: a label ending in a closing parenthesis is cut from its
    // first opening one to that last character. So "A (b) (c)" gives "b) (c", "Empty ()" gives an
    // empty string, and a label that ends in anything else comes back whole.
    const Rule rules[] = {
        {"Simplified Chinese (GB18030)", "GB18030"},
        {"No parentheses", "No parentheses"},
        {"Ends open (", "Ends open ("},
        {"Not closed (at the end) here", "Not closed (at the end) here"},
        {"A (b) (c)", "b) (c"},
        {"Empty ()", ""},
    };
    for (const Rule& rule : rules)
        EXPECT_EQ(short_label_of_choice_label(rule.label), rule.short_label) << rule.label;
}

TEST(EncodingChoice, UnencodableCharNamesCharAndEncoding)
{
    // The char argument is expected as UTF-8 text, not as a code point number: U+2603 becomes the
    // three bytes E2 98 83.
    Failure snowman =
        unencodable_char_error(U'\u2603', TextEncoding::legacy_of(Charset::Windows1252));
    EXPECT_EQ(snowman.id(), "editor-encoding-unencodable");
    ASSERT_NE(snowman.find_arg("char"), nullptr);
    EXPECT_EQ(*snowman.find_arg("char")->find_string(), "\xE2\x98\x83");
    EXPECT_EQ(*snowman.find_arg("encoding")->find_string(), "Windows 1252");

    // A character above U+FFFF must arrive as one four-byte sequence, F0 9F 98 80, not as two
    // surrogates.
    Failure emoji = unencodable_char_error(U'\U0001F600', TextEncoding::legacy_of(Charset::Koi8U));
    EXPECT_EQ(*emoji.find_arg("char")->find_string(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(*emoji.find_arg("encoding")->find_string(), "KOI8-U");
}

} // namespace
} // namespace quorv::editor
