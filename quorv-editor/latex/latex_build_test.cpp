/*
 * Checks the LaTeX build from its parsers up to whole runs of `latex_build_run`. The progress
 * reader, the log parser and the output folder name are tested as plain calls. The fixture tests
 * build in a temporary folder, mostly with a shell script in place of latexmk that records its
 * arguments, and the last one uses the installed latexmk. A build blocks until it ends, so a test
 * fills a request, runs it and then drains the channel the fixture shares with its requests.
 * Draining between builds keeps an earlier result from being read as the next one's.
 */
#include "quorv-editor/latex/latex_build.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorv::testing::TempDir;

// Null when the events hold no result, which is how a cancelled build is recognised. If there were
// several results the last would win.
std::shared_ptr<const LatexBuildResult> finished_of(const std::vector<LatexBuildEvent>& events)
{
    std::shared_ptr<const LatexBuildResult> result;
    for (const LatexBuildEvent& event : events) {
        if (auto* done = std::get_if<std::shared_ptr<const LatexBuildResult>>(&event))
            result = *done;
    }
    return result;
}

// Keeps the order of sending, so `back()` is the last status the tool reached.
std::vector<LatexProgress> progress_of(const std::vector<LatexBuildEvent>& events)
{
    std::vector<LatexProgress> out;
    for (const LatexBuildEvent& event : events) {
        if (auto* progress = std::get_if<LatexProgress>(&event))
            out.push_back(*progress);
    }
    return out;
}

class LatexBuild : public ::testing::Test {
protected:
    // `document` need not exist on disk: the build gets its content from `text`, as an editor with
    // unsaved edits would pass it. HOME and LATEXMKRCSYS point away from the machine's own
    // latexmkrc files, which could otherwise change the arguments the tests compare.
    LatexBuildRequest request_for(const fs::path& document, std::string text)
    {
        LatexBuildRequest request;
        // The fixture keeps its own handle to the channel, since the request is moved into the
        // build and can't be asked afterwards.
        request.events = events;
        request.document = document;
        request.base_dir = dir.path() / "cache";
        request.text = std::make_shared<const std::string>(std::move(text));
        request.env = shell_env_new(EnvVars{{"PATH", "/usr/bin:/bin"},
                                            {"HOME", (dir.path() / "home").string()},
                                            {"LATEXMKRCSYS", "/nonexistent"}});
        request.request_id = {1, 2, 3};
        return request;
    }

    // A stand-in for latexmk that records its arguments and prints `output`.
    void fake_tool(LatexBuildRequest& request, const std::string& output, int status = 0)
    {
        // `output` is shell code, not plain text, so a test can also sleep, write to stderr or
        // `exec`. printf repeats its format for each argument, giving one per line, and `>`
        // replaces the record of the run before. The script path is the same for every request, so
        // call this right before the build it is meant for.
        fs::path script = dir.write(
            "bin/latexmk", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir.path() / "argv").string() +
                               "'\n" + output + "\nexit " + std::to_string(status) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        request.configured_tool = script.string();
    }

