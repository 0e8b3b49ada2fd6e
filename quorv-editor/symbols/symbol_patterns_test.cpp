/*
 * Checks the table of symbol patterns and the line matcher built on it. The first two tests work
 * on the patterns themselves: each stored text is expanded and compiled, and the identifier set is
 * probed through the Variable pattern. The next one sends sample lines with a language id through
 * match_line_symbol and compares the whole LineSymbol, so a wrong column, level, kind or detail
 * fails as surely as a wrong name. The last covers indent_width, which supplies the level of
 * symbols other than headings.
 */
#include "quorv-editor/symbols/symbol_patterns.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Compiles from the stored text and not through symbol_pattern, where a text that does not compile
// is a program fault; here it ends as a test failure with the expanded pattern in the trace.
TEST(SymbolPatterns, EveryExpandedPatternCompiles)
{
    for (std::size_t k = 0; k < symbol_pattern_count; ++k) {
        const std::string expanded =
            expand_symbol_pattern(symbol_pattern_text(static_cast<SymbolPattern>(k)));
        SCOPED_TRACE(expanded);
        // A placeholder left unexpanded would still compile, as plain letters, so the compile
        // check alone would not notice it.
        EXPECT_EQ(expanded.find("IDENT"), std::string::npos);
        EXPECT_EQ(expanded.find("ANNOTATIONS"), std::string::npos);
        Result<search::CaptureRegex> compiled = search::CaptureRegex::compile(expanded);
        ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
        // line_symbol_from_captures reads the group called "name", so a pattern that yields a
        // symbol must have one. CTypeLine and CAttribute are the two without it, and the
        // comparison below also fails if either gains one.
        const bool named = static_cast<SymbolPattern>(k) != SymbolPattern::CTypeLine &&
                           static_cast<SymbolPattern>(k) != SymbolPattern::CAttribute;
        EXPECT_EQ(compiled.value().group_number("name").has_value(), named);
    }
}

TEST(SymbolPatterns, IdentifierSetLeavesOutLeadingDigits)
{
    const search::CaptureRegex& variable = symbol_pattern(SymbolPattern::Variable);
    EXPECT_TRUE(variable.is_match("let $x"));
    EXPECT_TRUE(variable.is_match("let _1"));
    EXPECT_TRUE(variable.is_match("let Größe"));
    // A digit may follow the first char, as in "_1", but may not be the first, whether it is ASCII
    // or not.
    EXPECT_FALSE(variable.is_match("let 1x"));
    EXPECT_FALSE(variable.is_match("let ٣x")); // a non-ASCII decimal digit
}

// One line and what it declares in a language; nullopt means that the line declares nothing.
struct LineCase {
    const char* language;
    const char* line;
    std::optional<LineSymbol> expected;
};

// The arguments stand in the member order of LineSymbol. Column and level are both plain integers,
// so swapping them compiles and shows only as a failed comparison.
LineSymbol sym(const char* name, std::uint64_t column, std::uint64_t level, SymbolKind kind,
               std::optional<std::string> detail = std::nullopt)
{
    return LineSymbol{name, column, level, kind, std::move(detail)};
}

