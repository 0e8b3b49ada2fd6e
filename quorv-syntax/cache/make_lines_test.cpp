/*
 * Checks the Makefile analyser at two levels: single lines passed straight to make_analyse_line,
 * and a whole snippet run through tokenize_snippet. The analyse() helper replaces byte ranges with
 * the text they cover, so expectations read as pairs of text and kind. Bytes without a token do
 * not appear in them, but the lists are compared whole, so an extra token fails a case just as a
 * missing one does.
 */
#include "quorv-syntax/cache/make_lines.h"

#include "quorv-syntax/cache/advance.h"
#include "quorv-syntax/language.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

using K = TokenKind;

struct Piece {
    std::string text;
    TokenKind kind;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the text and
// the kind's number instead of raw bytes.
void PrintTo(const Piece& p, std::ostream* os)
{
    *os << "\"" << p.text << "\":" << static_cast<int>(p.kind);
}

// Changes `state` as the analyser does, so calls that share one state act as consecutive lines.
std::vector<Piece> analyse(MakeState& state, std::string_view line, std::uint8_t first_style = 255)
{
    std::vector<MakeRange> ranges;
    make_analyse_line(state, line, first_style, ranges);
    std::vector<Piece> out;
    for (const MakeRange& r : ranges)
        out.push_back({std::string(line.substr(r.start, r.end - r.start)), r.kind});
    return out;
}

TEST(MakeLines, SingleLines)
{
    struct Case {
        std::string line;
        std::vector<Piece> pieces;
    };
    // Text left plain is absent: in the pattern rule, `.o` before the colon is a Function, but
    // `.c` after it has no token.
    const std::vector<Case> cases{
        {"CFLAGS += -O2", {{"CFLAGS", K::Variable}, {"+=", K::Separator}}},
        {"%.o: %.c $(HDRS)",
         {{"%", K::Builtin},
          {".o", K::Function},
          {":", K::Separator},
          {"%", K::Builtin},
          {"$(", K::Interpolation},
          {"HDRS", K::Variable},
          {")", K::Interpolation}}},
        {"X = $(patsubst %.c,%.o,$(SRC))",
         {{"X", K::Variable},
          {"=", K::Separator},
          {"$(", K::Interpolation},
          {"patsubst", K::Function},
          {"%", K::Builtin},
          {",", K::Separator},
          {"%", K::Builtin},
          {",", K::Separator},
          {"$(", K::Interpolation},
          {"SRC", K::Variable},
          {")", K::Interpolation},
          {")", K::Interpolation}}},
        {"\t@echo $@ # not a comment", {{"@", K::Keyword}, {"$@", K::Variable}}},
        {"ifeq ($(OS),x)",
         {{"ifeq", K::Keyword},
          {"$(", K::Interpolation},
          {"OS", K::Variable},
          {")", K::Interpolation},
          {",", K::Separator}}},
        {"else ifdef DEBUG", {{"else", K::Keyword}, {"ifdef", K::Keyword}}},
        {"export PATH", {{"export", K::Keyword}, {"PATH", K::Variable}}},
        {"export X = 1", {{"export", K::Keyword}, {"X", K::Variable}, {"=", K::Separator}}},
        {"A = b\\#c", {{"A", K::Variable}, {"=", K::Separator}}},
        {"A = b # note", {{"A", K::Variable}, {"=", K::Separator}, {"# note", K::Comment}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh state for each case keeps a carried mode or define depth from reaching the next.
        MakeState state;
        EXPECT_EQ(analyse(state, c.line), c.pieces);
    }
    MakeState state;
    EXPECT_EQ(analyse(state, "  # a comment", 7),
              (std::vector<Piece>{{"# a comment", K::Comment}}));
}

TEST(MakeLines, DefineBlocksAndContinuationsCarryOver)
{
    MakeState state;
    EXPECT_EQ(analyse(state, "define BODY"),
              (std::vector<Piece>{{"define", K::Keyword}, {"BODY", K::Variable}}));
    EXPECT_EQ(state.define_depth, 1U);
    // Inside a define body the tab starts no recipe, so `#` opens a comment here, unlike in the
    // recipe line of the test above.
    EXPECT_EQ(analyse(state, "\tcc $(X) # c"), (std::vector<Piece>{{"$(", K::Interpolation},
                                                                   {"X", K::Variable},
                                                                   {")", K::Interpolation},
                                                                   {"# c", K::Comment}}));
    EXPECT_EQ(analyse(state, "endef"), (std::vector<Piece>{{"endef", K::Keyword}}));
    EXPECT_EQ(state.define_depth, 0U);

    EXPECT_EQ(analyse(state, "all: a \\"),
              (std::vector<Piece>{{"all", K::Function}, {":", K::Separator}, {"\\", K::Escape}}));
    // The value of rule_mode, which is local to make_lines.cpp.
    EXPECT_EQ(state.carried_mode, 2);
    // Style 7 would make this a comment line, but the carried rule mode wins.
    EXPECT_EQ(analyse(state, "  %.x *.y", 7),
              (std::vector<Piece>{{"%", K::Builtin}, {"*", K::Builtin}}));
    EXPECT_EQ(state.carried_mode, 255);
}

TEST(MakeLines, DocumentsRunThroughTheAnalyser)
{
    const LanguageDef* make = syntax_builtin_language_by_id("makefile");
    ASSERT_NE(make, nullptr);
    if (syntax_language_tokenizer(*make) == nullptr)
        GTEST_SKIP() << "no make grammar";
    const auto lines = tokenize_snippet(*make, "all: x\n\t@cc $@\n");
    // The final newline opens an empty third line. Token offsets count from the start of their own
    // line, so `$@` in the second is 5 to 7.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], (std::vector<HighlightToken>{{0, 3, K::Function}, {3, 4, K::Separator}}));
    EXPECT_EQ(lines[1], (std::vector<HighlightToken>{{1, 2, K::Keyword}, {5, 7, K::Variable}}));
}

} // namespace
} // namespace quorv::syntax