    // The arguments of the latest run of the script; empty if it has not run yet, in which case a
    // check that an option is absent proves nothing.
    std::vector<std::string> recorded_args()
    {
        std::ifstream in(dir.path() / "argv");
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    bool has_arg(std::string_view arg)
    {
        std::vector<std::string> args = recorded_args();
        return std::find(args.begin(), args.end(), arg) != args.end();
    }

    TempDir dir;
    Channel<LatexBuildEvent> events;
};

TEST(LatexProgressReader, PassesAndPagesAreReportedOnChange)
{
    LatexProgressReader reader;
    using Kind = LatexProgress::Kind;
    // The reader carries state from one call to the next, so the order of these calls matters.
    // "Rerunn" is half a line and changes nothing; the next chunk completes it, `\r` ends it, and
    // the pass goes from 1 to 2.
    EXPECT_EQ(reader.take("Run number 1 of rule 'pdflatex'\n"), (LatexProgress{Kind::Run, {}, 1}));
    EXPECT_EQ(reader.take("note: Rerunn"), std::nullopt);
    EXPECT_EQ(reader.take("ing TeX because\r"), (LatexProgress{Kind::Run, {}, 2}));
    // Two pages in one chunk give one event, for the later page, even before its bracket closes.
    // The next chunk names page 12 again, which is no change and so gives nothing.
    EXPECT_EQ(reader.take("[11] [12"), (LatexProgress{Kind::Page, {}, 12}));
    EXPECT_EQ(reader.take("] [12\n"), std::nullopt);
    EXPECT_EQ(reader.take("note: downloading  fonts.tar \n"),
              (LatexProgress{Kind::Downloading, "fonts.tar", 0}));
}

TEST(LatexLog, DiagnosticsJoinWrappedLinesAndFindTheirLines)
{
    // Builds the prefix `./ch/intro.tex:12:`, 14 + 4 = 18 characters. With the space and 60 more
    // it makes a line of exactly 79, the length at which the log wraps, so "continued" belongs to
    // it.
    std::string wrapped(79, 'w');
    wrapped.replace(0, 13, "./ch/intro.tex");
    wrapped.replace(14, 4, ":12:");
    std::string log = "! Undefined control sequence.\n"
                      "<recently read> \\foo\n"
                      "l.7 \\foo\n" +
                      wrapped.substr(0, 18) + " " + std::string(60, 'w') + "\n" +
                      "continued\n"
                      "! Undefined control sequence.\n"
                      "l.7 \\foo\n";
    std::vector<LatexDiagnostic> found = latex_log_diagnostics(log, "/p");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (LatexDiagnostic{7, "Undefined control sequence.", std::nullopt}));
    // Paths compare by their elements, so this also requires the leading `./` to be gone after
    // joining with `/p`.
    EXPECT_EQ(found[1].file, fs::path("/p/ch/intro.tex"));
    EXPECT_EQ(found[1].line, 12u);
    EXPECT_TRUE(found[1].message.ends_with("wcontinued"));
}

TEST(LatexOutputDir, OneFolderPerRootPath)
{
    fs::path a = latex_output_dir("/cache", "/x/main.tex");
    EXPECT_EQ(a, latex_output_dir("/cache", "/x/main.tex"));
    EXPECT_NE(a, latex_output_dir("/cache", "/y/main.tex"));
    EXPECT_EQ(a.parent_path(), fs::path("/cache/latex"));
    EXPECT_TRUE(a.filename().string().starts_with("main-"));
    // "main-" is 5 characters and the hash 16.
    EXPECT_EQ(a.filename().string().size(), 5u + 16u);
    EXPECT_TRUE(latex_output_dir("/cache", "/x/README").filename().string().starts_with("README-"));
}

