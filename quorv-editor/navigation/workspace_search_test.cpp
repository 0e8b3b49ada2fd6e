/*
 * Runs the workspace search over a small folder tree written to disk for each test. The fixture
 * places one name in real code and in spots that must not count, and the tests compare complete,
 * ordered location lists. They cover a run with an inline executor, one with several threads, and
 * the background job whose result arrives over a channel.
 */
#include "quorv-editor/navigation/workspace_search.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// A small C workspace where the name also appears in comments, strings, a binary file, a
/// hidden folder and a UTF-16 file.
class WorkspaceSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.write("src/util.c", "/* compute_total() sums */\n"
                                  "int compute_total(int a)\n"
                                  "{\n"
                                  "    return a;\n"
                                  "}\n");
        m_dir.write("src/main.c", "#include \"util.h\"\n"
                                  "int main(void) {\n"
                                  "    puts(\"int compute_total(int a) {\");\n"
                                  "    // compute_total(2) in a comment\n"
                                  "    int x = compute_total(1);\n"
                                  "    return compute_total(x);\n"
                                  "}\n");
        // The explicit length 29 is needed: the text is 26 chars and three control bytes follow.
        // Without it the string would stop at the NUL and the file would not look binary.
        m_dir.write("src/blob.c", std::string("int compute_total(int a) {\0\1\2", 29));
        m_dir.write(".hidden/copy.c", "int compute_total(int a) {\n}\n");
        // Same name in another language family: the definition search lists it, the usage search
        // must not.
        m_dir.write("docs/notes.py", "def compute_total():\n    pass\n");
        // "compute_total(3);" as UTF-16LE with a byte-order mark.
        std::string utf16 = "\xFF\xFE";
        // UTF-16LE stores an ASCII char as its own byte followed by a zero byte.
        for (const char c : std::string_view("int y = compute_total(3);\n")) {
            utf16.push_back(c);
            utf16.push_back('\0');
        }
        m_dir.write("src/wide.c", utf16);
    }

    WorkspaceSearchResult run(WorkspaceSearchKind kind, JobExecutor& executor)
    {
        WorkspaceSearchRequest request;
        request.kind = kind;
        request.roots = {m_dir.path().string()};
        request.name = "compute_total";
        request.language = syntax::syntax_builtin_language_by_id("c");
        return workspace_search_run(request, executor, CancelToken());
    }

    std::string path(std::string_view relative) const { return (m_dir.path() / relative).string(); }

    testing::TempDir m_dir;
};

TEST_F(WorkspaceSearchTest, DefinitionsSkipStringsCommentsAndBinaryFiles)
{
    InlineExecutor executor;
    const WorkspaceSearchResult result = run(WorkspaceSearchKind::Definitions, executor);
    const std::vector<WorkspaceLocation> expected = {
        {path("docs/notes.py"), 0, 4},
        {path("src/util.c"), 1, 4},
    };
    EXPECT_EQ(result.locations, expected);
    // The C file stays for "cpp" because the two are one family; the Python file goes.
    const std::vector<WorkspaceLocation> same_family =
        keep_language_family(result.locations, "cpp");
    ASSERT_EQ(same_family.size(), 1U);
    EXPECT_EQ(same_family[0].path, path("src/util.c"));
}

// Neither the definition line in util.c nor the string and comment in main.c counts as a use. The
// hit in wide.c at column 8 shows that the byte-order mark takes up no column.
TEST_F(WorkspaceSearchTest, UsagesListEveryRealUse)
{
    ThreadExecutor executor(3);
    const WorkspaceSearchResult result = run(WorkspaceSearchKind::Usages, executor);
    const std::vector<WorkspaceLocation> expected = {
        {path("src/main.c"), 4, 12},
        {path("src/main.c"), 5, 11},
        {path("src/wide.c"), 0, 8},
    };
    EXPECT_EQ(result.locations, expected);
}

TEST_F(WorkspaceSearchTest, BackgroundJobSendsItsResultUnlessCancelled)
{
    Channel<WorkspaceSearchResult> results;
    WorkspaceSearchRequest request;
    request.roots = {m_dir.path().string()};
    request.name = "compute_total";
    request.language = syntax::syntax_builtin_language_by_id("c");
    // A value other than the default 0, so the check below proves that it was carried through.
    request.generation = 9;
    {
        // The inner scope destroys the executor before the channel is drained; the test relies on
        // its jobs being finished by then.
        ThreadExecutor executor(2);
        workspace_search_start(executor, request, CancelToken(), results);
        // Cancelled before the start, so this second job sends nothing and exactly one result is
        // expected.
        CancelToken cancelled;
        cancelled.cancel();
        workspace_search_start(executor, request, cancelled, results);
    }
    const std::vector<WorkspaceSearchResult> sent = results.drain();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].generation, 9U);
    // The request keeps the default kind, Definitions, so these are the same two hits as in the
    // first test.
    EXPECT_EQ(sent[0].locations.size(), 2U);
}

} // namespace
} // namespace quorv::editor
