/*
 * Runs small documents in several languages through document_symbols and compares the whole
 * outline, so an extra symbol fails a test just as a lost one does. The expected rows use line
 * numbers counted from 0, and the samples mix real declarations with look-alikes that must stay
 * out. Further tests cover the choice of an enclosing function range. The last ones send outline
 * requests through executors and read the results back from a channel.
 */
#include "quorv-editor/symbols/document_symbols.h"

#include "quorv-core/job_executor.h"
#include "quorv-editor/symbols/outline_job.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// One row of an expected outline: name, line, depth, kind, detail ("" for none).
struct Row {
    std::string name;
    std::uint64_t line;
    std::uint64_t depth;
    SymbolKind kind;
    std::string detail;

    friend bool operator==(const Row&, const Row&) = default;
};

// Lets the test library print readable rows when two outlines differ; it finds this operator
// because it shares Row's namespace.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name << " line " << row.line << " depth " << row.depth << " kind "
               << static_cast<int>(row.kind) << " detail '" << row.detail << "'";
}

std::vector<Row> outline(std::string_view id, std::string_view text)
{
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(id);
    // ASSERT_NE cannot be used in a function that returns a value, so the check is followed by an
    // early return that avoids the null dereference.
    EXPECT_NE(language, nullptr) << id;
    std::vector<Row> rows;
    if (language == nullptr)
        return rows;
    for (const OutlineSymbol& s : document_symbols(core::Rope(text), *language))
        rows.push_back({s.name, s.line, s.depth, s.kind, s.detail.value_or("")});
    return rows;
}

using K = SymbolKind;

TEST(DocumentSymbols, CTypedefsGlobalsAndFunctions)
{
    const char* text = "#include <stdio.h>\n"
                       "typedef struct {\n"
                       "    int x;\n"
                       "} point_t;\n"
                       "typedef int (*handler_t)(int);\n"
                       "typedef unsigned long size;\n"
                       "struct {\n"
                       "    int x;\n"
                       "} origin;\n"
                       "int counter = 0;\n"
                       "struct node;\n"
                       "a * b = c;\n"
                       "static int\n"
                       "compute (int a)\n"
                       "{\n"
                       "    return a;\n"
                       "}\n"
                       "__attribute__((noreturn)) void die(const char *m) {\n"
                       "}\n"
                       "/* a comment\n"
                       "int hidden(void) {\n"
                       "*/\n"
                       "#define MAX 4\n";
    const std::vector<Row> expected = {
        {"point_t", 3, 0, K::Type, ""},     {"handler_t", 4, 0, K::Type, ""},
        {"size", 5, 0, K::Type, ""},        {"origin", 8, 0, K::Variable, ""},
        {"counter", 9, 0, K::Variable, ""}, {"compute", 13, 0, K::Function, ""},
        {"die", 17, 0, K::Function, ""},    {"MAX", 22, 0, K::Variable, ""},
    };
    EXPECT_EQ(outline("c", text), expected);
}

TEST(DocumentSymbols, CppClassMembersLookAhead)
{
    const char* text = "class Widget {\n"
                       "public:\n"
                       "    Widget(int w);\n"
                       "    Widget(int w) : width(w) {}\n"
                       "    int area() const\n"
                       "    {\n"
                       "        return compute(x);\n"
                       "    }\n"
                       "    virtual void draw() = 0;\n"
                       "    void paint(int a,\n"
                       "               int b) {\n"
                       "    }\n"
                       "};\n";
    const std::vector<Row> expected = {
        {"Widget", 0, 0, K::Type, ""},
        {"Widget", 3, 1, K::Method, "Widget"},
        {"area", 4, 1, K::Method, "Widget"},
        {"paint", 9, 1, K::Method, "Widget"},
    };
    EXPECT_EQ(outline("cpp", text), expected);
}

TEST(DocumentSymbols, CppMemberWithoutDecisionWithinSixteenLines)
{
    std::string text = "class Big {\n    int run(\n";
    for (int k = 0; k < 17; ++k)
        text += "        int a\n";
    text += "    ) {}\n};\n";
    const std::vector<Row> expected = {{"Big", 0, 0, K::Type, ""}};
    EXPECT_EQ(outline("cpp", text), expected);
}