TEST_F(LatexBuild, EnginesProjectRcApprovalAndProgress)
{
    fs::path root = dir.write("doc/main.tex", "");
    // The root on disk is empty, so the engine can only come from this text. The magic comment
    // counts even after blank lines.
    std::string text = "\n\n% !TEX program = lualatex\n\\documentclass{article}\n";
    LatexBuildRequest first = request_for(root, text);
    fake_tool(first, "echo 'Run number 1 of rule x'; echo 'note: Rerunning TeX'; printf '[12]'");
    latex_build_run(std::move(first));
    std::vector<LatexBuildEvent> got = events.drain();
    // How the output falls into chunks decides which steps are seen; the last one always is.
    std::vector<LatexProgress> steps = progress_of(got);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), (LatexProgress{LatexProgress::Kind::Page, {}, 12}));
    auto result = finished_of(got);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->request_id, (std::array<std::uint64_t, 3>{1, 2, 3}));
    ASSERT_TRUE(result->invocation);
    EXPECT_EQ(result->invocation->working_dir, root.parent_path());
    EXPECT_TRUE(has_arg("-lualatex"));
    EXPECT_TRUE(has_arg("-no-shell-escape"));
    EXPECT_TRUE(has_arg("./main.tex"));
    EXPECT_FALSE(has_arg("-norc"));
    ASSERT_TRUE(result->outcome);
    // The script exits with 0 but writes no PDF: success of the tool alone does not count as a
    // PDF.
    EXPECT_FALSE(result->outcome->pdf_produced);

    std::string rc = "$pdf_mode = 5;\n";
    dir.write("doc/.latexmkrc", rc);
    dir.write("home/.latexmkrc", "");
    LatexBuildRequest unapproved = request_for(root, "\\documentclass{article}");
    fake_tool(unapproved, "");
    latex_build_run(std::move(unapproved));
    result = finished_of(events.drain());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->skipped_rc, (LatexRc{root.parent_path(), rc}));
    // `-norc` turns off the automatic reading of rc files, so the user's own one in HOME has to be
    // named again with `-r`. The project's file is not run, yet its `$pdf_mode = 5` still selects
    // `-xelatex`.
    std::vector<std::string> args = recorded_args();
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], "-norc");
    EXPECT_EQ(args[1], "-r");
    EXPECT_EQ(args[2], (dir.path() / "home/.latexmkrc").string());
    EXPECT_EQ(args[3], "-xelatex");

    LatexBuildRequest approved = request_for(root, "\\documentclass{article}");
    approved.approved_rcs = {LatexRc{root.parent_path(), rc}};
    fake_tool(approved, "");
    latex_build_run(std::move(approved));
    result = finished_of(events.drain());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->skipped_rc);
    // The record of the previous run holds `-norc` and `-xelatex`, so these checks also show that
    // the tool ran again. With the approved rc in force no engine option is passed, leaving the
    // choice to the rc.
    EXPECT_FALSE(has_arg("-norc"));
    EXPECT_FALSE(has_arg("-xelatex"));
    EXPECT_FALSE(has_arg("-pdf"));

    LatexBuildRequest changed = request_for(root, "\\documentclass{article}");
    // Same folder but other content than the file on disk, so the approval does not apply.
    changed.approved_rcs = {LatexRc{root.parent_path(), "$pdf_mode = 4;\n"}};
    fake_tool(changed, "");
    latex_build_run(std::move(changed));
    EXPECT_TRUE(has_arg("-norc"));
}

TEST_F(LatexBuild, NoToolNoRootAndAFailingTool)
{
    LatexBuildRequest missing = request_for(dir.path() / "a.tex", "\\documentclass{article}");
    missing.configured_tool = "no-such-latex";
    latex_build_run(std::move(missing));
    auto result = finished_of(events.drain());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->tool, (LatexTool{LatexTool::Kind::Unresolved, {}, {}, "no-such-latex"}));
    EXPECT_FALSE(result->invocation);

    // From `p/q/r/s` up to `p` is three folders, beyond the search; the later case has its root
    // one folder up and finds it.
    fs::path chapter = dir.write("p/q/r/s/ch.tex", "");
    dir.write("p/main.tex", "\\documentclass{book}\\input{q/r/s/ch}");
    LatexBuildRequest rootless = request_for(chapter, "\\section{A}");
    fake_tool(rootless, "");
    latex_build_run(std::move(rootless));
    result = finished_of(events.drain());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->invocation) << "the root is three folders up";

    fs::path near = dir.write("p/q/r/ch.tex", "");
    dir.write("p/q/main.tex", "\\documentclass{book}\\input{r/ch}");
    LatexBuildRequest failing = request_for(near, "\\section{A}");
    // The failure text is the Latexmk line, neither the blank line after it nor what went to
    // stderr.
    fake_tool(failing, "echo 'first'; echo 'Latexmk: the last words'; echo; echo 'err' >&2", 12);
    latex_build_run(std::move(failing));
    result = finished_of(events.drain());
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->invocation);
    EXPECT_EQ(result->invocation->root, dir.path() / "p/q/main.tex");
    ASSERT_TRUE(result->outcome && result->outcome->failure);
    EXPECT_EQ(result->outcome->failure->text(), "Latexmk: the last words");
}

