/*
 * Covers the project file readers from the small path, URI and XML helpers up to whole folder
 * lists. Pure text cases use made-up paths such as /p, while the IntelliJ and link cases build
 * real directories, since their outcome depends on what is on the disk. The expected lists also
 * pin the order of the folders and their reach.
 */
#include "quorv-config/project/project_files.h"

#include "quorv-config/json.h"
#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

using Folders = std::vector<ProjectFolder>;
constexpr auto inside = ProjectFolderReach::Inside;
constexpr auto outside = ProjectFolderReach::Outside;
constexpr auto remote = ProjectFolderReach::Remote;

TEST(ProjectFiles, KindsByExtension)
{
    EXPECT_EQ(project_file_kind("/p/Team.CODE-WORKSPACE"), ProjectFileKind::CodeWorkspace);
    EXPECT_EQ(project_file_kind("a.b.ipr"), ProjectFileKind::IntellijProject);
    // The trailing slash here and the "/." below add a last component without a name, which must
    // not hide the extension.
    EXPECT_EQ(project_file_kind("x.sublime-project/"), ProjectFileKind::SublimeProject);
    EXPECT_EQ(project_file_kind("w.quorv-project/."), ProjectFileKind::OwnProject);
    // Nothing stands before the dot, so this is a hidden file without an extension.
    EXPECT_EQ(project_file_kind(".quorv-project"), std::nullopt);
    EXPECT_EQ(project_file_kind("/"), std::nullopt);
    EXPECT_EQ(project_file_kind("a/.."), std::nullopt);
    EXPECT_EQ(project_file_kind("notes.txt"), std::nullopt);
}

TEST(ProjectFiles, FoldersFromJsonEntries)
{
    const std::optional<Folders> folders = project_folders_from_json(R"({
        // comments and trailing commas are fine
        "folders": [
            {"path": ""},
            {"path": "sub", "name": "  "},
            {"path": "/srv/x", "name": "Server"},
            {"path": "../sibling"},
            {"path": "/home/u", "host": "devbox"},
            {"path": "/x", "host": "-oProxyCommand=x"},
            {"uri": "file:///home/u/p%20q"},
            {"uri": "file://localhost/tmp/x"},
            {"uri": "file:///c%3A/src"},
            {"uri": "file:///bad%zz"},
            {"uri": "vscode-remote://ssh-remote+devbox/home/u/p"},
            {"uri": "vscode-remote://wsl+Ubuntu/x"},
            7,
        ],
    })",
                                                                     "/p");
    ASSERT_TRUE(folders);
    // Of the 13 entries 8 remain. The empty path, the host starting with a dash, the bad escape,
    // the WSL address and the bare number are skipped one by one. The blank name of "sub" becomes
    // no name, and "../sibling" is stored as joined but judged by where it leads.
    const Folders expected = {
        {"/p/sub", std::nullopt, inside},
        {"/srv/x", "Server", outside},
        {"/p/../sibling", std::nullopt, outside},
        {"/dev/null/quorv-remote:devbox/home/u", std::nullopt, remote},
        {"/home/u/p q", std::nullopt, outside},
        {"/tmp/x", std::nullopt, outside},
        {"c:/src", std::nullopt, outside},
        {"/dev/null/quorv-remote:devbox/home/u/p", std::nullopt, remote},
    };
    EXPECT_EQ(*folders, expected);

    // The base is the local form of a remote directory, so even an absolute path stays on its host
    // instead of pointing at this machine.
    const std::optional<Folders> on_host = project_folders_from_json(
        R"({"folders": [{"path": "/srv/x"}, {"path": "a"}]})", "/dev/null/quorv-remote:devbox/w");
    ASSERT_TRUE(on_host);
    EXPECT_EQ(on_host->at(0).path, "/dev/null/quorv-remote:devbox/srv/x");
    EXPECT_EQ(on_host->at(1).path, "/dev/null/quorv-remote:devbox/w/a");
    EXPECT_EQ(on_host->at(1).reach, remote);

    std::string many = R"({"folders": [)";
    // The <= writes 1001 entries, f0 to f1000, one above the limit, so the last one kept is f999.
    for (std::size_t i = 0; i <= project_folders_max; ++i)
        many += R"({"path": "f)" + std::to_string(i) + R"("},)";
    many += "]}";
    const std::optional<Folders> bounded = project_folders_from_json(many, "/p");
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), project_folders_max);
    EXPECT_EQ(bounded->back().path, "/p/f999");

    // When the sole entry is unusable the result is none, not an empty list.
    EXPECT_FALSE(project_folders_from_json(R"({"folders": [{"path": ""}]})", "/p"));
    EXPECT_FALSE(project_folders_from_json(R"({"folders": [{"uri": "file:///etc%00x"}]})", "/p"));
    // The JSON escape puts a real NUL into the string, which the path check has to catch because
    // no percent decoding takes place.
    EXPECT_FALSE(project_folders_from_json(R"({"folders": [{"path": "a\u0000b"}]})", "/p"));
    EXPECT_FALSE(project_folders_from_json(R"({"folders": {}})", "/p"));
    EXPECT_FALSE(project_folders_from_json("{", "/p"));
}

TEST(ProjectFiles, PercentDecodingAndNormalising)
{
    // Hex digits of either case decode to the same slash, and the plus is not turned into a space.
    EXPECT_EQ(uri_percent_decode("a%2Fb%2fc+d"), "a/b/c+d");
    EXPECT_EQ(uri_percent_decode("%4"), std::nullopt);
    // The escape itself is well formed, but the byte FF occurs in no UTF-8 text.
    EXPECT_EQ(uri_percent_decode("%ff"), std::nullopt);
    EXPECT_EQ(uri_percent_decode("/etc%00x"), std::nullopt);
    EXPECT_EQ(uri_percent_decode("/a%0Ab"), std::nullopt);
    EXPECT_EQ(path_normalize("/a/./b/../c"), "/a/c");
    EXPECT_EQ(path_normalize("../a/../../b"), "../../b");
    // There is no name to cancel after the root, so the ".." is kept.
    EXPECT_EQ(path_normalize("/../a"), "/../a");
    EXPECT_TRUE(path_is_within("/p/a", "/p"));
    // The trailing slash adds an empty component to the folder, which must not count as a
    // mismatch.
    EXPECT_TRUE(path_is_within("/p", "/p/"));
    EXPECT_FALSE(path_is_within("/pq", "/p"));
}

TEST(ProjectFiles, XmlAttributesThroughAParser)
{
    using Texts = std::vector<std::string>;
    // The entity is decoded exactly once: &amp;lt; becomes &lt; and not a bare less-than sign. The
    // xfilepath attribute and the modulex element would fool a plain text search but do not match
    // here.
    EXPECT_EQ(xml_attribute_values(R"(<modules><module xfilepath="no" filepath="a&amp;lt;b"/>
        <module filepath='c'/><modulex filepath="d"/></modules>)",
                                   "module", "filepath"),
              (Texts{"a&lt;b", "c"}));
    // This document is well formed, so it is the document type alone that leads to none.
    EXPECT_EQ(xml_attribute_values(R"(<!DOCTYPE x [<!ENTITY e "boom">]><x a="&e;"/>)", "x", "a"),
              std::nullopt);
    // The value is seen before the missing end tag is noticed, yet it must not be returned.
    EXPECT_EQ(xml_attribute_values("<x a=\"1\">", "x", "a"), std::nullopt);
    // 5 MiB of spaces in an otherwise valid element exceeds the limit of 4 MiB.
    EXPECT_EQ(xml_attribute_values("<x>" + std::string(5 << 20, ' ') + "</x>", "x", "a"),
              std::nullopt);
}

