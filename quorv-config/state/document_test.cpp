/*
 * Feeds JSON text and hand-built records through parsing and serializing, and checks what
 * survives: defaults, cleaned lists, limits, older forms and unknown members. Most output is
 * parsed again and compared member by member, so key order and spacing matter just where raw text
 * is compared. Reading is lenient about single values, so a test often packs good and bad ones
 * into one record and tells them apart by what remains. Folder aliases and the separate window
 * geometry reader are checked here too.
 */
#include "quorv-config/state/document.h"

#include "quorv-config/state/records.h"
#include "quorv-config/testing/state_samples.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

using testing::parse_record;

JsonValue json(std::string_view text)
{
    return testing::parse_json(text);
}

// Parses the serialized text again, so that a test can look at one member without fixing the whole
// layout.
JsonValue written(const StateRecord& record)
{
    return json(state_serialize_document(record));
}

// Numbers the elements from 0: strings(3, "c") gives ["c0", "c1", "c2"], and a count of 0 gives
// []. The prefix is not escaped, so it must hold no quote or backslash.
std::string strings(int count, std::string_view prefix)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "\"" : ", \"") + std::string(prefix) + std::to_string(i) + "\"";
    return text + "]";
}

TEST(StateDocument, FullRecordWritesAndReadsBackEqual)
{
    const StateRecord record = testing::full_record();
    const std::string text = state_serialize_document(record);
    EXPECT_EQ(parse_record(text), record) << text;
    // Writing what was just read must give the same bytes, so repeated load and save cycles do not
    // alter the file.
    EXPECT_EQ(state_serialize_document(parse_record(text)), text);
    EXPECT_EQ(text.back(), '\n');
}

