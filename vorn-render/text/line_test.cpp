/*
 * Lays out short strings with DejaVu, Noto and fixture fonts and checks the clusters, font slots
 * and widths that come back. Layout tests build their own font system with system_with, go through
 * the line cache with lay, and turn cluster byte ranges back into strings with cluster_texts.
 * Tests that need Noto fonts or the hb-shape program skip themselves when these are absent. Exact
 * pixel values come from the fixture fonts, while other checks compare two layouts, a layout with
 * text_measure_range, or a layout with HarfBuzz's own output.
 */
#include "vorn-render/text/line.h"

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

constexpr const char* dejavu_sans_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_mono_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string line_font_fixture(std::string_view name)
{
    return quorv::testing::testdata_path("vorn-render", std::string("fonts/") + std::string(name))
        .string();
}

// Returns null when the font system can't be built, so callers assert the result before they
// dereference it. The order of the files matters: tests expect the first interface font in slot 0.
FontSystemRef system_with(std::vector<std::string> ui_files, std::vector<std::string> editor_files,
                          std::uint16_t weight = 400)
{
    FontSystemConfig config;
    for (const std::string& file : ui_files)
        config.ui_fonts.push_back(ConfiguredFont{ConfiguredFont::File{file}});
    for (const std::string& file : editor_files)
        config.editor_fonts.push_back(ConfiguredFont{ConfiguredFont::File{file}});
    config.ui_weight = weight;
    auto fonts = font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

// The weight asked for here belongs to the style and is separate from the configured ui_weight, so
// a test can ask for 700 from a system configured at 400.
StyleKey ui_style(float size = 16, std::uint16_t weight = 400)
{
    return style_key_make(size, FamilyKind::Ui, 0, weight, 0);
}

// The line is its own context at offset 0, so a punctuation choice sees only the characters of the
// line itself.
LaidOutLineRef lay(FontSystem& fonts, StyleKey style, std::string_view text,
                   TextDirection direction = TextDirection::Auto)
{
    return layout_line(fonts, style, text, TextContext{text, 0}, direction);
}

// Strings come out in visual order, because the clusters are stored that way, while their offsets
// are bytes into the logical text. The text must be the one that was laid out, or the ranges cut
// it in the wrong places.
std::vector<std::string> cluster_texts(const LaidOutLine& line, std::string_view text)
{
    std::vector<std::string> out;
    for (const LineCluster& cluster : line.clusters)
        out.emplace_back(text.substr(cluster.text_start, cluster.text_end - cluster.text_start));
    return out;
}

bool have(std::initializer_list<const char*> paths)
{
    for (const char* path : paths) {
        if (!std::filesystem::exists(path))
            return false;
    }
    return true;
}

TEST(LineLayout, EmptyAndAsciiLines)
{
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    auto empty = lay(*fonts, ui_style(), "");
    EXPECT_TRUE(empty->glyphs.empty() && empty->clusters.empty());
    EXPECT_EQ(empty->width, 0.0f);
    // The requested direction decides the paragraph direction even for purely Latin text. has_rtl
    // depends on the content instead, so it stays false and the letters keep their order.
    auto abc = lay(*fonts, ui_style(), "abc", TextDirection::RightToLeft);
    EXPECT_EQ(abc->direction, 1);
    EXPECT_FALSE(abc->has_rtl);
    EXPECT_EQ(cluster_texts(*abc, "abc"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LineLayout, RightToLeftTextInVisualOrder)
{
    if (!have({"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
               "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"}))
        GTEST_SKIP() << "Noto Hebrew and Arabic are not installed";
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    std::string hebrew = "שלום abc 123";
    auto line = lay(*fonts, ui_style(), hebrew);
    // Auto finds a Hebrew letter as the first strong character, so the paragraph runs right to
    // left although Latin text follows.
    EXPECT_EQ(line->direction, 1);
    EXPECT_TRUE(line->has_rtl);
    // Visual order: the Latin run with its digits reads left to right, left of the Hebrew.
    std::vector<std::string> clusters = cluster_texts(*line, hebrew);
    // European digits that follow a Latin letter take its direction under the Unicode
    // bidirectional algorithm, so "abc 123" moves as one block. The space after the Hebrew word
    // then lies between that block and the reversed Hebrew letters.
    std::vector<std::string> expected = {"a", "b", "c", " ", "1", "2",
                                         "3", " ", "ם", "ו", "ל", "ש"};
    EXPECT_EQ(clusters, expected);
    for (std::size_t i = 1; i < line->clusters.size(); ++i)
        EXPECT_GE(line->clusters[i].x, line->clusters[i - 1].x);

    std::string arabic = "مرحبا 42";
    auto mixed = lay(*fonts, ui_style(), arabic);
    std::vector<std::string> arabic_clusters = cluster_texts(*mixed, arabic);
    // Guards the indexing below. The exact count is left open, because the shaping of Arabic
    // letters may merge some of them into one cluster.
    ASSERT_GE(arabic_clusters.size(), 3u);
    // The number ends up at the left edge of the right-to-left line, but its digits keep their own
    // order: 4, then 2.
    EXPECT_EQ(arabic_clusters[0], "4");
    EXPECT_EQ(arabic_clusters[1], "2");
    EXPECT_TRUE(mixed->has_rtl);
}

TEST(LineLayout, EmojiSequencesAreOneCluster)
{
    if (!have({"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}))
        GTEST_SKIP() << "Noto Color Emoji is not installed";
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    // One example of each kind of sequence: people joined by zero-width joiners, a flag from two
    // regional indicators, a keycap, and a thumb with a skin tone modifier.
    for (std::string sequence : {"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                 "\U0001F1EB\U0001F1F7", "1\uFE0F\u20E3", "\U0001F44D\U0001F3FD"}) {
        SCOPED_TRACE(sequence);
        std::string text = "a" + sequence + "b";
        auto line = lay(*fonts, ui_style(), text);
        EXPECT_EQ(cluster_texts(*line, text), (std::vector<std::string>{"a", sequence, "b"}));
        // The sequence must also shape to a single glyph: with "a" at glyph 0 and the sequence at
        // 1, "b" starts at 2.
        EXPECT_EQ(line->clusters[1].first_glyph + 1, line->clusters[2].first_glyph);
    }
}

// A lone emoji is no sequence, so it joins the text around it: it starts a run of the emoji
// face when it needs a new font, but continues a run whose font has it (DejaVu Sans draws
// U+1F600 itself), like any other common-script character.
TEST(LineLayout, LoneEmojiTakesTheEmojiFaceOnlyWhereARunStarts)
{
    if (!have({"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}))
        GTEST_SKIP() << "Noto Color Emoji is not installed";
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    std::uint8_t ui = glyph_font_for_char(*fonts, 0, 0, false, 'a').first;
    std::uint8_t emoji = fonts->collection.emoji_slot;
    // If both slots were the same, the cases below couldn't tell a continued run from a new one.
    ASSERT_NE(ui, emoji);
    struct Case {
        const char* text;
        char32_t ch;
        std::uint8_t slot;
    };
    // The last two cases both put the emoji after a letter. U+1F600 stays in the letter's font
    // because that font has it, whereas U+1F44D has to switch, so following Latin text isn't
    // enough by itself.
    const Case cases[] = {
        {"\U0001F600 a", 0x1F600, emoji},
        {"a \U0001F600", 0x1F600, ui},
        {"a\U0001F44D", 0x1F44D, emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto line = lay(*fonts, ui_style(), c.text);
        // Looks the emoji up by character because its glyph index differs between cases: 0, 2 and
        // 1.
        auto glyph = std::find_if(line->glyphs.begin(), line->glyphs.end(),
                                  [&](const LineGlyph& g) { return g.ch == c.ch; });
        ASSERT_NE(glyph, line->glyphs.end());
        EXPECT_EQ(glyph->slot, c.slot);
    }
}

TEST(EmojiSegmenter, KeepsSequencesTogether)
{
    struct Case {
        std::string text;
        std::vector<std::string> segments;
    };
    // Regional indicators pair up from the left, so a third one stands alone. A variation selector
    // joins a letter but not a space. The combining acute is split from its "e" here; keeping
    // those two together is left to the layout, which CombiningMarksStayWithTheirBase checks.
    const Case cases[] = {
        {"1\uFE0F\u20E3", {"1\uFE0F\u20E3"}},
        {"\U0001F1EB\U0001F1F7\U0001F1E9", {"\U0001F1EB\U0001F1F7", "\U0001F1E9"}},
        {"a\uFE0F", {"a\uFE0F"}},
        {" \uFE0F", {" ", "\uFE0F"}},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467x",
         {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x"}},
        {"e\u0301", {"e", "\u0301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EmojiSegmenter segments(c.text);
        std::vector<std::string> got;
        while (auto segment = segments.next())
            got.push_back(c.text.substr(segment->start, segment->end - segment->start));
        EXPECT_EQ(got, c.segments);
    }
}

TEST(LineLayout, CombiningMarksStayWithTheirBase)
{
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    std::string text = "ce\u0301x";
    auto line = lay(*fonts, ui_style(), text);
    EXPECT_EQ(cluster_texts(*line, text), (std::vector<std::string>{"c", "e\u0301", "x"}));
    // Glyph 1 belongs to the accented "e" and glyph 0 to the plain "c", so equal slots show that
    // the mark didn't move its base to another font.
    EXPECT_EQ(line->glyphs[1].slot, line->glyphs[0].slot);
}

TEST(LineLayout, LigaturesInTheInterfaceButNotTheEditor)
{
    // Both families use the same file, so a difference in glyph count can come only from the
    // family kind in the style. An "ffi" ligature, for example, would leave 4 glyphs instead of 6.
    auto fonts = system_with({dejavu_sans_path}, {dejavu_sans_path});
    ASSERT_TRUE(fonts);
    auto ui = lay(*fonts, ui_style(), "office");
    auto editor = lay(*fonts, style_key_make(16, FamilyKind::Editor, 0, 400, 0), "office");
    EXPECT_EQ(editor->glyphs.size(), 6u);
    EXPECT_LT(ui->glyphs.size(), 6u);
}

TEST(LineLayout, RealAndSyntheticBold)
{
    auto fonts = system_with({dejavu_sans_path, line_font_fixture("lonely/TestLone-Regular.ttf")},
                             {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    auto bold = lay(*fonts, ui_style(16, 700), "Hi");
    const auto* slot = find_loaded_slot(*fonts, bold->glyphs[0].slot);
    ASSERT_TRUE(slot);
    // Compares the font data rather than slot numbers, which shows that weight 700 is drawn from
    // another font's bytes and not from a thickened regular face.
    EXPECT_NE(slot->face.face->data(), find_loaded_slot(*fonts, 0)->face.face->data());
    auto regular = lay(*fonts, ui_style(16, 400), "Hi");
    EXPECT_GT(bold->width, regular->width);

    // With this font alone there is no bold face to switch to, so the slot stays the same and the
    // weight is imitated. At 24 pixels the letter gains one pixel of advance, while the space
    // keeps its width.
    auto lone = system_with({line_font_fixture("lonely/TestLone-Regular.ttf")}, {dejavu_mono_path});
    ASSERT_TRUE(lone);
    auto plain = lay(*lone, ui_style(24, 400), "a b");
    auto heavy = lay(*lone, ui_style(24, 700), "a b");
    ASSERT_EQ(heavy->clusters.size(), 3u);
    EXPECT_FLOAT_EQ(heavy->clusters[0].width, plain->clusters[0].width + 1.0f);
    EXPECT_FLOAT_EQ(heavy->clusters[1].width, plain->clusters[1].width);
    EXPECT_EQ(heavy->glyphs[0].slot, plain->glyphs[0].slot);
}

TEST(LineLayout, CjkPunctuationSqueezeAndBorrowing)
{
    auto fonts = system_with({dejavu_sans_path, line_font_fixture("TestPunct-Regular.ttf")},
                             {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    StyleKey style = ui_style(16);
    std::string stops = "中。」";
    auto line = lay(*fonts, style, stops);
    ASSERT_EQ(line->clusters.size(), 3u);
    // The Han character takes 16 pixels, the full stop is squeezed to 8 because a closing bracket
    // follows, and the bracket keeps 16. It therefore starts at 16 + 8 = 24 and the line ends at
    // 40.
    EXPECT_FLOAT_EQ(line->clusters[1].width, 8.0f);
    EXPECT_FLOAT_EQ(line->clusters[2].x, 24.0f);
    EXPECT_FLOAT_EQ(line->width, 40.0f);
    EXPECT_FLOAT_EQ(text_measure_range(*fonts, style, stops, stops.size()), 40.0f);
    // Measuring up to the full stop already leaves out the half that the bracket squeezes.
    EXPECT_FLOAT_EQ(text_measure_range(*fonts, style, stops, std::string("中。").size()), 24.0f);

    std::string opening = "中「〈";
    auto open = lay(*fonts, style, opening);
    // An opening bracket has its blank half on the left, so here the glyph moves instead: the
    // cluster still starts at 16 + 16 = 32, but its glyph is drawn 8 pixels earlier, at 24.
    EXPECT_FLOAT_EQ(open->clusters[2].x, 32.0f);
    EXPECT_FLOAT_EQ(open->clusters[2].glyph_x, 24.0f);

    // Curly quotes have the same code points in Latin and Chinese text, so their font depends on
    // the neighbours: beside Han characters they take the Han slot, beside Latin letters they stay
    // in slot 0.
    std::uint8_t han_slot = lay(*fonts, style, "中")->glyphs[0].slot;
    std::string quoted = "中“文”";
    auto borrowed = lay(*fonts, style, quoted);
    EXPECT_EQ(borrowed->glyphs[1].slot, han_slot);
    EXPECT_EQ(borrowed->glyphs[3].slot, han_slot);
    std::string latin = "a“b”";
    auto kept = lay(*fonts, style, latin);
    EXPECT_EQ(kept->glyphs[1].slot, 0);
}

/// hb-shape's glyph ids and advances (font units) for a text in a font file.
std::optional<std::vector<std::pair<unsigned, int>>>
hb_shape(const std::string& font, const std::string& text, const std::string& features)
{
    // A missing program, a failed run or an item without an advance gives nullopt, which the
    // caller turns into a skip.
    if (!std::filesystem::exists("/usr/bin/hb-shape"))
        return std::nullopt;
    // The text goes through a file, so its parentheses, semicolons and other special characters
    // never reach the shell. The directory object has to stay in scope until the tool has read the
    // file.
    quorv::testing::TempDir dir;
    auto input = dir.write("text.txt", text);
    std::string command = "/usr/bin/hb-shape --no-glyph-names --no-clusters --features='" +
                          features + "' --text-file=" + input.string() + " " + font;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), got);
    if (pclose(pipe) != 0)
        return std::nullopt;
    std::vector<std::pair<unsigned, int>> glyphs;
    // The output looks like [43+1540|72@-5,0+0]: glyphs separated by bars inside one pair of
    // brackets, which are cut off here.
    std::string body = out.substr(out.find('[') + 1, out.rfind(']') - out.find('[') - 1);
    std::stringstream items(body);
    std::string item;
    while (std::getline(items, item, '|')) {
        std::size_t plus = item.find('+');
        // The id ends at an offset "@" or at the advance "+", whichever comes first, so
        // "72@-5,0+0" gives glyph 72 with advance 0.
        std::size_t id_end = item.find_first_of("@+");
        if (plus == std::string::npos)
            return std::nullopt;
        glyphs.emplace_back(std::stoul(item.substr(0, id_end)), std::stoi(item.substr(plus + 1)));
    }
    return glyphs;
}

TEST(LineLayout, SingleRunLinesMatchTheShapingTool)
{
    std::string hebrew_font = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
    struct Case {
        std::string font;
        std::string text;
        FamilyKind kind;
        std::string features;
    };
    // The feature strings have to mirror what the layout applies for each family kind: ligatures
    // and contextual alternates on in the interface, off in the editor.
    std::vector<Case> cases = {
        {dejavu_sans_path, "office fluffy AVATAR", FamilyKind::Ui, "liga=1,calt=1"},
        {dejavu_mono_path, "if (x != y) return;", FamilyKind::Editor, "liga=0,calt=0"},
    };
    if (std::filesystem::exists(hebrew_font))
        cases.push_back({hebrew_font, "שָׁלוֹם", FamilyKind::Ui, "liga=1,calt=1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto expected = hb_shape(c.font, c.text, c.features);
        if (!expected)
            GTEST_SKIP() << "hb-shape is not installed";
        // Using the file for both families makes slot 0 the tested font whichever kind the case
        // asks for, so the units per em read below belong to it.
        auto fonts = system_with({c.font}, {c.font});
        ASSERT_TRUE(fonts);
        const auto* face = find_loaded_slot(*fonts, 0);
        float size = 20;
        // The tool reports font units. In a font with 2048 units per em, an advance of 1024
        // becomes 10 pixels at size 20.
        float scale = size / float(face->face.face->units_per_em());
        auto line = lay(*fonts, style_key_make(size, c.kind, 0, 400, 0), c.text);
        ASSERT_EQ(line->glyphs.size(), expected->size());
        float pen = 0;
        // HarfBuzz also returns right-to-left glyphs in visual order, so both lists can be
        // compared index by index, Hebrew included.
        for (std::size_t i = 0; i < expected->size(); ++i) {
            EXPECT_EQ(line->glyphs[i].glyph, (*expected)[i].first) << i;
            pen += float((*expected)[i].second) * scale;
        }
        EXPECT_NEAR(line->width, pen, 0.01);
    }
}

TEST(TextMeasure, MeasuredWidthEqualsLaidOutWidth)
{
    auto fonts = system_with({dejavu_sans_path, line_font_fixture("TestPunct-Regular.ttf")},
                             {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    const std::vector<std::string> pieces = {"a",  "Q",  " ", "1",          "中", "。",
                                             "」", "「", "“", "”",          "é",  "e\u0301",
                                             "—",  "ש",  "ل", "\U0001F600", "!"};
    // The fixed seed gives the same 200 texts on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        // The leading Latin letter is the first strong character, so Auto picks left to right even
        // when Hebrew letters follow.
        std::string text = "x";
        std::size_t length = 1 + random() % 12;
        for (std::size_t i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        // The cycles of 2 and 3 combine into all four pairs of size and weight. Both sizes are
        // multiples of a quarter pixel, so quantising leaves them alone.
        StyleKey style = ui_style(round % 2 == 0 ? 16.0f : 13.25f, round % 3 == 0 ? 700 : 400);
        auto line = lay(*fonts, style, text);
        EXPECT_FLOAT_EQ(text_measure_range(*fonts, style, text, text.size()), line->width);
        // Once parts of the line are reversed, the width of a text prefix no longer equals the
        // position of the cluster after it.
        if (line->has_rtl)
            continue;
        // Compares with glyph_x rather than x, because a squeezed opening bracket is drawn left of
        // its cluster start, and measuring up to it already leaves out the squeezed half.
        for (const LineCluster& cluster : line->clusters)
            EXPECT_NEAR(text_measure_range(*fonts, style, text, cluster.text_start),
                        cluster.glyph_x - line->clusters.front().glyph_x, 0.001);
    }
}

TEST(LineCache, QuantisedSizesShareLines)
{
    auto fonts = system_with({dejavu_sans_path}, {dejavu_mono_path});
    ASSERT_TRUE(fonts);
    // Sizes round to the nearest quarter pixel: 13.1 becomes 13.0 and shares the line, while 13.2
    // becomes 13.25 and gets its own. The comparisons are between pointers, so equal means the
    // very same object.
    auto a = lay(*fonts, ui_style(13.0f), "shared line");
    auto b = lay(*fonts, ui_style(13.1f), "shared line");
    auto c = lay(*fonts, ui_style(13.2f), "shared line");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The first line must still be found after 2049 others. Since `a` keeps the object alive, a
    // new layout couldn't land on the same address by chance.
    for (int i = 0; i < 2049; ++i)
        lay(*fonts, ui_style(13.0f), "filler " + std::to_string(i));
    EXPECT_EQ(lay(*fonts, ui_style(13.0f), "shared line"), a);
}

} // namespace
} // namespace vorn::render
