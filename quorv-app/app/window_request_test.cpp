/*
 * Checks the order in which requests are taken, the rewriting of paths after a move, the choice of
 * where a folder opens and the workspace's folder list. Only the last test builds an application
 * and a window; the others work on plain values.
 */
#include "quorv-app/app/window_request.h"

#include "quorv-app/app/app.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using Kind = WindowRequest::Kind;

TEST(WindowRequests, ChangesToExistingWindowsGoBeforeNewAndRaisedWindows)
{
    WindowRequests requests;
    // The two groups are interleaved on purpose, so that the result shows both the split and the
    // kept order within each group.
    for (Kind kind : {Kind::OpenFolder, Kind::StateChange, Kind::Raise, Kind::Drop, Kind::OpenFile,
                      Kind::PathMoved})
        push_window_request(requests, WindowRequest{kind, {}, {}, 0, 0, nullptr});
    std::vector<Kind> order;
    for (const WindowRequest& request : take_window_requests(requests))
        order.push_back(request.kind);
    EXPECT_EQ(order, (std::vector<Kind>{Kind::StateChange, Kind::Drop, Kind::PathMoved,
                                        Kind::OpenFolder, Kind::Raise, Kind::OpenFile}));
    EXPECT_TRUE(requests.empty());
}

TEST(WindowRequests, RemapReplacesTheBaseOfPathsInsideItOnly)
{
    // The entries cover a path inside the base, the base itself, a sibling that merely shares its
    // leading characters (`pq` against `p`), and an unrelated path.
    const std::vector<OpenEntry> entries = {
        {"/home/u/p/a.txt", std::pair<std::uint64_t, std::uint64_t>{3, 4}},
        {"/home/u/p", std::nullopt},
        {"/home/u/pq/b.txt", std::nullopt},
        {"/elsewhere", std::nullopt},
    };
    const std::string remote = "/dev/null/quorv-remote:h/srv/p";
    const std::vector<OpenEntry> expected = {
        {remote + "/a.txt", std::pair<std::uint64_t, std::uint64_t>{3, 4}},
        {remote, std::nullopt},
        {"/home/u/pq/b.txt", std::nullopt},
        {"/elsewhere", std::nullopt},
    };
    EXPECT_EQ(open_request_remap(entries, "/home/u/p", remote), expected);
}

TEST(FolderOpen, WhereAFolderOpens)
{
    struct Case {
        FolderOpenFacts facts;
        FolderOpenWhere where;
    };
    // The first three rows set the option to 2, which would give `Ask` if the workspace facts did
    // not decide first. The last row differs from the one before it only in lacking a window on
    // screen.
    const Case cases[] = {
        {{false, false, false, 2, true}, FolderOpenWhere::Here},
        {{true, true, false, 2, true}, FolderOpenWhere::Here},
        {{true, false, true, 2, true}, FolderOpenWhere::Here},
        {{true, false, false, 0, true}, FolderOpenWhere::Here},
        {{true, false, false, 1, true}, FolderOpenWhere::NewWindow},
        {{true, false, false, 2, true}, FolderOpenWhere::Ask},
        {{true, false, false, 2, false}, FolderOpenWhere::Here},
    };
    for (const Case& c : cases) {
        // The distance from the array's start is the row number, which a failure then reports.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        EXPECT_EQ(folder_open_where(c.facts), c.where);
    }
    // Three buttons without attaching, four with it.
    EXPECT_EQ(folder_open_question("/a/b", "/c", false).buttons.size(), 3U);
    EXPECT_EQ(folder_open_question("/a/b", "/c", true).buttons.size(), 4U);
}

TEST(WindowRequests, WorkspaceFolderPaths)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // A newly added window has no workspace, which gives an empty list.
    EXPECT_TRUE(workspace_folder_paths(window).empty());
    window.docs.workspace = editor::Workspace{"/w", {}};
    EXPECT_EQ(workspace_folder_paths(window), std::vector<std::string>{"/w"});
}

} // namespace
} // namespace quorv::app