TEST(StateDocument, DefaultRecordWritesRecentAndSessionsOnly)
{
    EXPECT_EQ(parse_record("{}"), StateRecord{});
    // These two lists are written even when empty; the other fields are left out while they hold
    // their defaults.
    EXPECT_EQ(state_serialize_document(StateRecord{}),
              "{\n  \"recent\": [],\n  \"sessions\": []\n}\n");
    // The array and the string are valid JSON with the wrong top level; the other three are not
    // strict JSON: an unclosed object, a trailing comma and a comment.
    for (const char* bad : {"[]", "{", "{\"a\": 1,}", "// c\n{}", "\"text\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(state_parse_document(bad).ok());
    }
}

TEST(StateDocument, UnknownMembersAreKept)
{
    StateRecord record = parse_record(
        R"({"futureKey": {"nested": [1, 2]}, "recent": ["/a"], "session": {"folder": "/old"}})");
    // Changes a known field between reading and writing, to show that the unknown member is
    // carried along regardless.
    record.recent.push_back("/b");
    const JsonValue out = written(record);
    EXPECT_EQ(*json_object_get(out, "futureKey"), json(R"({"nested": [1, 2]})"));
    // The old single-session form is read, never written back.
    EXPECT_EQ(json_object_get(out, "session"), nullptr);
    // The old member was turned into an ordinary entry of the session list.
    EXPECT_EQ(record.sessions.size(), 1U);
}

TEST(StateDocument, ListsAreCutAndCleanedWhileReading)
{
    // "/a//b/" has the same components as "/a/b" and counts as a repeat; the empty string and the
    // number are skipped as well. The longer lists are generated so that each one exceeds its
    // limit.
    StateRecord record = parse_record(
        R"({"recent": ["/a/b", "/a//b/", "", 3, "/c"],
            "vimCommands": )" +
        strings(150, "c") + R"(,
            "commitMessages": )" +
        strings(60, "m") + R"(,
            "recentLanguages": ["", "a", "b", "c", "d", "e", "f"],
            "otherWindows": )" +
        strings(12, "/w") + R"(,
            "lspApproved": ["", "x"]})");
    EXPECT_EQ(record.recent, (std::vector<std::string>{"/a/b", "/c"}));
    ASSERT_EQ(record.vim_commands.size(), 100U);
    // Commands are cut from the front: of c0 to c149 the last 100 stay, so the first one left is
    // c50. The languages below are cut from the end instead.
    EXPECT_EQ(record.vim_commands.front(), "c50");
    EXPECT_EQ(record.commit_messages.size(), 50U);
    // An empty string is a valid language here and uses up one of the five places, while "recent"
    // drops empty strings.
    EXPECT_EQ(record.recent_languages, (std::vector<std::string>{"", "a", "b", "c", "d"}));
    EXPECT_EQ(record.other_windows.size(), 10U);
    EXPECT_EQ(record.lsp_approved, (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(parse_record(R"({"recent": )" + strings(60, "/r") + "}").recent.size(), 50U);
}

TEST(StateDocument, SessionsAndTheirOlderForms)
{
    // Twelve folders and a repeat of the first: the repeat is dropped, then ten are kept.
    std::string sessions = R"([{"folder": "/s0"}, {"folder": "/s0/", "name": "dup"})";
    for (int i = 1; i < 12; ++i)
        sessions += R"(, {"folder": "/s)" + std::to_string(i) + R"("})";
    const StateRecord many = parse_record(R"({"sessions": )" + sessions + "]}");
    // The order of the two steps shows in the last entry. Cutting to ten first would keep /s0, its
    // repeat and /s1 to /s8, which leaves nine sessions after the repeat is dropped.
    ASSERT_EQ(many.sessions.size(), 10U);
    // The first entry of a folder wins, so the name of the repeat is not taken over.
    EXPECT_FALSE(many.sessions[0].name);
    EXPECT_EQ(many.sessions[9].folder, "/s9");

    const StateRecord both = parse_record(
        R"({"sessions": [{"folder": "/new"}], "session": {"folder": "/old"}, "last": "/x"})");
    // With a session list present the old single session is ignored, and "last" keeps its own
    // value.
    ASSERT_EQ(both.sessions.size(), 1U);
    EXPECT_EQ(both.sessions[0].folder, "/new");
    EXPECT_EQ(both.last, "/x");
    const StateRecord old = parse_record(R"({"session": {"folder": "/old"}, "last": "/x"})");
    ASSERT_EQ(old.sessions.size(), 1U);
    // When the old form is the one used, its folder also replaces "last": "/old" wins over "/x".
    EXPECT_EQ(old.last, "/old");

    // A standalone entry without files reads as absent.
    EXPECT_FALSE(parse_record(R"({"standalone": {"files": []}})").standalone);
    EXPECT_TRUE(parse_record(R"({"standalone": {"files": ["/f"]}})").standalone);

    // Page positions of old sessions join the places unless the path is already there.
    const StateRecord legacy = parse_record(R"({
        "places": [{"path": "/a/b", "caret": [1, 2]}],
        "sessions": [{"folder": "/s", "pdfPlaces": {"/a//b": [4, 0.5], "/c.pdf": [2, 0]}}]})");
    // "/a//b" equals the stored "/a/b", so its page position is dropped and just "/c.pdf" is
    // added, with a view part and no text part.
    ASSERT_EQ(legacy.places.size(), 2U);
    EXPECT_EQ(legacy.places[1], (Place{"/c.pdf", std::nullopt, ViewPlace{2, 0}}));
}

TEST(StateDocument, ValuesWithTheirOwnRules)
{
    const StateRecord record = parse_record(R"({
        "logColumns": [], "mediaVolume": 1.7, "commitAllRepositories": false,
        "commitTree": false, "previewMode": "split", "version": "",
        "recentFolderOpened": {"/gone": 5}})");
    ASSERT_TRUE(record.log_columns);
    // An empty column list is a value of its own, different from no list, and must survive writing
    // as [].
    EXPECT_TRUE(record.log_columns->empty());
    // Out-of-range volumes are clamped, here from 1.7 to 1.0 and further down from a huge negative
    // number to 0.
    EXPECT_EQ(record.media_volume, 1.0F);
    EXPECT_EQ(record.commit_all_repositories, false);
    // A single string is accepted for the preview mode and becomes five entries, which are then
    // written as an object with five members.
    EXPECT_EQ(record.preview_mode.size(), 5U);
    // The opening time of "/gone" is dropped during reading because the folder is in no list.
    EXPECT_TRUE(record.recent_folder_opened.empty());
    EXPECT_FALSE(record.version);

    const JsonValue out = written(record);
    EXPECT_EQ(*json_object_get(out, "logColumns"), json("[]"));
    EXPECT_EQ(*json_object_get(out, "commitAllRepositories"), JsonValue(false));
    // A false "commitTree" is left out, while a false "commitAllRepositories" is written, since
    // there false differs from unset.
    EXPECT_EQ(json_object_get(out, "commitTree"), nullptr);
    EXPECT_EQ(json_object_get(out, "previewMode")->find_object()->size(), 5U);

    // Sizes beyond a 32-bit float become infinite and are written as null, which reads as
    // absent.
    const StateRecord huge = parse_record(R"({"panelWidth": 1e300, "mediaVolume": -1e300})");
    EXPECT_EQ(huge.panel_width, std::numeric_limits<float>::infinity());
    EXPECT_EQ(huge.media_volume, 0.0F);
    EXPECT_FALSE(parse_record(state_serialize_document(huge)).panel_width);

    const StateRecord wrong = parse_record(R"({"logColumns": "a", "mediaVolume": "1"})");
    EXPECT_FALSE(wrong.log_columns);
    EXPECT_FALSE(wrong.media_volume);
    // A wrong type reads as unset, not as an empty list, so nothing is written for it.
    EXPECT_EQ(json_object_get(written(wrong), "logColumns"), nullptr);
}

