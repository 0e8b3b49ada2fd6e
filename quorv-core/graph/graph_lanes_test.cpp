/*
 * Checks commit-graph layout by drawing rows as text and comparing whole pictures, and checks head
 * reachability on hand-built rows. Commits go in order through one GraphLanes, since a row's
 * layout depends on the lanes left open by the rows above. One layout test uses small literal
 * histories; another builds a repository with git, parses its log into the same Commit form and
 * draws it with the same code.
 */
#include "quorv-core/graph/graph_lanes.h"

#include "quorv-core/testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

struct Commit {
    std::string id;
    std::vector<std::string> parents;
};

// Three text lines per row: the upper segments, the node with the lanes passing by, the lower
// segments. A straight segment is '|' at twice its lane; a slanted one '\' or '/' between the
// two lanes.
std::string segments_line(const std::vector<GraphSegment>& segments)
{
    // Grows only as far as the rightmost mark, so a row half with no segments gives an empty
    // string, which render leaves out of the picture.
    std::string line;
    const auto put = [&](std::size_t at, char c) {
        if (line.size() <= at)
            line.resize(at + 1, ' ');
        line[at] = c;
    };
    // A slant takes the odd column just right of the lower lane, so 0 to 0 plus 1 to 0 gives "|/".
    // A slant across several lanes is still one character, and a later mark replaces an earlier
    // one in its column.
    for (const GraphSegment& s : segments) {
        if (s.from == s.to)
            put(2 * s.from, '|');
        else
            put(2 * std::min(s.from, s.to) + 1, s.to > s.from ? '\\' : '/');
    }
    return line;
}

std::string render(const std::vector<Commit>& commits,
                   const std::map<std::string, std::string>& names)
{
    GraphLanes lanes;
    std::ostringstream out;
    for (const Commit& commit : commits) {
        const GraphRow row = graph_layout_row(lanes, commit.id, commit.parents);
        // Two columns per lane, so node_lane and every straight passing lane must be below width
        // for the writes to stay inside the string.
        std::string node(2 * row.width, ' ');
        for (const GraphSegment& s : row.upper) {
            if (s.from == s.to && s.from != row.node_lane)
                node[2 * s.from] = '|';
        }
        node[2 * row.node_lane] = '*';
        const std::string upper = segments_line(row.upper);
        const std::string lower = segments_line(row.lower);
        if (!upper.empty())
            out << upper << "\n";
        node.erase(node.find_last_not_of(' ') + 1);
        // The colour id shows when a reused column starts a new line: d below takes y's old lane
        // but reads c3, not c1.
        out << node << " " << names.at(commit.id) << " c" << row.node_colour.id << "\n";
        if (!lower.empty())
            out << lower << "\n";
    }
    return out.str();
}

std::vector<Commit>
commits_of(std::initializer_list<std::pair<const char*, std::vector<std::string>>> list)
{
    std::vector<Commit> out;
    for (const auto& [id, parents] : list)
        out.push_back({id, parents});
    return out;
}

TEST(GraphLanes, SmallHistories)
{
    std::map<std::string, std::string> names;
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
        names[id] = id;
    struct Case {
        const char* name;
        std::vector<Commit> commits;
        std::string expected;
    };
    // In the second case both lanes wait for a, so its upper half is "|/" and the node keeps lane
    // 0 and c0. In the third, y has no parents, which leaves a gap between lanes 0 and 2 that d
    // fills.
    const Case cases[] = {
        {"linear", commits_of({{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}),
         "* c c0\n|\n|\n* b c0\n|\n|\n* a c0\n"},
        {"two heads", commits_of({{"d", {"b"}}, {"c", {"a"}}, {"b", {"a"}}, {"a", {}}}),
         "* d c0\n|\n"
         "|\n| * c c1\n| |\n"
         "| |\n* | b c0\n| |\n"
         "|/\n* a c0\n"},
        {"free slot in the middle is reused",
         commits_of({{"a", {"x"}}, {"b", {"y"}}, {"c", {"z"}}, {"y", {}}, {"d", {"w"}}}),
         "* a c0\n|\n"
         "|\n| * b c1\n| |\n"
         "| |\n| | * c c2\n| | |\n"
         "| | |\n| * | y c1\n|   |\n"
         "|   |\n| * | d c3\n| | |\n"},
    };
    names["x"] = "x";
    names["y"] = "y";
    names["z"] = "z";
    names["w"] = "w";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(c.commits, names), c.expected);
    }
}