TEST_F(LatexBuild, ASilentToolIsStoppedAndACancelSendsNoResult)
{
    fs::path root = dir.write("main.tex", "");
    LatexBuildRequest silent = request_for(root, "\\documentclass{article}");
    // `exec` puts sleep in the place of the shell, so stopping the tool leaves no child behind
    // that holds its output open.
    fake_tool(silent, "exec sleep 30");
    silent.stall_limit = 300ms;
    latex_build_run(std::move(silent));
    auto result = finished_of(events.drain());
    ASSERT_TRUE(result && result->outcome && result->outcome->failure);
    EXPECT_EQ(result->outcome->failure->id(), "editor-latex-stalled");

    LatexBuildRequest talking = request_for(root, "\\documentclass{article}");
    // Runs for about 600 ms against a limit of 400 ms, with pauses of only 100 ms: the limit
    // counts from the last output, not from the start.
    fake_tool(talking, "for i in 1 2 3 4 5 6; do echo \"[$i]\"; sleep 0.1; done");
    talking.stall_limit = 400ms;
    latex_build_run(std::move(talking));
    result = finished_of(events.drain());
    ASSERT_TRUE(result && result->outcome);
    EXPECT_FALSE(result->outcome->failure) << "a tool that keeps printing runs on";

    LatexBuildRequest cancelled = request_for(root, "\\documentclass{article}");
    fake_tool(cancelled, "echo 'Run number 1 of rule x'; exec sleep 30");
    // Copied before the request is moved away; cancelling the copy cancels the build.
    CancelToken user = cancelled.cancel;
    // Waits for the first event, so the cancel arrives while the tool is running and not before it
    // starts.
    std::jthread canceller([this, user] {
        if (events.receive_for(10s))
            user.cancel();
    });
    latex_build_run(std::move(cancelled));
    canceller.join();
    EXPECT_FALSE(finished_of(events.drain()));
}

TEST_F(LatexBuild, ARealBuildGivesThePdfItsIndexAndAPlacedError)
{
    // The request configures no tool, so the build has to find latexmk itself through the PATH of
    // `request_for`, which covers /usr/bin.
    if (::access("/usr/bin/latexmk", X_OK) != 0 || ::access("/usr/bin/pdflatex", X_OK) != 0)
        GTEST_SKIP() << "latexmk and pdflatex are not installed";
    fs::path root = dir.write("paper/main.tex", "\\documentclass{article}\n"
                                                "\\begin{document}\n"
                                                "Hello.\n"
                                                "\\input{chapters/intro}\n"
                                                "\\end{document}\n");
    std::string chapter_text = "Intro.\n\n\\undefinedmacro\n";
    fs::path chapter = dir.write("paper/chapters/intro.tex", chapter_text);
    LatexBuildRequest request = request_for(chapter, chapter_text);
    latex_build_run(std::move(request));
    auto result = finished_of(events.drain());
    ASSERT_TRUE(result && result->invocation && result->outcome);
    EXPECT_EQ(result->tool.kind, LatexTool::Kind::Latexmk);
    EXPECT_EQ(result->invocation->root, root);
    EXPECT_TRUE(result->outcome->pdf_produced);
    EXPECT_TRUE(fs::exists(result->invocation->pdf));
    auto placed =
        std::find_if(result->outcome->diagnostics.begin(), result->outcome->diagnostics.end(),
                     [&](const LatexDiagnostic& d) { return d.file == chapter; });
    ASSERT_NE(placed, result->outcome->diagnostics.end());
    EXPECT_EQ(placed->line, 3u);
    ASSERT_TRUE(result->synctex);
    EXPECT_TRUE(std::any_of(result->synctex->inputs.begin(), result->synctex->inputs.end(),
                            [&](const SyncTexInput& input) { return input.path == chapter; }));
    EXPECT_FALSE(result->synctex->records.empty());
}

} // namespace
} // namespace quorv::editor