TEST(StateDocument, PathsThatAreNotUtf8AreWrittenWithReplacements)
{
    StateRecord record;
    // The byte 0xFF cannot occur in UTF-8. It is written as U+FFFD, the bytes EF BF BD, so the
    // path read back differs from the one in the record.
    record.recent = {"/bad\xff"};
    const StateRecord back = parse_record(state_serialize_document(record));
    EXPECT_EQ(back.recent, (std::vector<std::string>{"/bad\xEF\xBF\xBD"}));
}

TEST(StateDocument, AliasRule)
{
    // "/multi" has extra folders and no project, "/project" has both; that difference decides
    // where an alias is stored.
    StateRecord record = parse_record(R"({"recent": ["/a/b", "/plain"], "sessions": [
        {"folder": "/multi", "folders": ["/x"]},
        {"folder": "/project", "folders": ["/x"], "project": "/project/p.quorv-project"}]})");
    state_set_recent_alias(record, "/plain", "  Work  ");
    EXPECT_EQ(record.recent_aliases.at("/plain"), "Work");
    // Trimming leaves nothing of this alias, and an empty alias removes the stored one.
    state_set_recent_alias(record, "/plain", "\t ");
    EXPECT_EQ(record.recent_aliases.count("/plain"), 0U);

    std::string long_alias;
    for (int i = 0; i < 100; ++i)
        long_alias += "é";
    for (int i = 0; i < 100; ++i)
        long_alias += "x";
    state_set_recent_alias(record, "/a/b", long_alias);
    // The limit counts characters, not bytes: 100 two-byte characters take 200 bytes, and 28 more
    // of one byte each make 128 characters in 228 bytes.
    EXPECT_EQ(record.recent_aliases.at("/a/b"), long_alias.substr(0, 200 + 28));

    state_set_recent_alias(record, "/elsewhere", "Nope");
    EXPECT_EQ(record.recent_aliases.count("/elsewhere"), 0U);

    state_set_recent_alias(record, "/multi", "Multi");
    // The alias became the session's name, and the alias map stays untouched.
    EXPECT_EQ(record.sessions[0].name, "Multi");
    EXPECT_EQ(record.recent_aliases.count("/multi"), 0U);
    state_set_recent_alias(record, "/project", "Proj");
    EXPECT_EQ(record.recent_aliases.at("/project"), "Proj");

    // An equal path keeps the stored key.
    state_set_recent_alias(record, "/a/b/", "New");
    auto entry = record.recent_aliases.find("/a/b");
    ASSERT_NE(entry, record.recent_aliases.end());
    // The lookup would succeed with either spelling of the path, so the key itself has to be
    // compared.
    EXPECT_EQ(entry->first, "/a/b");
    EXPECT_EQ(entry->second, "New");

    const StateRecord read =
        parse_record(R"({"recent": ["/a"], "recentAliases": {"/a": "A", "/stray": "S", "/n": 4}})");
    EXPECT_EQ(read.recent_aliases, (PathMap<std::string>{{"/a", "A"}}));
}

