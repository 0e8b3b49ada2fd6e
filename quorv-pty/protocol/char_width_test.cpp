/*
 * Checks the cell-width rule at three levels: whole strings through the text walker, single steps
 * of the state machine, and the base width table over large ranges of code points. The table and
 * emoji checks read the Unicode data files of the system and are skipped where those are absent.
 * The comparison with glibc needs the C.UTF-8 locale and a list of accepted differences from the
 * test data, which must match exactly.
 */
#include "quorv-pty/protocol/char_width.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/utf8.h"

#include <clocale>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t c : text) {
        core::utf8_push(out, c);
    }
    return out;
}

// Returns one entry per code point, zeros included, so a case shows which character took the cells
// and not just the sum. The encoded string is a local because the walker only holds a view of it.
std::vector<int> widths(std::u32string_view text)
{
    std::vector<int> out;
    const std::string bytes = utf8(text);
    auto it = chars_with_widths(bytes);
    CharWidth cw{};
    while (it.next(cw)) {
        out.push_back(cw.width);
    }
    return out;
}

TEST(CharWidth, StepsJoinWidenAndStartCells)
{
    struct Case {
        const char* name;
        std::u32string text;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"combining acute joins", U"e\u0301", {1, 0}},
        {"heart with VS16 widens", U"\u2764\uFE0F", {2, 0}},
        {"A with VS16 stays narrow", U"A\uFE0F", {1, 0}},
        {"family ZWJ sequence is one wide cell",
         U"\U0001F468\u200D\U0001F469\u200D\U0001F467",
         {2, 0, 0, 0, 0}},
        {"skin tone joins a wide emoji", U"\U0001F44D\U0001F3FD", {2, 0}},
        {"ZWJ after CJK joins, next emoji starts a cell", U"\u4E2D\u200D\U0001F600", {2, 0, 2}},
        {"C1 joins", U"a\u0085", {1, 0}},
        {"U+17D8 is capped at two", U"\u17D8", {2}},
        {"leading zero-width", U"\u0301a", {0, 1}},
        {"regional indicators are one each", U"\U0001F1E9\U0001F1EA", {1, 1}},
        {"Hangul jamo medial joins", U"\u1100\u1161", {2, 0}},
        {"soft hyphen is zero", U"a\u00ADb", {1, 0, 1}},
        {"invalid UTF-8 is one replacement", U"\uFFFD", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widths(c.text), c.widths);
    }
    // The literal is split because a hex escape takes every hex digit that follows, and `a` is
    // one. The invalid byte reads as U+FFFD with width 1, and the letter adds 1.
    EXPECT_EQ(text_cell_width("\xff"
                              "a"),
              2U);
}

TEST(CharWidth, StateMachineKeepsEmojiAcrossJoiner)
{
    WidthState state;
    EXPECT_EQ(char_width_step(state, U'\U0001F469'), WidthStep::NewWide);
    EXPECT_EQ(char_width_step(state, U'\u200D'), WidthStep::Join);
    EXPECT_EQ(state.kind, WidthState::Kind::EmojiJoiner);
    // A combining mark has no width, so it joins without using up the pending joiner.
    EXPECT_EQ(char_width_step(state, U'\u0301'), WidthStep::Join);
    EXPECT_EQ(state.kind, WidthState::Kind::EmojiJoiner);
    // The heart is narrow on its own but is absorbed here, as the joiner still waits. That ends
    // the wait, so the `x` below starts a new cell.
    EXPECT_EQ(char_width_step(state, U'\u2764'), WidthStep::Join);
    EXPECT_EQ(state.kind, WidthState::Kind::Emoji);
    EXPECT_EQ(char_width_step(state, U'x'), WidthStep::NewNarrow);
}

// Reads hexadecimal numbers separated by blanks: "1F468 200D 1F469" gives three code points.
// Blanks at the end of the field are skipped by the stream.
std::vector<char32_t> parse_code_points(const std::string& field)
{
    std::vector<char32_t> out;
    std::istringstream in(field);
    std::string hex;
    while (in >> hex) {
        out.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    }
    return out;
}

// Every fully-qualified emoji of the Unicode test file takes exactly two cells, whatever it is
// built of (presentation selectors, ZWJ sequences, tags, keycaps, modifiers); flags are two
// single-cell regional indicators. The one listed exception: a base that defaults to text
// presentation followed straight by a skin-tone modifier keeps its narrow cell, and the
// modifier, an emoji of its own, takes two more.
TEST(CharWidth, EveryQualifiedEmojiIsTwoCells)
{
    std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
    if (!in) {
        GTEST_SKIP() << "no Unicode emoji test file";
    }
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const auto semi = line.find(';');
        if (line.empty() || line[0] == '#' || semi == std::string::npos ||
            line.find("; fully-qualified") == std::string::npos) {
            continue;
        }
        const auto points = parse_code_points(line.substr(0, semi));
        const std::string text = utf8(std::u32string(points.begin(), points.end()));
        // For U+261D followed by U+1F3FD the base takes 1 cell and the modifier 2, which makes 3.
        // With U+FE0F between them the second point is no modifier, and the sequence is expected
        // to take 2.
        const bool narrow_base_with_modifier = points.size() >= 2 &&
                                               char_base_width(points[0]) == 1 &&
                                               points[1] >= 0x1F3FB && points[1] <= 0x1F3FF;
        EXPECT_EQ(text_cell_width(text), narrow_base_with_modifier ? 3U : 2U) << line;
        ++checked;
    }
    // Guards against passing without having tested anything, for example when no line matches the
    // filter.
    EXPECT_GT(checked, 3000);
}

