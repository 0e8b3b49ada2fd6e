/*
 * Exercises the target checks and the sorting against real files in a temporary folder, and the
 * caret clamping against a text in memory. The fixture creates the files, sets the interface
 * language to English so that messages can be compared word for word, and collects error lines in
 * one vector. That vector lives for the whole test, so counts cover the calls made since it was
 * last cleared.
 */
#include "quorv-app/cli/start_targets.h"

#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

class StartTargetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language outlives the fixture, so the earlier one is saved before the change and
        // TearDown puts it back.
        before = i18n::current_ui_language();
        (void)i18n::set_ui_language(i18n::UiLanguage::English);
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array
        // rather than a string literal.
        char name[] = "/tmp/quorv-targets-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        // The stream is a temporary, so the file is flushed and closed by the end of the
        // statement, before a test looks at it.
        std::ofstream(dir / "a.txt") << "one\ntwo\n";
        std::ofstream(dir / "b.txt") << "b";
        std::ofstream(dir / "p.code-workspace") << "{}";
        fs::create_directory(dir / "folder");
        // A link to itself makes stat fail with ELOOP. That is neither a missing file nor a
        // permission problem, so the outcome is the same when the tests run as root.
        fs::create_symlink(dir / "loop", dir / "loop");
    }
    void TearDown() override
    {
        // remove_all deletes a symbolic link itself and does not follow it, so the looping link is
        // no obstacle.
        fs::remove_all(dir);
        (void)i18n::set_ui_language(before);
    }
    std::string at(const char* name) const { return (dir / name).string(); }
    CommandLine with(std::vector<OpenTarget> targets) const
    {
        CommandLine line;
        line.targets = std::move(targets);
        return line;
    }

    fs::path dir;
    i18n::UiLanguage before = i18n::UiLanguage::English;
    std::vector<std::string> errors;
    ErrorLine error = [this](const std::string& line) {
        errors.push_back(line);
    };
};

TEST_F(StartTargetsTest, UnopenableTargetsAreDroppedWithTheirReason)
{
    // Two of the five fail: "gone/" is missing but ends with a slash, and "loop" cannot be
    // resolved. The file, the new name and the folder stay in their order, which puts new.txt at
    // index 1.
    CommandLine line = with({{at("a.txt"), {}},
                             {at("new.txt"), {}},
                             {at("gone") + "/", {}},
                             {at("loop"), {}},
                             {at("folder"), {}}});
    const TargetCheck check = check_start_targets(line, error);
    EXPECT_FALSE(check.stop);
    EXPECT_EQ(check.status, 1);
    ASSERT_EQ(line.targets.size(), 3U) << "a new file names a file the first save creates";
    EXPECT_EQ(line.targets[1].path, at("new.txt"));
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0], "Couldn’t open “" + at("gone") + "/”: the folder doesn’t exist");
    EXPECT_EQ(errors[1], "Couldn’t open “" + at("loop") + "”: Too many levels of symbolic links");

    // With its one target dropped the list is empty, which sets stop. The same target with --wait
    // returns before the openability check.
    CommandLine none = with({{at("loop"), {}}});
    EXPECT_TRUE(check_start_targets(none, error).stop) << "every target was dropped";
    CommandLine waiting = with({{at("loop"), {}}});
    waiting.wait = true;
    EXPECT_FALSE(check_start_targets(waiting, error).stop) << "--wait checks at load time";
}

TEST_F(StartTargetsTest, AFileThatCannotBeReadKeepsItsTabToShowWhy)
{
    // A kernel setting that only takes writes: no one may read it, root included.
    const std::string unreadable = "/proc/sys/vm/drop_caches";
    // The test needs a regular file that refuses reading, so it is skipped where the path is
    // absent or opens for reading.
    if (std::ifstream(unreadable).good() || !fs::is_regular_file(unreadable))
        GTEST_SKIP() << "no write-only file to try";
    CommandLine line = with({{unreadable, {}}});
    const TargetCheck check = check_start_targets(line, error);
    EXPECT_FALSE(check.stop);
    // Status stays 0 because the file keeps its place in the list, although one error line was
    // written.
    EXPECT_EQ(check.status, 0);
    ASSERT_EQ(line.targets.size(), 1U);
    EXPECT_EQ(errors.size(), 1U) << "the terminal still hears of it";
}