TEST(StateNestedRecords, PlacesApprovalsMarksAndTimes)
{
    const StateRecord record = parse_record(R"({
        "places": [{"path": "/v", "view": [2, 0.123456]}, {"path": "/none"},
                   {"path": "/frac", "caret": [3.5, 0]}, {"path": "/top", "caret": [4, 1], "top": -1},
                   {"path": "/a/b", "caret": [1, 1]}, {"path": "/a//b", "caret": [2, 2]},
                   {"path": "/v", "caret": [9, 9]}],
        "trustedRepos": [{"folder": "/r1", "fingerprint": "+FF"},
                         {"folder": "/r2", "fingerprint": "1ffffffffffffffff"},
                         {"folder": "/r3", "fingerprint": "-1"},
                         {"folder": "/r4", "fingerprint": "0ffffffffffffffff"}],
        "toolChoices": [{"folder": "/t", "run": "yes"}, {"folder": "/u", "run": false}],
        "vimMarks": [{"name": "B", "path": "/z", "line": 1, "col": 1},
                     {"name": "B", "path": "/y", "line": -5, "col": 2},
                     {"name": "b", "path": "/x", "line": 1, "col": 1},
                     {"name": "AB", "path": "/x", "line": 1, "col": 1}],
        "recentFiles": ["/f0", "/f1", "/f2", "/f3"],
        "recentFileOpened": {"/f0": 0, "/f1": 1.5, "/f2": 9007199254740992, "/f3": 1}})");
    // Left are "/v", "/top", "/a/b" and "/a//b". A place without a position and one with a
    // fractional caret are skipped. The second "/v" is a repeat, but "/a/b" and "/a//b" both stay,
    // so repeats are matched by exact text here.
    ASSERT_EQ(record.places.size(), 4U);
    EXPECT_EQ(record.places[0].path, "/v");
    EXPECT_FALSE(record.places[0].text);
    // The invalid top of -1 falls back to the caret's line, 4.
    EXPECT_EQ(record.places[1].text, (TextPlace{4, 1, 4}));
    EXPECT_EQ(record.places[3].path, "/a//b");

    // Fingerprints are hexadecimal: "+FF" is 255, "-1" is refused, a leading 1 before the f digits
    // overflows 64 bits and a leading 0 does not.
    ASSERT_EQ(record.trusted_repos.size(), 2U);
    EXPECT_EQ(record.trusted_repos[0].fingerprint, 255U);
    EXPECT_EQ(record.trusted_repos[1].folder, "/r4");
    EXPECT_EQ(record.tool_choices, (std::vector<ToolChoice>{{"/u", false}}));
    // The later "B" replaces the earlier one and its line of -5 becomes 0. The lower-case name and
    // the two-letter name are skipped.
    EXPECT_EQ(record.vim_marks, (std::vector<VimMark>{{'B', "/y", 0, 2}}));
    // All four files are listed, so it is the values that decide: 0, a fraction and 2^53 are
    // refused as times.
    EXPECT_EQ(record.recent_file_opened, (PathMap<std::uint64_t>{{"/f3", 1}}));

    const JsonValue out = written(record);
    // Fingerprints are written in lower case and padded to 16 digits, whatever form they were read
    // from.
    EXPECT_EQ(*json_object_get(out, "trustedRepos"),
              json(R"([{"fingerprint": "00000000000000ff", "folder": "/r1"},
                       {"fingerprint": "ffffffffffffffff", "folder": "/r4"}])"));
    const JsonValue& view = (*json_object_get(out, "places")->find_array())[0];
    EXPECT_EQ(view, json(R"({"path": "/v", "view": [2, 0.1235]})"));
    // 0.123456 was rounded to four decimals when written, so reading gives the float nearest to
    // 0.1235.
    EXPECT_EQ(parse_record(state_serialize_document(record)).places[0].view->offset, 0.1235F);
}

TEST(StateNestedRecords, WindowGeometry)
{
    struct Case {
        const char* json;
        std::optional<WindowGeometry> expected;
    };
    // A zero width or a missing scale refuses the whole geometry. An x without a y just loses the
    // position: both become 0 and the first flag stays false. Negative coordinates are accepted.
    const Case cases[] = {
        {R"({"width": 0, "height": 600, "scale": 1})", std::nullopt},
        {R"({"width": 800, "height": 600})", std::nullopt},
        {R"({"width": 800, "height": 600, "scale": 1, "x": 3})",
         WindowGeometry{false, 0, 0, 800, 600, 1, false}},
        {R"({"width": 800, "height": 600, "scale": 2, "x": -3, "y": 4, "maximized": true})",
         WindowGeometry{true, -3, 4, 800, 600, 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<WindowGeometry> geometry = state_read_window_geometry(json(c.json));
        EXPECT_EQ(geometry, c.expected);
        if (geometry) {
            // An accepted geometry must also survive being written and read again.
            EXPECT_EQ(state_read_window_geometry(state_write_geometry(*geometry)), geometry);
        }
    }
}

} // namespace
} // namespace quorv::config