// East Asian Wide and Fullwidth characters that are neither marks nor ignorable take two
// cells; Narrow and Halfwidth ones one.
TEST(CharWidth, FollowsEastAsianWidthFile)
{
    std::ifstream in("/usr/share/unicode/EastAsianWidth.txt");
    if (!in) {
        GTEST_SKIP() << "no Unicode data files";
    }
    std::string line;
    int mismatches = 0;
    while (std::getline(in, line)) {
        const auto semi = line.find(';');
        if (line.empty() || line[0] == '#' || semi == std::string::npos) {
            continue;
        }
        const std::string range = line.substr(0, semi);
        const std::string kind = line.substr(semi + 1, line.find_first_of(" #", semi) - semi - 1);
        const auto dots = range.find("..");
        const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const char32_t last =
            dots == std::string::npos
                ? first
                : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        // Starts at U+00A0 because `char_base_width` is specified from there; a range that ends
        // below it runs no iteration.
        for (char32_t c = std::max<char32_t>(first, 0xA0); c <= last; ++c) {
            const int w = char_base_width(c);
            // Zero width marks the combining and ignorable characters, which this check leaves out
            // whatever their East Asian class.
            if (w == 0) {
                continue;
            }
            // Regional indicators are exempt from the wide check: each counts as one cell, so that
            // the pair forming a flag adds up to two. Mismatches are counted rather than reported
            // one by one.
            const bool wide = kind == "W" || kind == "F";
            if ((kind == "Na" || kind == "H") && w != 1) {
                ++mismatches;
            } else if (wide && w != 2 && !(c >= 0x1F1E6 && c <= 0x1F1FF)) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A run of consecutive code points, both ends included, for which the two width pairs are the
// same. The defaulted equality lets whole lists be compared.
struct Divergence {
    char32_t first;
    char32_t last;
    int ours;
    int glibc;
    friend bool operator==(const Divergence&, const Divergence&) = default;
};

// Lets a failed comparison print readable ranges. The casts are needed because a narrow stream
// doesn't print a `char32_t` as a number, and `std::dec` switches back before the widths.
std::ostream& operator<<(std::ostream& out, const Divergence& d)
{
    return out << std::hex << static_cast<std::uint32_t>(d.first) << ".."
               << static_cast<std::uint32_t>(d.last) << std::dec << " ours " << d.ours << " glibc "
               << d.glibc;
}

// Shells measure prompts and command lines with wcwidth; every place where the terminal's
// cells differ from it is a listed, understood difference.
TEST(CharWidth, DiffersFromGlibcOnlyWhereListed)
{
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // Copied at once, since the string `setlocale` returns may be overwritten by the next call.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    std::vector<Divergence> found;
    for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters and have no width to compare.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const int glibc = ::wcwidth(static_cast<wchar_t>(c));
        // A negative result means glibc sees the character as not printable, so there is no width
        // to compare with.
        if (glibc < 0) {
            continue;
        }
        const int ours = char_base_width(c);
        if (ours == glibc) {
            continue;
        }
        // Extends the last run if this code point follows it directly and both widths are equal;
        // otherwise a new run begins. Three neighbours that differ in the same way become one
        // entry.
        if (!found.empty() && found.back().last + 1 == c && found.back().ours == ours &&
            found.back().glibc == glibc) {
            found.back().last = c;
        } else {
            found.push_back({c, c, ours, glibc});
        }
    }
    // The locale belongs to the whole process, so it is restored before the assertions below, one
    // of which can leave the test early.
    std::setlocale(LC_CTYPE, saved.c_str());

    std::vector<Divergence> listed;
    std::ifstream in(quorv::testing::testdata_path("quorv-pty", "wcwidth_divergence.txt"));
    ASSERT_TRUE(in);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string range;
        Divergence d{};
        // A line holds a range and the two widths, ours first. The range needs its ".." even for a
        // single code point, which is written with the same number twice.
        fields >> range >> d.ours >> d.glibc;
        const auto dots = range.find("..");
        d.first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        d.last = static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        listed.push_back(d);
    }
    // Order and grouping count too: the list must be ascending, with neighbouring code points of
    // equal widths merged as in the loop above.
    EXPECT_EQ(found, listed);

    // Emoji presentation sequences: two cells here, the sum of the parts for glibc.
    EXPECT_EQ(text_cell_width("\u2764\uFE0F"), 2U);
}

} // namespace
} // namespace quorv::pty
