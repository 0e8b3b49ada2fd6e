/*
 * Pins down how clipboard bytes become UTF-8 and which offered type a read picks. Two tests run
 * tables of input and expected outcome through clipboard_decode and clipboard_offered_type, naming
 * the failing row through SCOPED_TRACE; a third checks the Latin-1 conversions directly, in both
 * directions.
 */
#include "quorv-app/clipboard/mime.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// One answer from an owner and what a read should make of it. The bytes are a std::string because
// some rows hold zero bytes.
struct DecodeCase {
    const char* name;
    ClipboardKind kind;
    bool latin1;
    std::string bytes;
    ClipboardReadStatus status;
    // The expected content in UTF-8, or the unchanged bytes for an image; empty when the answer is
    // refused.
    std::string text;
};

TEST(ClipboardMime, AnswersBecomeUtf8OrAreRefused)
{
    using S = ClipboardReadStatus;
    using K = ClipboardKind;
    // Rows with zero bytes pass an explicit length, since a plain literal would end at the first
    // one. In the UTF-16BE row the units D83D and DE00 combine to 0x10000 + 0x3D * 0x400 + 0x200 =
    // U+1F600, which is F0 9F 98 80 in UTF-8.
    const std::vector<DecodeCase> cases{
        {"Latin-1 STRING", K::Text, true, "caf\xE9", S::Ok, "caf\xC3\xA9"},
        {"Latin-1 high bytes", K::Text, true, "\xFF\x80", S::Ok, "\xC3\xBF\xC2\x80"},
        {"UTF-8 text", K::Text, false, "caf\xC3\xA9", S::Ok, "caf\xC3\xA9"},
        {"invalid UTF-8", K::Text, false, "caf\xE9", S::Invalid, ""},
        {"cut sequence", K::Text, false, "a\xE2\x82", S::Invalid, ""},
        {"trailing zero dropped", K::Text, false, std::string("ab\0", 3), S::Ok, "ab"},
        {"empty text", K::Text, false, "", S::Ok, ""},
        {"HTML UTF-8", K::Html, false, "<b>\xC3\xA9</b>", S::Ok, "<b>\xC3\xA9</b>"},
        {"HTML UTF-8 mark", K::Html, false, "\xEF\xBB\xBF<i>", S::Ok, "<i>"},
        {"HTML UTF-16LE", K::Html, false, std::string("\xFF\xFE<\0\xE9\0", 6), S::Ok, "<\xC3\xA9"},
        {"HTML UTF-16BE pair", K::Html, false, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), S::Ok,
         "\xF0\x9F\x98\x80"},
        {"HTML lone surrogate", K::Html, false, std::string("\xFF\xFE\x00\xD8", 4), S::Invalid, ""},
        {"HTML odd length", K::Html, false, std::string("\xFF\xFE<", 3), S::Invalid, ""},
        {"PNG bytes as they are", K::Png, false, std::string("\x89PNG\0", 5), S::Ok,
         std::string("\x89PNG\0", 5)},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardReadResult result = clipboard_decode(c.kind, c.latin1, c.bytes);
        EXPECT_EQ(result.status, c.status);
        // The kind is checked for refused answers too: a failed read still says what was asked
        // for.
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.bytes, c.text);
    }
}

TEST(ClipboardMime, Latin1RoundTripsAndRefusesWhatItCannotHold)
{
    EXPECT_EQ(utf8_to_latin1("caf\xC3\xA9"), std::optional<std::string>("caf\xE9"));
    // U+00FF and U+00A0 both fit into one Latin-1 byte, so the round trip gives back the same
    // UTF-8.
    EXPECT_EQ(latin1_to_utf8(*utf8_to_latin1("\xC3\xBF \xC2\xA0")), "\xC3\xBF \xC2\xA0");
    EXPECT_EQ(utf8_to_latin1("\xE2\x82\xAC"), std::nullopt) << "the euro sign";
    EXPECT_EQ(utf8_to_latin1("caf\xE9"), std::nullopt) << "not UTF-8";
}

TEST(ClipboardMime, OfferedTypeFollowsThePreferenceOrder)
{
    using K = ClipboardKind;
    struct Case {
        const char* name;
        K kind;
        std::vector<std::string> offered;
        std::optional<std::string> chosen;
    };
    // The offers are listed in an order that differs from the preference where it matters, so
    // taking the first fitting one would fail. "STRING" alone gives nothing for text, and a JPEG
    // does not stand in for a PNG.
    const std::vector<Case> cases{
        {"UTF-8 before the X11 name",
         K::Text,
         {"text/plain", "UTF8_STRING", "text/plain;charset=utf-8"},
         "text/plain;charset=utf-8"},
        {"spelling kept", K::Text, {"TEXT/PLAIN; charset=UTF-8"}, "TEXT/PLAIN; charset=UTF-8"},
        {"X11 name before bare text", K::Text, {"text/plain", "UTF8_STRING"}, "UTF8_STRING"},
        {"bare text last", K::Text, {"STRING", "text/plain"}, "text/plain"},
        {"no text", K::Text, {"image/png", "STRING"}, std::nullopt},
        {"html", K::Html, {"text/plain", "text/html"}, "text/html"},
        {"file list", K::UriList, {"text/uri-list", "text/plain"}, "text/uri-list"},
        {"image", K::Png, {"image/jpeg"}, std::nullopt},
        {"nothing offered", K::Text, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipboard_offered_type(c.kind, c.offered), c.chosen);
    }
}

} // namespace
} // namespace quorv::app