TEST(ProjectFiles, IdeaRootsOutsideTheProjectOnly)
{
    const testing::TempDir dir;
    const std::filesystem::path project = dir.path() / "proj";
    // The file lies in .idea, so $MODULE_DIR$ means proj. That root is the project itself and is
    // dropped; the second leads to the sibling lib.
    dir.write("proj/.idea/app.iml",
              R"(<module><component><content url="file://$MODULE_DIR$"/>
                 <content url="file://$PROJECT_DIR$/../lib"/></component></module>)");
    // From proj/tools, going up twice reaches the same lib that app.iml names, which must be
    // listed once. The jar address is no folder and is ignored.
    dir.write("proj/tools/tools.iml", R"(<module><content url="file://$MODULE_DIR$/../../lib"/>
                 <content url="file:///opt/shared"/><content url="jar://x"/></module>)");
    // This module file lies outside proj, so the /etc it names must not appear in the result.
    dir.write("elsewhere.iml", R"(<module><content url="file:///etc"/></module>)");
    const std::string modules = R"(<project><component><modules>
        <module filepath="$PROJECT_DIR$/.idea/app.iml"/>
        <module filepath="$PROJECT_DIR$/tools/tools.iml"/>
        <module filepath="$PROJECT_DIR$/../elsewhere.iml"/>
        <module filepath="$PROJECT_DIR$/missing.iml"/>
    </modules></component></project>)";
    const Folders expected = {{dir.path() / "lib", std::nullopt, outside},
                              {"/opt/shared", std::nullopt, outside}};
    EXPECT_EQ(idea_module_roots(modules, project), expected);

    // Links inside the project are followed before deciding: a module file that leads out is
    // not read, and a root that leads out is outside.
    std::filesystem::create_symlink("../elsewhere.iml", project / "linked.iml");
    std::filesystem::create_symlink("/", project / "everything");
    dir.write("proj/root.iml",
              R"(<module><content url="file://$MODULE_DIR$/everything"/></module>)");
    const std::string linked = R"(<project><component><modules>
        <module filepath="$PROJECT_DIR$/linked.iml"/>
        <module filepath="$PROJECT_DIR$/root.iml"/>
    </modules></component></project>)";
    // The root is reported under its name in the project, not as the "/" it leads to.
    const Folders through_links = {{project / "everything", std::nullopt, outside}};
    EXPECT_EQ(idea_module_roots(linked, project), through_links);
}

TEST(ProjectFiles, ReachIsDecidedAfterFollowingLinks)
{
    const testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    std::filesystem::create_symlink("/", dir.path() / "root");
    // In the last entry the link sits in the middle of the path, so testing the final component
    // alone would miss it.
    const std::optional<Folders> folders = project_folders_from_json(
        R"({"folders": [{"path": "sub"}, {"path": "root"}, {"path": "root/tmp"}]})", dir.path());
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 3U);
    EXPECT_EQ(folders->at(0).reach, ProjectFolderReach::Inside);
    EXPECT_EQ(folders->at(1).reach, outside);
    EXPECT_EQ(folders->at(2).reach, outside);
}

} // namespace
} // namespace quorv::config
