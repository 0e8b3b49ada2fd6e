/*
 * Checks the texts built from a selection, first with a table of small cases between two texts,
 * then with a middle text, and last against git. Expected texts are compared whole, so a wrong
 * line ending fails just as a wrong line does. The git test stages hand-written patches in a
 * temporary repository and compares the content of the index with the returned text. It is skipped
 * when git cannot be run.
 */
#include "quorv-core/diff/hunk_selection.h"

#include "quorv-core/testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TEST(HunkSelection, TwoTextCases)
{
    using K = SelectionKind;
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
        // Written in the table as old range, new range, kind and line, counted from 0 with
        // exclusive ends.
        HunkSelection selection;
        std::string applied;
        // Can differ from `new_text` even when nothing is selected: in the last case the unchanged
        // lines a and c come back with the "\r\n" of the old text.
        std::string reverted;
    };
    const Case cases[] = {
        {"whole hunk",
         "a\nb\nc\n",
         "a\nB\nc\n",
         {1, 2, 1, 2, K::WholeHunk, 0},
         "a\nB\nc\n",
         "a\nb\nc\n"},
        {"added line", "a\nc\n", "a\nb\nc\n", {1, 1, 1, 2, K::AddedLine, 1}, "a\nb\nc\n", "a\nc\n"},
        {"removed line",
         "a\nb\nc\n",
         "a\nc\n",
         {1, 2, 1, 1, K::RemovedLine, 1},
         "a\nc\n",
         "a\nb\nc\n"},
        {"one added line of a replacement",
         "a\nb\nc\nd\n",
         "a\nB\nC\nd\n",
         {1, 3, 1, 3, K::AddedLine, 2},
         "a\nb\nc\nC\nd\n",
         "a\nB\nd\n"},
        {"unknown kind acts as added line",
         "a\nc\n",
         "a\nb\nc\n",
         {1, 1, 1, 2, static_cast<K>(7), 1},
         "a\nb\nc\n",
         "a\nc\n"},
        {"line outside its range selects nothing",
         "a\nc\n",
         "a\nb\nc\n",
         {1, 1, 1, 2, K::AddedLine, 5},
         "a\nc\n",
         "a\nb\nc\n"},
        {"whole hunk over a missing ending",
         "a",
         "a\nb",
         {0, 1, 0, 2, K::WholeHunk, 0},
         "a\nb",
         "a"},
        {"filtered line after a line without ending",
         "x\ny",
         "x\ny\nz\n",
         {1, 2, 1, 3, K::AddedLine, 2},
         "x\ny\nz\n",
         "x\ny\n"},
        {"no matching hunk keeps old endings on revert",
         "a\r\nb\r\nc\r\n",
         "a\nB\nc\n",
         {0, 0, 0, 0, K::WholeHunk, 0},
         "a\r\nb\r\nc\r\n",
         "a\r\nB\nc\r\n"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output, as all cases share the same two checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply_hunk_selection(c.old_text, c.new_text, c.selection), c.applied);
        EXPECT_EQ(revert_hunk_selection(c.old_text, c.new_text, c.selection), c.reverted);
    }
}

TEST(HunkSelection, ThreeWayCarriesTheLineIntoTheMiddle)
{
    // Left → middle adds a line at the top, so left line 2 is middle line 3.
    const std::string left = "a\nb\nc\nd\n";
    const std::string middle = "top\na\nb\nc\nd\n";
    const std::string right = "top\na\nb\nd\nnew\n";
    EXPECT_EQ(apply_selection_three_way(left, middle, right, 2, 3, SelectionKind::RemovedLine, 2),
              "top\na\nb\nd\n");
    EXPECT_EQ(apply_selection_three_way(left, middle, right, 4, 5, SelectionKind::AddedLine, 4),
              "top\na\nb\nc\nd\nnew\n");
    // The range spans the whole right text, so both hunks are applied, also the removal of c with
    // its empty new range.
    EXPECT_EQ(apply_selection_three_way(left, middle, right, 0, 5, SelectionKind::WholeHunk, 0),
              right);
    // The left line 0 lies... unchanged; a removed line inside a left → middle change selects
    // nothing.
    const std::string changed_middle = "a\nB\nc\nd\n";
    EXPECT_EQ(
        apply_selection_three_way(left, changed_middle, right, 1, 2, SelectionKind::RemovedLine, 1),
        changed_middle);
    // Reverting the staged top line.
    EXPECT_EQ(revert_selection_three_way(left, middle, right, 0, 0, SelectionKind::AddedLine, 0),
              left);
    // The added line has the empty range [0, 0) in the left text, and an empty range meets a hunk
    // that it touches.
    EXPECT_EQ(revert_selection_three_way(left, middle, right, 0, 0, SelectionKind::WholeHunk, 0),
              left);
}

