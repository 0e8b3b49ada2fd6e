/*
 * Applies the list operations to records in memory and checks order, limits and path matching,
 * without a state file. Several tests run a chain of calls on one record, so a later expectation
 * depends on the calls before it. Paths that differ in repeated or trailing separators must find
 * the same entry, and names that merely share leading characters must not. Moving an entry to the
 * front and cutting the list from the end go together, so the limit tests also show which entry is
 * lost.
 */
#include "quorv-config/state/approvals.h"
#include "quorv-config/state/places.h"
#include "quorv-config/state/recent.h"
#include "quorv-config/state/rename.h"
#include "quorv-config/testing/state_samples.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentLists, NotingFilesKeepsTheNewestFirst)
{
    StateRecord record;
    state_note_recent_files(record, {{"/a", 30}, {"/b", 0}, {"/c", 10}});
    // Takes away the time of "/b" while the file stays listed, and sets the list by hand so that
    // the starting order is known.
    record.recent_file_opened.erase("/b");
    record.recent_files = {"/a", "/b", "/c"};
    state_note_recent_file(record, "/d", 20);
    // "/d" with time 20 goes behind "/a" with 30 and before "/b", because a file without a time
    // counts as older. "/c" with 10 follows unchanged.
    EXPECT_EQ(record.recent_files, (Paths{"/a", "/d", "/b", "/c"}));

    // An older time changes nothing, the same time moves the file like a new one.
    state_note_recent_file(record, "/a", 29);
    EXPECT_EQ(record.recent_files, (Paths{"/a", "/d", "/b", "/c"}));
    state_note_recent_file(record, "/c", 10);
    // The repeated time passes the age check, so "/c" is taken out and put in again, ahead of
    // "/b", which has no time.
    EXPECT_EQ(record.recent_files, (Paths{"/a", "/d", "/c", "/b"}));

    StateRecord full;
    for (int i = 0; i < 51; ++i)
        state_note_recent_file(full, "/f" + std::to_string(i), std::uint64_t(100 + i));
    EXPECT_EQ(full.recent_files.size(), 50U);
    // The files got the times 100 to 150. The 51st pushes out "/f0", and its time goes with it,
    // while "/f1" keeps 101.
    EXPECT_EQ(full.recent_files.back(), "/f1");
    EXPECT_FALSE(state_opened_time(full, "/f0", RecentKind::File));
    EXPECT_EQ(state_opened_time(full, "/f1", RecentKind::File), 101U);
}

TEST(RecentLists, KnownFoldersAliasesAndSessions)
{
    StateRecord record;
    record.recent = {"/r"};
    // A folder is not inside itself, and "/rx" is a different component from "/r" although the
    // text begins alike.
    EXPECT_FALSE(state_path_in_known_folder(record, "/r"));
    EXPECT_TRUE(state_path_in_known_folder(record, "/r/sub/file"));
    EXPECT_FALSE(state_path_in_known_folder(record, "/rx/file"));

    SessionEntry multi;
    multi.folder = "/m";
    multi.folders = {"/extra"};
    multi.name = "Multi";
    state_put_session(record, multi);
    EXPECT_TRUE(state_path_in_known_folder(record, "/extra/f"));
    // No alias is stored yet, so the name of the session with several folders and no project
    // answers. The explicit alias added next takes precedence.
    EXPECT_EQ(state_alias_for_path(record, "/m"), "Multi");
    record.recent_aliases.emplace("/m", "Alias");
    EXPECT_EQ(state_alias_for_path(record, "/m"), "Alias");

    for (int i = 0; i < 11; ++i) {
        SessionEntry session;
        session.folder = "/s" + std::to_string(i);
        state_put_session(record, session);
    }
    // Twelve sessions were put in and ten stay, newest first, so "/m" and "/s0" have dropped out.
    EXPECT_EQ(record.sessions.size(), 10U);
    EXPECT_EQ(record.sessions.front().folder, "/s10");
    EXPECT_EQ(state_find_session(record.sessions, "/m"), nullptr);
    SessionEntry again;
    // The trailing separator makes no difference: the entry for "/s3" is replaced, not joined by a
    // second one.
    again.folder = "/s3/";
    again.name = "again";
    state_put_session(record, again);
    EXPECT_EQ(record.sessions.size(), 10U);
    EXPECT_EQ(state_find_session(record.sessions, "/s3")->name, "again");
    // Comparing addresses shows that the replaced session also moved to the front.
    EXPECT_EQ(&record.sessions.front(), state_find_session(record.sessions, "/s3"));
}