TEST_F(StartTargetsTest, AddDiffAndMergeNeedTheirKindOfPath)
{
    struct Case {
        const char* name;
        CommandLine line;
        // Null marks a case that must pass without stopping.
        const char* message_start;
    };
    // The first target is a valid folder, so the refusal has to come from the second.
    CommandLine add = with({{at("folder"), {}}, {at("a.txt"), {}}});
    add.add = true;
    CommandLine diff;
    // The left side is a proper file, which shows that the right side is checked too.
    diff.diffs.push_back({at("a.txt"), at("folder")});
    CommandLine merge;
    // The first two inputs exist and the third, the base, does not; that alone must stop the
    // launch.
    merge.merges.push_back({at("a.txt"), at("b.txt"), at("missing"), at("result")});
    CommandLine fine;
    fine.merges.push_back({at("a.txt"), at("b.txt"), at("a.txt"), at("not yet written")});
    // The diff and merge messages begin with the quoted path, so comparing the opening quote is
    // enough for them.
    const Case cases[] = {
        {"add a file", add, "--add adds existing local folders only"},
        {"diff a folder", diff, "“"},
        {"merge a missing base", merge, "“"},
        {"merge into a new result", fine, nullptr},
    };
    for (const Case& c : cases) {
        // The fixture's vector is shared by the cases, and the count of one below holds just for a
        // fresh start.
        errors.clear();
        // The check takes a line it may change, while the cases are const, so each run gets its
        // own copy.
        CommandLine line = c.line;
        const TargetCheck check = check_start_targets(line, error);
        EXPECT_EQ(check.stop, c.message_start != nullptr) << c.name;
        if (c.message_start != nullptr) {
            EXPECT_EQ(check.status, 1) << c.name;
            ASSERT_EQ(errors.size(), 1U) << c.name;
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // prefix test.
            EXPECT_EQ(errors[0].rfind(c.message_start, 0), 0U) << c.name << ": " << errors[0];
        }
    }
}

TEST_F(StartTargetsTest, TargetsSortIntoFoldersProjectAndFilesWithTheirCarets)
{
    editor::DocumentSet docs;
    // b.txt holds a single character, yet 10:4 must come back unchanged: sorting does not clamp
    // carets.
    const GotoPosition ten{10, 4, {}, {}};
    // The two folders stand at the ends of the list and b.txt precedes a.txt, so "last folder" and
    // "first file" each have a distinct answer.
    const CommandLine line = with({{at("folder"), {}},
                                   {at("b.txt"), ten},
                                   {at("a.txt"), {}},
                                   {at("p.code-workspace"), {}},
                                   {at("gone") + "/", {}},
                                   {dir.string(), {}}});
    const StartTargets sorted = sort_start_targets(line, docs);
    EXPECT_EQ(sorted.folders, std::vector<std::string>{dir.string()}) << "the last folder wins";
    EXPECT_EQ(sorted.project_file, at("p.code-workspace"));
    ASSERT_EQ(docs.open_count, 2U);
    ASSERT_TRUE(sorted.active_document && docs.active);
    EXPECT_EQ(docs.docs[*docs.active].id, *sorted.active_document);
    EXPECT_EQ(docs.docs[*docs.active].path, at("b.txt")) << "the first file is active";
    ASSERT_EQ(sorted.pending_cursors.size(), 1U);
    EXPECT_EQ(sorted.pending_cursors[0].document_id, *sorted.active_document);
    EXPECT_EQ(sorted.pending_cursors[0].position, ten);
    EXPECT_EQ(sorted.messages, std::vector<std::string>{"Couldn’t open “" + at("gone") +
                                                        "/”: the folder doesn’t exist"});

    CommandLine add = with({{at("folder"), {}}, {dir.string(), {}}});
    add.add = true;
    EXPECT_EQ(sort_start_targets(add, docs).folders,
              (std::vector<std::string>{at("folder"), dir.string()}));

    editor::DocumentSet empty;
    CommandLine waiting = with({{at("folder"), {}}});
    waiting.wait = true;
    const StartTargets none = sort_start_targets(waiting, empty);
    EXPECT_TRUE(none.wait_without_file);
    EXPECT_TRUE(none.folders.empty()) << "--wait opens no folder";
    // One message refuses the folder and the other says that nothing is left to wait for.
    EXPECT_EQ(none.messages.size(), 2U);
}

TEST(PositionToCharIndex, LinesAndColumnsAreClampedToTheText)
{
    // The lines start at chars 0, 3 and 7, the last one being empty after the final break. So 2:2
    // is 3 + 1 = 4, 2:99 stops before the break at 3 + 3 = 6, and 99:5 lands on the empty line at
    // 7.
    const core::DocText text{core::Rope("ab\ncde\n")};
    struct Case {
        GotoPosition position;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {{1, {}, {}, {}}, 0},
        {{2, 2, {}, {}}, 4},
        {{2, 99, {}, {}}, 6},
        {{99, 5, {}, {}}, 7},
        {{0, 0, {}, {}}, 0},
        {{-3, 1, {}, {}}, 0},
        {{std::numeric_limits<std::int64_t>::min(), 2, {}, {}}, 1},
        {{std::numeric_limits<std::int64_t>::max(), 1, {}, {}}, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(position_to_char_index(c.position, text).value(), c.expected)
            << c.position.line << ":" << c.position.column.value_or(0);
}

} // namespace
} // namespace quorv::app