TEST(MatchLineSymbol, LanguageRulesAndGenericRules)
{
    // Column counts the chars before the name, while level is the indent width with a tab as 4:
    // "\t  def run(self):" has its name at 1 + 2 + 4 = 7 but level 4 + 2 = 6. For a heading the
    // level is the number of marks, so "## Title ##" gives 2. A Go receiver loses its star and
    // type arguments in the detail, and a Rust impl keeps "Trait for S" as its name without the
    // where clause.
    const std::vector<LineCase> cases = {
        {"rust", "pub(super) async unsafe fn run<T>(", sym("run", 27, 0, SymbolKind::Function)},
        {"rust", "impl<T> Display for Wrapper<T> {",
         sym("Display for Wrapper<T>", 8, 0, SymbolKind::Module)},
        {"rust", "    impl Trait for S where S: Copy",
         sym("Trait for S", 9, 4, SymbolKind::Module)},
        {"go", "func (s *Server) Start() {", sym("Start", 17, 0, SymbolKind::Method, "Server")},
        {"go", "func (l List[T]) Len() int {", sym("Len", 17, 0, SymbolKind::Method, "List")},
        {"go", "func main() {", sym("main", 5, 0, SymbolKind::Function)},
        {"java", "    @Override public void run() {", sym("run", 26, 4, SymbolKind::Function)},
        {"java", "    if (x) {", std::nullopt},
        {"java", "    foo(bar);", std::nullopt},
        {"c", "struct point p;", std::nullopt},
        {"c", "struct point {", sym("point", 7, 0, SymbolKind::Type)},
        {"c", "struct point", sym("point", 7, 0, SymbolKind::Type)},
        {"c", "struct point // the point", sym("point", 7, 0, SymbolKind::Type)},
        {"c", "return foo(x)", std::nullopt},
        {"c", "static int compute(int a)", sym("compute", 11, 0, SymbolKind::Function)},
        {"c", "#define MAX 10", sym("MAX", 8, 0, SymbolKind::Variable)},
        {"markdown", "## Title ##", sym("Title", 3, 2, SymbolKind::Heading)},
        {"markdown", "####### seven", std::nullopt},
        {"markdown", "##", std::nullopt},
        {"markdown", "## ", std::nullopt},
        {"yaml", "  indented: 1", std::nullopt},
        {"yaml", "\"quoted key\": 1", sym("\"quoted key\"", 0, 0, SymbolKind::Section)},
        {"yaml", "plain:", sym("plain", 0, 0, SymbolKind::Section)},
        {"sql", "CREATE OR REPLACE FUNCTION public.total(",
         sym("public.total", 27, 0, SymbolKind::Function)},
        {"sql", "create table if not exists t1 (", sym("t1", 27, 0, SymbolKind::Type)},
        {"makefile", ".PHONY: all", std::nullopt},
        {"makefile", "all: build", sym("all", 0, 0, SymbolKind::Function)},
        {"makefile", "X := 1", std::nullopt},
        {"jai", "main :: () {", sym("main", 0, 0, SymbolKind::Function)},
        {"jai", "Vec :: struct {", sym("Vec", 0, 0, SymbolKind::Type)},
        {"jai", "Basic :: #import \"Basic\";", sym("Basic", 0, 0, SymbolKind::Module)},
        {"jai", "count : int = 0;", sym("count", 0, 0, SymbolKind::Variable)},
        {"jai", "    count : int = 0;", std::nullopt},
        {"shell", "build() {", sym("build", 0, 0, SymbolKind::Function)},
        {"shell", "function deploy {", sym("deploy", 9, 0, SymbolKind::Function)},
        {"toml", "[[bin]]", sym("bin", 2, 0, SymbolKind::Section)},
        {"ini", "  [ core ]", sym("core", 4, 2, SymbolKind::Section)},
        {"python", "MAX_SIZE = 10", sym("MAX_SIZE", 0, 0, SymbolKind::Variable)},
        {"python", "x == 1", std::nullopt},
        {"python", "\tdef run(self):", sym("run", 5, 4, SymbolKind::Function)},
        {"python", "\t  def run(self):", sym("run", 7, 6, SymbolKind::Function)},
        {"javascript", "export const add = (a, b) => a + b",
         sym("add", 13, 0, SymbolKind::Function)},
        {"typescript", "const handler = async function () {",
         sym("handler", 6, 0, SymbolKind::Function)},
        {"kotlin", "data class Point(val x: Int)", sym("Point", 11, 0, SymbolKind::Type)},
        {"elixir", "  defmodule Foo do", std::nullopt},
        {"json", "const x = 1", std::nullopt},
        {"javascript", "function* gen() {", sym("gen", 10, 0, SymbolKind::Function)},
        {"ruby", "module Größe", sym("Größe", 7, 0, SymbolKind::Module)},
    };
    for (const LineCase& c : cases) {
        // A mismatch does not stop the loop, so the trace has to say which language and line it
        // belongs to.
        SCOPED_TRACE(std::string(c.language) + ": " + c.line);
        EXPECT_EQ(match_line_symbol(c.line, c.language), c.expected);
    }
}

TEST(MatchLineSymbol, IndentWidthCountsTabsAsFour)
{
    EXPECT_EQ(indent_width("\tx"), 4U);
    EXPECT_EQ(indent_width("\t  x"), 6U);
    // U+3000 takes three bytes in UTF-8 but is one white-space char, so it counts 1.
    EXPECT_EQ(indent_width("\u3000x"), 1U);
    EXPECT_EQ(indent_width(""), 0U);
}

} // namespace
} // namespace quorv::editor
