/*
 * Hands the queued tree directories to the installed start callback as one job, and ties that to
 * the redraw request.
 */
#include "quorv-app/app/tree_scans.h"

#include "quorv-app/app/window_state.h"

namespace quorv::app {

void tree_start_pending_scans(WindowState& window)
{
    TreeScanQueue& tree = window.tree;
    if (!window.docs.workspace || tree.queued.empty() || !tree.start)
        return;
    TreeScanRequest request;
    // Swapping with the empty request list also clears the queue, so the next call returns early.
    request.paths.swap(tree.queued);
    request.root = window.docs.workspace->root;
    request.needed = tree.needed;
    request.setting = tree.setting;
    tree.in_flight.insert(request.paths.begin(), request.paths.end());
    tree.start(window, std::move(request));
}

void mark_redraw(WindowState& window)
{
    window.redraw = true;
    tree_start_pending_scans(window);
}

} // namespace quorv::app