TEST(RecentLists, ChangesPruneTheMaps)
{
    StateRecord record;
    record.recent = {"/a", "/b"};
    record.recent_folder_opened = {{"/a", 1}, {"/b", 2}};
    record.recent_aliases = {{"/a", "A"}};
    record.last = "/a";
    EXPECT_TRUE(state_has_recent_entries(record));
    // One call has to clear the folder from the list, the last folder, the alias and the opening
    // time, while the data of "/b" stays.
    state_forget_folder(record, "/a/");
    EXPECT_EQ(record.recent, (Paths{"/b"}));
    EXPECT_FALSE(record.last);
    EXPECT_TRUE(record.recent_aliases.empty());
    EXPECT_EQ(record.recent_folder_opened.size(), 1U);

    // The file lies in the listed folder "/b". Clearing must empty both lists, because the file
    // alone would count as an entry once its folder is gone.
    record.recent_files = {"/b/inside"};
    state_apply_recent_change(record, RecentClear{});
    EXPECT_TRUE(record.recent.empty());
    EXPECT_TRUE(record.recent_folder_opened.empty());
    EXPECT_FALSE(state_has_recent_entries(record));
}

TEST(PathRename, MovesTheFolderAndItsSession)
{
    StateRecord record;
    record.sessions = {testing::full_session("/a")};
    // A sibling whose path begins with the same characters as "/a"; it must not move.
    record.sessions[0].files.push_back({SessionFileKind::Path, "/ab/y.txt"});
    record.recent = {"/a", "/c"};
    record.last = "/a";
    record.recent_aliases = {{"/a", "A"}};
    record.recent_folder_opened = {{"/a", 5}};
    state_rename_path(record, "/a", "/b");
    const SessionEntry& moved = record.sessions[0];
    EXPECT_EQ(moved.folder, "/b");
    EXPECT_EQ(moved.files[0].text, "/b/src/main.cpp");
    EXPECT_EQ(moved.files.back().text, "/ab/y.txt");
    EXPECT_EQ(moved.bookmarks[0].first, "/b/src/main.cpp");
    EXPECT_EQ(moved.terminal->tabs[1], "/b/src");
    EXPECT_EQ(moved.run_folder, "/b");
    // "/a-docs" is likewise another folder than "/a", so it stays.
    EXPECT_EQ(moved.folders, (Paths{"/a-docs"}));
    // The renamed folder keeps its position in the list, and its alias and opening time move to
    // the new key.
    EXPECT_EQ(record.recent, (Paths{"/b", "/c"}));
    EXPECT_EQ(record.last, "/b");
    EXPECT_EQ(record.recent_aliases, (PathMap<std::string>{{"/b", "A"}}));
    EXPECT_EQ(record.recent_folder_opened, (PathMap<std::uint64_t>{{"/b", 5}}));

    // The new path has a session already: sessions stay, the rest follows; the old entry of
    // "recent" goes when the new one is listed.
    StateRecord both;
    both.sessions = {testing::full_session("/x"), testing::full_session("/y")};
    both.recent = {"/y", "/x"};
    both.recent_aliases = {{"/x", "X"}, {"/y", "Y"}};
    // A full copy, so that the sessions can be compared as a whole after the rename.
    const std::vector<SessionEntry> before = both.sessions;
    state_rename_path(both, "/x", "/y");
    EXPECT_EQ(both.sessions, before);
    EXPECT_EQ(both.recent, (Paths{"/y"}));
    // The alias already stored for the new path wins, and the one of the old path is gone.
    EXPECT_EQ(both.recent_aliases, (PathMap<std::string>{{"/y", "Y"}}));

    // Three cases: the folder itself, a file in it and a file in a sibling with a longer name.
    std::vector<Place> places = {{"/a", TextPlace{}, std::nullopt},
                                 {"/a/x.txt", TextPlace{}, std::nullopt},
                                 {"/ab/x.txt", TextPlace{}, std::nullopt}};
    state_rename_places(places, "/a", "/b");
    EXPECT_EQ(places[0].path, "/b");
    EXPECT_EQ(places[1].path, "/b/x.txt");
    EXPECT_EQ(places[2].path, "/ab/x.txt");
}