TEST(HunkSelection, CoverageAgainstTheMiddle)
{
    using Kind = HunkCoverage::Kind;
    const std::string left = "a\nb\nc\n";
    const std::string right = "a\nB\nC\n";
    const auto hunks = diff_text_lines(left, right);
    // Both changed lines are neighbours and form one hunk, so index 0 below exists.
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks_against_middle(left, left, right, hunks)[0].kind, Kind::Uncovered);
    EXPECT_EQ(hunks_against_middle(left, right, right, hunks)[0].kind, Kind::Covered);
    // The middle has taken B but still has c, so offset 1 is reported on both sides: as an old
    // line left and as a new line missing.
    const auto partly = hunks_against_middle(left, "a\nB\nc\n", right, hunks)[0];
    EXPECT_EQ(partly, (HunkCoverage{Kind::Partly, {1}, {1}}));
}

// Real git as the reference for staging and unstaging single lines.
class HunkSelectionGit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (std::system("git --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "git is not installed";
        // `git commit` needs an identity, and setting it in the repository makes the test
        // independent of the user's configuration.
        run("git init -q . && git config user.name T && git config user.email t@example.com");
    }

    // Runs a shell command inside the temporary directory and returns its standard output. A
    // failing command is recorded as a test failure, but the test goes on with the output read so
    // far.
    std::string run(const std::string& command)
    {
        const std::string full = "cd '" + m_dir.path().string() + "' && " + command;
        std::string output;
        FILE* pipe = popen(full.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr)
            return output;
        char buffer[4096];
        std::size_t n = 0;
        // The output is read to its end before `pclose`, which waits for the command to exit.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
        return output;
    }

    testing::TempDir m_dir;
};

TEST_F(HunkSelectionGit, StagingAndUnstagingOneLineMatchesGitApply)
{
    const std::string head = "one\ntwo\nthree\nfour\nfive\n";
    const std::string work = "one\nTWO\nTHREE\nfour\nfive\n";
    m_dir.write("f.txt", head);
    run("git add f.txt && git commit -q -m base");
    m_dir.write("f.txt", work);

    // The hunk as git shows it, then edited the way interactive staging edits it to stage only
    // the line THREE: removed lines become context, the other added line is dropped.
    EXPECT_NE(run("git diff -U1 f.txt")
                  .find("@@ -1,4 +1,4 @@\n one\n-two\n-three\n+TWO\n+THREE\n four\n"),
              std::string::npos);
    // The new side counts five lines instead of four, as both old lines stay and THREE is added.
    m_dir.write("stage.patch", "--- a/f.txt\n+++ b/f.txt\n"
                               "@@ -1,4 +1,5 @@\n one\n two\n three\n+THREE\n four\n");
    const std::string staged =
        apply_selection_three_way(head, head, work, 1, 3, SelectionKind::AddedLine, 2);
    // With `--cached` only the index changes, and `git show :f.txt` prints the file from there.
    run("git apply --cached stage.patch");
    EXPECT_EQ(run("git show :f.txt"), staged);

    // Unstage it again: the middle text is the index now.
    const std::string unstaged =
        revert_selection_three_way(head, staged, work, 1, 3, SelectionKind::AddedLine, 2);
    run("git apply --cached -R stage.patch");
    EXPECT_EQ(run("git show :f.txt"), unstaged);
    EXPECT_EQ(unstaged, head);

    // Stage one removed line: the other removed line stays as context.
    m_dir.write("remove.patch", "--- a/f.txt\n+++ b/f.txt\n"
                                "@@ -1,4 +1,3 @@\n one\n-two\n three\n four\n");
    const std::string removed =
        apply_selection_three_way(head, head, work, 1, 3, SelectionKind::RemovedLine, 1);
    run("git apply --cached remove.patch");
    EXPECT_EQ(run("git show :f.txt"), removed);
}

} // namespace
} // namespace quorv::core
