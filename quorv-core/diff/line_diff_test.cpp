#include "quorv-core/diff/line_diff.h"

#include "quorv-core/text/utf8.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::string apply_edits(std::string text, const std::vector<Edit>& edits)
{
    for (const Edit& edit : edits) {
        const std::size_t at = utf8_byte_of_char(text, edit.start.value());
        EXPECT_EQ(text.substr(at, edit.removed.size()), edit.removed);
        text.replace(at, edit.removed.size(), edit.inserted);
    }
    return text;
}

TEST(LineDiff, SplitsLinesKeepingEndings)
{
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\n", {"a\n"}},
        {"a\nb", {"a\n", "b"}},
        {"a\rb", {"a\r", "b"}},
        {"\r\n\r\n", {"\r\n", "\r\n"}},
        {"a\r\r\nb\n\n", {"a\r", "\r\n", "b\n", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_text_lines(c.text), c.lines);
    }
}

TEST(LineDiff, HunksBetweenTexts)
{
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
        std::vector<DiffHunk> hunks;
    };
    const Case cases[] = {
        {"both empty", "", "", {}},
        {"equal", "a\nb\n", "a\nb\n", {}},
        {"endings differ only in kind", "a\r\nb\r\n", "a\nb\n", {}},
        {"missing final ending", "a", "a\n", {{0, 1, 0, 1}}},
        {"deletion", "a\nb\nc\n", "a\nc\n", {{1, 2, 1, 1}}},
        {"insertion", "a\nc\n", "a\nb\nc\n", {{1, 1, 1, 2}}},
        {"two changes one equal line apart",
         "a\nb\nc\nd\ne\n",
         "a\nB\nc\nD\ne\n",
         {{1, 2, 1, 2}, {3, 4, 3, 4}}},
        {"adjacent changes form one hunk", "a\nb\nc\nd\n", "a\nB\nC\nd\n", {{1, 3, 1, 3}}},
        {"into empty", "a\nb\n", "", {{0, 2, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diff_text_lines(c.old_text, c.new_text), c.hunks);
    }
}

TEST(LineDiff, IdSearchPrefersDeletionBeforeInsertion)
{
    const std::vector<std::uint32_t> a = {1, 2, 3};
    const std::vector<std::uint32_t> b = {1, 4, 3};
    const auto hunks = diff_id_sequences(a, b);
    ASSERT_TRUE(hunks.has_value());
    EXPECT_EQ(*hunks, (std::vector<DiffHunk>{{1, 2, 1, 2}}));
    const std::vector<std::uint32_t> empty;
    EXPECT_EQ(diff_id_sequences(empty, empty), std::vector<DiffHunk>{});
}

TEST(LineDiff, GivesUpIntoOneHunkOverTheMiddles)
{
    std::string old_text = "head\n";
    std::string new_text = "head\n";
    for (int i = 0; i < 600; ++i) {
        old_text += "old " + std::to_string(i) + "\n";
        new_text += "new " + std::to_string(i) + "\n";
    }
    old_text += "tail\n";
    new_text += "tail\n";
    EXPECT_EQ(diff_text_lines(old_text, new_text), (std::vector<DiffHunk>{{1, 601, 1, 601}}));

    const auto edits = edits_between_texts(old_text, new_text);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].start, CharIndex(5));
    EXPECT_EQ(apply_edits(old_text, edits), new_text);
}

TEST(LineDiff, EditsBetweenTextsFixedCases)
{
    // Whole lines are compared with their endings, so a change of ending kind is an edit.
    auto edits = edits_between_texts("a\r\nb\r\n", "a\nb\n");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], (Edit{"a\r\nb\r\n", "a\nb\n", CharIndex(0)}));

    edits = edits_between_texts("a\nb\nc\n", "a\nc\n");
    EXPECT_EQ(edits, (std::vector<Edit>{{"b\n", "", CharIndex(2)}}));

    edits = edits_between_texts("é\nb\nc\nd\n", "é\nB\nc\nD\n");
    EXPECT_EQ(edits,
              (std::vector<Edit>{{"d\n", "D\n", CharIndex(6)}, {"b\n", "B\n", CharIndex(2)}}));

    EXPECT_TRUE(edits_between_texts("same\n", "same\n").empty());
    EXPECT_TRUE(edits_between_texts("", "").empty());
}

TEST(LineDiff, EditsRebuildRandomTextsByteForByte)
{
    std::mt19937 rng(20240611);
    const std::vector<std::string> pieces = {"a", "b",  "é",  "字", "😀",
                                             " ", "x1", "\n", "\r", "\r\n"};
    const auto random_text = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += pieces[rng() % pieces.size()];
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        const std::string old_text = random_text(static_cast<int>(rng() % 60));
        std::string new_text = old_text;
        // Mutate a few spots so that prefixes, suffixes and equal lines survive.
        const int mutations = static_cast<int>(rng() % 4);
        for (int k = 0; k < mutations; ++k) {
            std::vector<std::string_view> lines = split_text_lines(new_text);
            std::string rebuilt;
            const std::size_t target = lines.empty() ? 0 : rng() % lines.size();
            for (std::size_t i = 0; i < lines.size(); ++i)
                rebuilt +=
                    i == target ? random_text(static_cast<int>(rng() % 8)) : std::string(lines[i]);
            if (lines.empty())
                rebuilt = random_text(5);
            new_text = rebuilt;
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const auto edits = edits_between_texts(old_text, new_text);
        EXPECT_EQ(apply_edits(old_text, edits), new_text);
        for (std::size_t i = 1; i < edits.size(); ++i) {
            EXPECT_LT(edits[i].start.value() + utf8_char_count(edits[i].removed),
                      edits[i - 1].start.value());
        }
    }
}

TEST(WordDiff, Tokenizes)
{
    struct Case {
        std::string text;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        {"x1_a += b\r\n\n", {"x1_a", " ", "+", "=", " ", "b", "\r\n\n"}},
        {"foo(bar)", {"foo", "(", "bar", ")"}},
        {"a  \t b", {"a", "  \t ", "b"}},
        {"中文かなテキスト", {"中文かなテキスト"}},
        {"é😀😀", {"é", "😀", "😀"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string_view> texts;
        for (const WordToken& token : tokenize_for_word_diff(c.text))
            texts.push_back(token.text);
        EXPECT_EQ(texts, c.tokens);
    }
    const auto tokens = tokenize_for_word_diff("é😀 ab");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[3].char_start, CharIndex(3));
    EXPECT_EQ(tokens[3].char_end, CharIndex(5));
}

TEST(WordDiff, LineBreakRunsCompareByCount)
{
    const auto key = [](std::string_view text) {
        return word_token_key(tokenize_for_word_diff(text)[0]);
    };
    EXPECT_EQ(key("\r\n"), key("\n"));
    EXPECT_EQ(key("\n\n"), key("\r\r"));
    EXPECT_NE(key("\n\n"), key("\n"));
    EXPECT_EQ(key("ab"), (WordTokenKey{"ab", 0}));

    // Both sides share one id map, old side first.
    WordIdMap map;
    const std::vector<WordTokenKey> old_keys = {{"a", 0}, {"b", 0}, {"a", 0}};
    const std::vector<WordTokenKey> new_keys = {{"c", 0}, {"a", 0}};
    EXPECT_EQ(intern_word_tokens(old_keys, map), (std::vector<std::uint32_t>{0, 1, 0}));
    EXPECT_EQ(intern_word_tokens(new_keys, map), (std::vector<std::uint32_t>{2, 0}));
}

} // namespace
} // namespace quorv::core