TEST(Approvals, CommandKeysAndLists)
{
    RunCommand command{"Test", "make", {"test"}, {}, std::nullopt};
    // Strings carry their length, so neighbours cannot run together: 4:make, an empty 0:, 6:args
    // 1, 4:test, 5:env 0. The argument and environment counts are part of the key; the label
    // "Test" is not.
    EXPECT_EQ(run_command_key(command), "4:make0:6:args 14:test5:env 0");
    RunCommand empty_folder = command;
    empty_folder.working_folder = "";
    // No working folder and an empty one give the same key, so an approval holds for both.
    EXPECT_EQ(run_command_key(empty_folder), run_command_key(command));
    RunCommand with_env = command;
    with_env.env = {{"A", "1"}};
    EXPECT_NE(run_command_key(with_env), run_command_key(command));

    StateRecord record;
    state_approve_command(record, "/p/run.json/test", "k1");
    state_approve_command(record, "/p/run.json/test", "k2");
    state_approve_command(record, "/p/run.json/test", "k1");
    // One command may have several approved keys. Approving "k1" again adds no repeat and does not
    // change the order.
    EXPECT_EQ(record.approved_commands, (std::vector<ApprovedCommand>{{"/p/run.json/test", "k1"},
                                                                      {"/p/run.json/test", "k2"}}));
    state_set_approved_command(record, "/p/run.json/test", "k3");
    // Setting, unlike approving, replaces the earlier keys of the command, so "k1" no longer
    // counts below.
    EXPECT_EQ(record.approved_commands, (std::vector<ApprovedCommand>{{"/p/run.json/test", "k3"}}));
    EXPECT_TRUE(state_command_approved(record.approved_commands, "/p//run.json/test", "k3"));
    EXPECT_FALSE(state_command_approved(record.approved_commands, "/p/run.json/test", "k1"));

    state_trust_repository(record, "/r1", 1);
    state_trust_repository(record, "/r2", 2);
    state_trust_repository(record, "/r1", 3);
    // A folder has one entry, which holds the fingerprint given last.
    EXPECT_EQ(record.trusted_repos, (std::vector<TrustedRepo>{{"/r1", 3}, {"/r2", 2}}));
    state_set_tool_choice(record, "/t", true);
    EXPECT_EQ(state_tool_choice(record.tool_choices, "/t/"), true);

    state_set_remote_key(record, "b", "2");
    state_set_remote_key(record, "ab", "1");
    state_set_remote_key(record, "a", "0");
    state_set_remote_key(record, "ab", "");
    using Keys = std::vector<std::pair<std::string, std::string>>;
    // The names come out sorted although "b" was set first, and an empty value removed "ab".
    EXPECT_EQ(record.remote_keys, (Keys{{"a", "0"}, {"b", "2"}}));
    EXPECT_EQ(state_remote_key(record.remote_keys, "b"), "2");

    state_note_commit_message(record, "");
    EXPECT_TRUE(record.commit_messages.empty());
    for (int i = 0; i < 51; ++i)
        state_note_commit_message(record, "m" + std::to_string(i));
    EXPECT_EQ(record.commit_messages.size(), 50U);
    // The empty message was ignored. Of the 51 that follow, newest first, "m0" fell off the end.
    EXPECT_EQ(record.commit_messages.back(), "m1");
    for (const char* language : {"a", "b", "c", "d", "e", "f", "b"})
        state_note_language(record, language);
    // At "f" the limit of five pushes out "a"; noting "b" again moves it to the front without a
    // repeat.
    EXPECT_EQ(record.recent_languages, (Paths{"b", "f", "e", "d", "c"}));
}

TEST(SavedPlaces, UpdatesMoveThePlaceToTheFront)
{
    StateRecord record;
    // Removing a part of an unknown path must not create an empty place.
    state_put_place(record, "/none", SetTextPlace{std::nullopt});
    EXPECT_TRUE(record.places.empty());
    state_put_place(record, "/a", SetTextPlace{TextPlace{1, 2, 0}});
    state_put_place(record, "/b", SetViewPlace{ViewPlace{3, 0.5F}});
    state_put_place(record, "/b", SetTextPlace{TextPlace{4, 0, 0}});
    state_put_place(record, "/a", SetTextPlace{std::nullopt});
    // "/a" lost its one part and left the list; "/b" now has both a text and a view.
    ASSERT_EQ(record.places.size(), 1U);
    state_put_place(record, "/c", SetTextPlace{TextPlace{}});
    state_put_place(record, "/b", SetViewPlace{std::nullopt});
    // Removing the view keeps the text, and even a removal moves the place to the front, ahead of
    // the newer "/c".
    EXPECT_EQ(record.places[0], (Place{"/b", TextPlace{4, 0, 0}, std::nullopt}));

    state_put_place(record, "/c//", SetViewPlace{ViewPlace{1, 0}});
    // The place is found under "/c" but stored under the spelling given last.
    EXPECT_EQ(record.places[0].path, "/c//");
    EXPECT_EQ(record.places.size(), 2U);

    for (int i = 0; i < 101; ++i)
        state_put_place(record, "/p" + std::to_string(i), SetTextPlace{TextPlace{}});
    EXPECT_EQ(record.places.size(), 100U);
    // 101 new places push out "/b", "/c" and "/p0".
    EXPECT_EQ(record.places.back().path, "/p1");

    PlaceBatch batch;
    batch.places = {{"/q", SetTextPlace{TextPlace{7, 7, 7}}}};
    batch.opened = {{"/q", 9}};
    state_apply_place_batch(batch, record);
    EXPECT_EQ(record.places[0].path, "/q");
    // The batch changes both lists: the place, and the recent file with its time.
    EXPECT_EQ(record.recent_files, (Paths{"/q"}));
}

} // namespace
} // namespace quorv::config