TEST(DocumentSymbols, RustImplBlocksAndGoReceivers)
{
    const char* rust = "pub struct Wrapper<T>(T);\n"
                       "impl<T> Display for Wrapper<T> {\n"
                       "    fn fmt(&self) {}\n"
                       "}\n"
                       "mod tests {\n"
                       "    fn check() {}\n"
                       "}\n"
                       "const LIMIT: u32 = 4;\n";
    // An impl block and a mod are both modules, so the functions inside become methods and take
    // the module's name as their detail.
    const std::vector<Row> rust_expected = {
        {"Wrapper", 0, 0, K::Type, ""},
        {"Display for Wrapper<T>", 1, 0, K::Module, ""},
        {"fmt", 2, 1, K::Method, "Display for Wrapper<T>"},
        {"tests", 4, 0, K::Module, ""},
        {"check", 5, 1, K::Method, "tests"},
        {"LIMIT", 7, 0, K::Variable, ""},
    };
    EXPECT_EQ(outline("rust", rust), rust_expected);

    const char* go = "package main\n"
                     "type Server struct {\n"
                     "}\n"
                     "func (s *Server) Start() {\n"
                     "}\n"
                     "// func (s *Server) Hidden() {\n"
                     "func main() {\n"
                     "}\n";
    const std::vector<Row> go_expected = {
        {"Server", 1, 0, K::Type, ""},
        {"Start", 3, 0, K::Method, "Server"},
        {"main", 6, 0, K::Function, ""},
    };
    EXPECT_EQ(outline("go", go), go_expected);
}

TEST(DocumentSymbols, MarkdownHeadingsNestAndFencesHide)
{
    const char* text = "# A\n"
                       "## B\n"
                       "```\n"
                       "# not a heading\n"
                       "~~~~\n"
                       "# C\n";
    const std::vector<Row> expected = {
        {"A", 0, 0, K::Heading, ""},
        {"B", 1, 1, K::Heading, "A"},
        {"C", 5, 0, K::Heading, ""},
    };
    EXPECT_EQ(outline("markdown", text), expected);
}

TEST(DocumentSymbols, SqlYamlAndTomlStayFlat)
{
    const char* sql = "-- create table hidden (\n"
                      "CREATE TABLE users (\n"
                      "  id int\n"
                      ");\n"
                      "create or replace function total() returns int\n";
    const std::vector<Row> sql_expected = {
        {"users", 1, 0, K::Type, ""},
        {"total", 4, 0, K::Function, ""},
    };
    EXPECT_EQ(outline("sql", sql), sql_expected);

    const char* yaml = "name: app\n"
                       "# comment: x\n"
                       "services:\n"
                       "  web: {}\n"
                       "'quoted': 1\n";
    // The indented "web" key gives no row, and a quoted key keeps its quotes in the name.
    const std::vector<Row> yaml_expected = {
        {"name", 0, 0, K::Section, ""},
        {"services", 2, 0, K::Section, ""},
        {"'quoted'", 4, 0, K::Section, ""},
    };
    EXPECT_EQ(outline("yaml", yaml), yaml_expected);

    const char* toml = "[package]\nname = 1\n  [dependencies]\n";
    // The indented header still has depth 0 and no detail, because sections are not containers.
    const std::vector<Row> toml_expected = {
        {"package", 0, 0, K::Section, ""},
        {"dependencies", 2, 0, K::Section, ""},
    };
    EXPECT_EQ(outline("toml", toml), toml_expected);
}

TEST(DocumentSymbols, PythonDocstringsAndNesting)
{
    const char* text = "class Shape:\n"
                       "    \"\"\"One line docstring.\"\"\"\n"
                       "    def area(self):\n"
                       "        def inner():\n"
                       "            pass\n"
                       "        x = \"\"\"\n"
                       "def hidden():\n"
                       "\"\"\"\n"
                       "# def commented():\n"
                       "LIMIT = 3\n";
    const std::vector<Row> expected = {
        {"Shape", 0, 0, K::Type, ""},
        {"area", 2, 1, K::Method, "Shape"},
        {"inner", 3, 2, K::Function, "area"},
        {"LIMIT", 9, 0, K::Variable, ""},
    };
    EXPECT_EQ(outline("python", text), expected);
}

