/*
 * Checks the signature scan and the word search directly, without a document or line patterns. The
 * scan cases start just inside an opening parenthesis, as SignatureScan's initial depth of 1
 * requires.
 */
#include "quorv-editor/symbols/c_symbols.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(CSignatureScan, TellsDefinitionsFromDeclarations)
{
    struct Case {
        const char* text;
        SignatureAnswer answer;
    };
    // In ")) {" the second parenthesis finds depth 0 and settles the answer before the brace is
    // seen, while in "a, (b)) noexcept {" the depth goes 1, 2, 1, 0 and the brace decides.
    const std::vector<Case> cases = {
        {"int w);", SignatureAnswer::NotDefinition},
        {"int w) : width(w) {}", SignatureAnswer::Definition},
        {") const", SignatureAnswer::Undecided},
        {") const {", SignatureAnswer::Definition},
        {") = 0;", SignatureAnswer::NotDefinition},
        {") -> int {", SignatureAnswer::Definition},
        {") // a comment {", SignatureAnswer::Undecided},
        {") /* { */ ;", SignatureAnswer::NotDefinition},
        {"const char* s = \")\") {", SignatureAnswer::Definition},
        {"a, (b)) noexcept {", SignatureAnswer::Definition},
        {")) {", SignatureAnswer::NotDefinition},
        {") std::size_t::type {", SignatureAnswer::Definition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SignatureScan scan;
        EXPECT_EQ(c_signature_scan(scan, c.text), c.answer);
    }
}

TEST(CSignatureScan, CarriesCommentsAndDepthAcrossTexts)
{
    SignatureScan scan;
    EXPECT_EQ(c_signature_scan(scan, "int a /* open"), SignatureAnswer::Undecided);
    EXPECT_TRUE(scan.in_comment);
    // The ";" is still inside the comment and the "," is at depth 1, so neither decides; the ")"
    // then brings the depth to 0.
    EXPECT_EQ(c_signature_scan(scan, "still ; */, int b)"), SignatureAnswer::Undecided);
    EXPECT_EQ(scan.depth, 0U);
    EXPECT_EQ(c_signature_scan(scan, "{"), SignatureAnswer::Definition);
}

TEST(CSymbols, WordsContainAny)
{
    const std::vector<std::string_view> words = {"return", "if"};
    EXPECT_TRUE(words_contain_any(words, "  x return\ty"));
    EXPECT_FALSE(words_contain_any(words, "returns iffy"));
}

} // namespace
} // namespace quorv::editor