TEST(GraphLanes, Reachability)
{
    // The rows hold spans into these vectors, so the vectors must outlive them.
    const std::vector<std::string> none;
    const std::vector<std::string> to_b = {"b"};
    const std::vector<std::string> to_a = {"a"};
    // x (another branch) lies above head b; c, a side branch off a listed below b, is not
    // reachable from b.
    const std::vector<CommitRowView> rows = {
        {"x", to_b, false}, {"b", to_a, true}, {"c", to_a, false}, {"a", none, false}};
    EXPECT_EQ(commit_reachable_from_head(rows, false, "b"), Reachability::Reachable);
    EXPECT_EQ(commit_reachable_from_head(rows, false, "a"), Reachability::Reachable);
    EXPECT_EQ(commit_reachable_from_head(rows, false, "x"), Reachability::NotReachable);
    EXPECT_EQ(commit_reachable_from_head(rows, false, "c"), Reachability::NotReachable);
    // A commit with no row gives Unknown rather than NotReachable, as the loaded rows prove
    // nothing about it.
    EXPECT_EQ(commit_reachable_from_head(rows, false, "nope"), Reachability::Unknown);
    EXPECT_EQ(commit_reachable_from_head(rows, true, "a"), Reachability::Unknown);
    const std::vector<CommitRowView> headless = {{"a", none, false}};
    EXPECT_EQ(commit_reachable_from_head(headless, false, "a"), Reachability::Unknown);
}

std::string run(const std::filesystem::path& dir, const std::string& command)
{
    const std::string full = "cd '" + dir.string() + "' && " + command;
    std::string output;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose waits for the shell and yields its status, so a failing cd or command shows here.
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

TEST(GraphLanes, LaysOutARealHistoryWithAMerge)
{
    if (std::system("git --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "git is not installed";
    testing::TempDir dir;
    int clock = 0;
    const auto commit_env = [&]() {
        ++clock;
        // Dates run one minute apart, from 1700000060 for A to 1700000420 for F. git log orders by
        // commit date, so equal dates would leave the order of E, C and D across the two branches
        // unsettled.
        const std::string date = "@" + std::to_string(1700000000 + clock * 60) + " +0000";
        const std::string env =
            "GIT_AUTHOR_NAME=T GIT_AUTHOR_EMAIL=t@example.com GIT_COMMITTER_NAME=T "
            "GIT_COMMITTER_EMAIL=t@example.com GIT_AUTHOR_DATE='" +
            date + "' GIT_COMMITTER_DATE='" + date + "' ";
        return env;
    };
    const auto make = [&](const std::string& name) {
        dir.write(name + ".txt", name);
        run(dir.path(), "git add . && " + commit_env() + "git commit -q -m " + name);
    };
    run(dir.path(), "git init -q -b main .");
    make("A");
    make("B");
    run(dir.path(), "git checkout -q -b feature");
    make("D");
    run(dir.path(), "git checkout -q main");
    make("C");
    run(dir.path(), "git checkout -q feature");
    make("E");
    run(dir.path(), "git checkout -q main");
    // Merging while on main makes C the first parent and E the second, which decides the lanes
    // below M.
    run(dir.path(), commit_env() + "git merge -q --no-ff -m M feature");
    make("F");

    std::vector<Commit> commits;
    std::map<std::string, std::string> names;
    std::istringstream log(run(dir.path(), "git log --parents --oneline --no-abbrev-commit"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        // A line holds the id, the parents and a one-word subject: two fields for the root A, four
        // for the merge M. With fewer than two, the parent range below would run backwards.
        ASSERT_GE(fields.size(), 2u);
        Commit c{fields.front(), {fields.begin() + 1, fields.end() - 1}};
        names[c.id] = fields.back();
        commits.push_back(std::move(c));
    }
    // M passes lane 0 and c0 to C and opens lane 1 with c1 for E; both lanes end up waiting for B,
    // where they join.
    EXPECT_EQ(render(commits, names), "* F c0\n"
                                      "|\n"
                                      "|\n"
                                      "* M c0\n"
                                      "|\\\n"
                                      "| |\n"
                                      "| * E c1\n"
                                      "| |\n"
                                      "| |\n"
                                      "* | C c0\n"
                                      "| |\n"
                                      "| |\n"
                                      "| * D c1\n"
                                      "| |\n"
                                      "|/\n"
                                      "* B c0\n"
                                      "|\n"
                                      "|\n"
                                      "* A c0\n");
}

} // namespace
} // namespace quorv::core