TEST(DocumentSymbols, LuaLongBracketsSkipUntilClosed)
{
    const char* text = "local x = [==[ open\n"
                       "function hidden()\n"
                       "]==]\n"
                       "--[[ comment\n"
                       "function also_hidden()\n"
                       "]]\n"
                       "function shown()\n";
    const std::vector<Row> expected = {
        {"shown", 6, 0, K::Function, ""},
    };
    EXPECT_EQ(outline("lua", text), expected);
}

TEST(DocumentSymbols, ArktsDropsCallsNestedInFunctions)
{
    const char* text = "struct Page {\n"
                       "  build() {\n"
                       "    Column() {\n"
                       "    }\n"
                       "    function update() {\n"
                       "    }\n"
                       "  }\n"
                       "}\n";
    const std::vector<Row> expected = {
        {"Page", 0, 0, K::Type, ""},
        {"build", 1, 1, K::Method, "Page"},
        {"update", 4, 2, K::Function, "build"},
    };
    EXPECT_EQ(outline("arkts", text), expected);
}

TEST(DocumentSymbols, EmptyTextAndEnclosingFunctionRange)
{
    const syntax::LanguageDef& python = *syntax::syntax_builtin_language_by_id("python");
    EXPECT_TRUE(document_symbols(core::Rope(""), python).empty());

    const core::Rope text("def outer():\n"
                          "    def inner():\n"
                          "        pass\n"
                          "    return 1\n");
    const std::vector<LineRangeCandidate> ranges = {{0, 3}, {1, 2}, {2, 3}};
    // Line 1 opens the inner function; its own range does not count, the outer one does.
    const std::optional<LineRangeCandidate> at_inner =
        enclosing_function_range(text, python, ranges, 1);
    ASSERT_TRUE(at_inner);
    EXPECT_EQ(at_inner->first, 0U);
    const std::optional<LineRangeCandidate> in_inner =
        enclosing_function_range(text, python, ranges, 2);
    ASSERT_TRUE(in_inner);
    EXPECT_EQ(in_inner->first, 1U);
    EXPECT_FALSE(enclosing_function_range(text, python, ranges, 0));
}

TEST(OutlineJob, SendsTheSnapshotsSymbolsUnlessCancelled)
{
    InlineExecutor executor;
    Channel<OutlineResult> results;
    core::Rope text("fn main() {}\n");
    // The request takes its copy of the text before the insert below, so only "main" may appear in
    // the result.
    OutlineRequest request{7, 3, text, syntax::syntax_builtin_language_by_id("rust")};
    text.insert(CharIndex(0), "fn first() {}\n"); // the job reads its snapshot, not this
    outline_job_start(executor, request, CancelToken(), results);
    // Draining here also empties the channel, so the later check for an empty one speaks only for
    // the cancelled job.
    std::vector<OutlineResult> sent = results.drain();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].document_id, 7U);
    EXPECT_EQ(sent[0].version, 3U);
    ASSERT_EQ(sent[0].symbols.size(), 1U);
    EXPECT_EQ(sent[0].symbols[0].name, "main");

    CancelToken cancelled;
    // Cancelled before the start, so the same request that gave a result above must now send
    // nothing.
    cancelled.cancel();
    outline_job_start(executor, request, cancelled, results);
    EXPECT_TRUE(results.drain().empty());
}

TEST(OutlineJob, RunsOnAnotherThread)
{
    // Declared outside the block so that it outlives the executor. The worker has ended by the
    // time the channel is drained, so the test needs no waiting.
    Channel<OutlineResult> results;
    {
        ThreadExecutor executor(2);
        OutlineRequest request{1, 1, core::Rope("# A\n## B\n"),
                               syntax::syntax_builtin_language_by_id("markdown")};
        outline_job_start(executor, request, CancelToken(), results);
    } // joins the worker
    std::vector<OutlineResult> sent = results.drain();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].symbols.size(), 2U);
}

} // namespace
} // namespace quorv::editor
