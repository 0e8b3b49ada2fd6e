/*
 * Checks cursor motions by typing keys into a whole engine and comparing the marked text, and
 * checks the bracket and column helpers by direct calls. run_case turns one table row into a
 * document, a cursor and a key sequence, then writes the outcome back in the table's own notation.
 * A row therefore covers key parsing and the engine as well as the motion code. The two later
 * tests pass limits and columns that are plainer to state as numbers.
 */
#include "quorv-vim/vim/vim_engine.h"
#include "quorv-vim/vim/vim_motion.h"

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

// The cursor after typing keys in Normal mode, "|" marking it in the text before and after.
struct MotionCase {
    const char* before;
    const char* keys;
    const char* after;
};

// Returns the text with "|" at the final cursor and " (failed)" added if the last key failed, so a
// single string compare covers the text, the cursor and the failure. `before` must hold a "|":
// without one, erase would throw on npos.
std::string run_case(const MotionCase& c)
{
    std::string text = c.before;
    const std::size_t bar = text.find('|');
    text.erase(bar, 1);
    VimStringDocument doc(text);
    // Positions count characters; the marker is found by bytes, so the fixtures keep the
    // marker before any multibyte character or convert here.
    std::size_t at = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. In "abc\n漢|字x"
    // the marker is at byte 7 and the cursor at character 5.
    for (std::size_t i = 0; i < bar; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++at;
    doc.set_selection({at, at});
    VimEngine engine;
    VimShared shared;
    VimOutput out;
    // The view covers rows 0 to 5, which the rows for H, M and L depend on.
    VimContext context{doc, out, 0, 5};
    bool failed = false;
    for (const VimKey& key : vim_key_notation_parse(c.keys)) {
        vim_begin_typed_key(engine, shared);
        vim_feed_key(engine, shared, context, key);
        // Overwritten for each key, so only the last key's outcome is reported; an earlier failure
        // in the sequence goes unseen.
        failed = engine.failed;
    }
    const std::u32string chars = doc_slice(doc, 0, doc.len_chars());
    std::u32string marked = chars;
    // The cursor counts characters, so the marker has to go in before the text is turned back into
    // bytes.
    marked.insert(vim_cursor(engine, context), U"|");
    std::string result;
    for (char32_t ch : marked) {
        if (ch < 0x80) {
            result.push_back(static_cast<char>(ch));
        } else {
            std::string bytes;
            // Encodes two and three byte UTF-8 by hand: 漢, U+6F22, becomes E6 BC A2. There is no
            // four byte form, so fixtures must keep to characters below U+10000.
            if (ch < 0x800) {
                bytes.push_back(static_cast<char>(0xC0 | (ch >> 6)));
            } else {
                bytes.push_back(static_cast<char>(0xE0 | (ch >> 12)));
                bytes.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
            }
            bytes.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
            result += bytes;
        }
    }
    return failed ? result + " (failed)" : result;
}

TEST(VimMotion, MovesAsVimDoes)
{
    const MotionCase cases[] = {
        // Characters and lines.
        {"a|bc", "l", "ab|c"},
        {"ab|c", "l", "ab|c (failed)"},
        {"a|bc", "5h", "|abc"},
        {"|ab\ncd", "<Space><Space>", "ab\n|cd"},
        {"ab\n|cd", "<BS>", "a|b\ncd"},
        {"  a|b c  ", "0", "|  ab c  "},
        {"  a|b c  ", "^", "  |ab c  "},
        {"  a|b c  ", "g_", "  ab |c  "},
        {"a|bcd\nx\nefgh", "$jj", "abcd\nx\nefg|h"},
        {"abc|d\nxy\nefgh", "jj", "abcd\nxy\nefg|h"},
        {"ab\n\tc|d\nxxxxxxxxxx", "j", "ab\n\tcd\nxxxxxxxxx|x"},
        {"a|bc\n漢字x", "j", "abc\n|漢字x"},
        {"abc\n漢|字x", "k", "ab|c\n漢字x"},
        {"a\nb\n|c\n", "j", "a\nb\n|c\n (failed)"},
        {"|a\nb\nc\n", "5j", "a\nb\n|c\n"},
        {"a\n  b\nc|c", "-", "a\n  |b\ncc"},
        {"|a\n  b\nc", "<CR>", "a\n  |b\nc"},
        {"|a\nb\n c", "G", "a\nb\n |c"},
        {"a\n b\n|c", "2gg", "a\n |b\nc"},
        {"a\nb\n|c", "gg", "|a\nb\nc"},
        {"abcdef|g", "3|", "ab|cdefg"},
        // Finds and their repeats.
        {"|a.b.c.d", "f.;;", "a.b.c|.d"},
        {"|a.b.c.d", "2f.,", "a|.b.c.d"},
        {"|a.b.c.d", "t.;", "a.|b.c.d"},
        {"a.b.c.|d", "T.;", "a.b.|c.d"},
        {"|abc", "fz", "|abc (failed)"},
        // Words, across lines and over empty lines.
        {"|foo.bar baz", "w", "foo|.bar baz"},
        {"|foo.bar baz", "W", "foo.bar |baz"},
        {"|ab\n\ncd", "w", "ab\n|\ncd"},
        {"|ab\n\ncd", "2w", "ab\n\n|cd"},
        {"ab  c|d", "w", "ab  c|d (failed)"},
        {"ab c|d\nx", "w", "ab cd\n|x"},
        {"ab\n\ncd|e", "b", "ab\n\n|cde"},
        {"ab\n\n|cd", "b", "ab\n|\ncd"},
        {"foo.bar |baz", "b", "foo.|bar baz"},
        {"foo.bar |baz", "3b", "|foo.bar baz"},
        {"|foo bar", "e", "fo|o bar"},
        {"fo|o bar", "e", "foo ba|r"},
        {"|a.b c", "E", "a.|b c"},
        {"ab\n  c|d", "ge", "a|b\n  cd"},
        {"foo.bar ba|z", "ge", "foo.ba|r baz"},
        {"foo.bar ba|z", "gE", "foo.ba|r baz"},
        {"foo bar|", "2ge", "|foo bar"},
        // Brackets and paragraphs.
        {"|f(a[1], (b))", "%", "f(a[1], (b)|)"},
        {"f(a[1], (b)|)", "%", "f|(a[1], (b))"},
        {"|x(\"\\(\")", "%", "x(\"\\(\"|)"},
        {"|{\n  a\n}", "%", "{\n  a\n|}"},
        {"{\n  |a\n}", "%", "{\n  |a\n} (failed)"},
        {"|abc", "%", "|abc (failed)"},
        {"1\n2\n3\n|4", "50%", "1\n|2\n3\n4"},
        {"|a\nb\n\nc\n\n\nd", "}", "a\nb\n|\nc\n\n\nd"},
        {"|a\nb\n\nc\n\n\nd", "2}", "a\nb\n\nc\n|\n\nd"},
        {"a\nb\n\nc\n\n\nd|", "{", "a\nb\n\nc\n\n|\nd"},
        {"|a\nb", "}", "a\n|b"},
        // The view's rows (lines 0 to 5 shown).
        {"a\nb\nc\nd\ne\nf\ng\n|h", "H", "|a\nb\nc\nd\ne\nf\ng\nh"},
        {"|a\nb\nc\nd\ne\nf\ng\nh", "L", "a\nb\nc\nd\ne\n|f\ng\nh"},
        {"|a\nb\nc\nd\ne\nf\ng\nh", "M", "a\nb\n|c\nd\ne\nf\ng\nh"},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports every failing row, each with its text
    // and keys.
    for (const MotionCase& c : cases)
        EXPECT_EQ(run_case(c), c.after) << c.before << " keys " << c.keys;
}

TEST(VimMotion, BracketPairKeepsToItsLineLimit)
{
    VimStringDocument doc("(\n\n\n)");
    EXPECT_EQ(vim_bracket_pair(doc, 0, 3), 4u);
    EXPECT_EQ(vim_bracket_pair(doc, 0, 2), std::nullopt);
    EXPECT_EQ(vim_bracket_pair(doc, 4, 3), 0u);
    EXPECT_EQ(vim_bracket_pair(doc, 4, 2), std::nullopt);
}

TEST(VimMotion, DisplayColumnsCountTabsAndWideCharacters)
{
    // With tab stops every 8 cells, a takes cell 0, the tab 1 to 7, b 8, 漢 9 and 10, and c 11.
    // Column 10 is thus the second half of 漢 and gives position 3, while column 99 lies past the
    // line and gives the last character, 4.
    VimStringDocument doc("a\tb漢c");
    EXPECT_EQ(vim_cursor_display_column(doc, 1), 7u) << "on a tab: its last cell";
    EXPECT_EQ(vim_cursor_display_column(doc, 2), 8u);
    EXPECT_EQ(vim_cursor_display_column(doc, 4), 11u);
    EXPECT_EQ(vim_position_at_column(doc, 0, 10), 3u);
    EXPECT_EQ(vim_position_at_column(doc, 0, 99), 4u);
}

} // namespace
} // namespace quorv::vim
