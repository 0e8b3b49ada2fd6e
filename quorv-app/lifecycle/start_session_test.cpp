/*
 * Checks the ranking of remembered folders and the order of the rules that choose a session. Each
 * test gets a fresh temporary tree with real folders and files, because the code under test asks
 * the disk whether a path is a directory. The second test changes one state record step by step,
 * so each expectation depends on the changes made before it.
 */
#include "quorv-app/lifecycle/start_session.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

class StartSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/quorv-session-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        fs::create_directories(dir / "proj" / "sub");
        fs::create_directories(dir / "elsewhere");
        std::ofstream(dir / "proj" / "sub" / "x.c") << "x";
        std::ofstream(dir / "elsewhere" / "y.c") << "y";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
    static config::SessionEntry session_of(std::string folder)
    {
        config::SessionEntry entry;
        entry.folder = std::move(folder);
        return entry;
    }
    static CommandLine opening(std::string path)
    {
        CommandLine line;
        line.targets.push_back({std::move(path), {}});
        return line;
    }
    fs::path dir;
};

TEST_F(StartSession, TheDeepestRememberedFolderOfTheFileWinsAndALaterOneWinsATie)
{
    const std::string file = at("proj/sub/x.c");
    const std::vector<SessionCandidate> candidates{
        {at("proj"), {at("proj")}},
        {at("elsewhere"), {at("elsewhere"), at("proj/sub")}},
        {at("proj/sub"), {at("proj/sub")}},
    };
    // The distance counts the root as a part, hence the - 1; the + 1 stands for "proj". For /tmp/d
    // that is 3 - 1 + 1 = 3.
    EXPECT_EQ(session_folder_depth(candidates[0], file, file),
              std::distance(dir.begin(), dir.end()) - 1 + 1);
    // The second candidate matches through its further folder, at the same depth as the third.
    EXPECT_EQ(best_session_folder(file, candidates), at("proj/sub")) << "a tie goes to the later";
    // Only the first candidate is passed, since the second one would contain this file.
    EXPECT_EQ(best_session_folder(at("elsewhere/y.c"), std::span(candidates).first(1)),
              std::nullopt);
}

TEST_F(StartSession, RulesApplyInOrder)
{
    config::StateRecord state;
    state.last = at("proj");
    state.other_windows = {at("proj/sub")};
    state.sessions = {session_of(at("proj/sub"))};
    StartTargets opened;
    // The folderless rule needs this to be set when files are named; the number itself is not read
    // there.
    opened.active_document = 1;

    // A file inside a remembered folder continues that folder's session.
    StartSessionChoice choice =
        choose_start_session(opening(at("proj/sub/x.c")), opened, state, true);
    EXPECT_EQ(choice.kind, StartSessionChoice::Kind::Folder);
    EXPECT_EQ(choice.folder, at("proj/sub"));

    // A remembered folder without a saved session opens alone.
    state.other_windows.clear();
    // The session left in the state is for proj/sub, so proj is found without one.
    choice = choose_start_session(opening(at("proj/sub/x.c")), opened, state, true);
    EXPECT_EQ(choice.kind, StartSessionChoice::Kind::FolderOnly);
    EXPECT_EQ(choice.folder, at("proj"));

    // A file outside every remembered folder: the folderless session, when it may be restored.
    state.standalone = session_of("");
    choice = choose_start_session(opening(at("elsewhere/y.c")), opened, state, true);
    EXPECT_EQ(choice.kind, StartSessionChoice::Kind::Folderless);
    // The last folder is no fallback here, because that rule requires a launch without targets.
    choice = choose_start_session(opening(at("elsewhere/y.c")), opened, state, false);
    EXPECT_EQ(choice.kind, StartSessionChoice::Kind::None);

    // No targets: the last folder, only with its saved session.
    state.standalone.reset();
    // The reset above matters: a folderless session would be chosen before the last folder is
    // looked at.
    EXPECT_EQ(choose_start_session({}, {}, state, true).kind, StartSessionChoice::Kind::None);
    state.sessions.push_back(session_of(at("proj")));
    choice = choose_start_session({}, {}, state, true);
    EXPECT_EQ(choice.kind, StartSessionChoice::Kind::Folder);
    EXPECT_EQ(choice.folder, at("proj"));

    // A launch that waits restores nothing.
    CommandLine waiting = opening(at("proj/sub/x.c"));
    // The file lies in proj, which has a session by now, so only the wait flag can lead to None.
    waiting.wait = true;
    EXPECT_EQ(choose_start_session(waiting, opened, state, true).kind,
              StartSessionChoice::Kind::None);
}

} // namespace
} // namespace quorv::app
