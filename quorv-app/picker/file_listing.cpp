/*
 * Collects the files under a workspace root and hands them to the picker as a shared, read-only
 * index. start_file_listing answers a remote root at once, and for a local one runs
 * list_workspace_files on a thread of its own. The result goes into a slot shared with a window
 * action, which passes it to picker_files_listed.
 */
#include "quorv-app/picker/file_listing.h"

#include "quorv-app/app/app_message.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/target.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace quorv::app {

namespace {

constexpr std::array<std::string_view, 4> k_skipped_folders = {".git", ".hg", ".svn",
                                                               "node_modules"};

// Compares the last path component exactly, at any depth. The walk does not yield the root itself,
// so a root named node_modules is still listed.
bool skipped_folder(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    for (const std::string_view skipped : k_skipped_folders) {
        if (name == skipped)
            return true;
    }
    return false;
}

} // namespace

PickerFileIndex list_workspace_files(const std::string& root, std::size_t cap)
{
    PickerFileIndex index;
    index.root = root;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        root, std::filesystem::directory_options::skip_permission_denied, error);
    if (error) {
        index.failed = true;
        return index;
    }
    const std::filesystem::path base(root);
    for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        if (error)
            break;
        const std::filesystem::directory_entry& entry = *walk;
        std::error_code kind_error;
        // This test comes first because the kind checks below follow links and would report a
        // linked file as a regular one.
        if (entry.is_symlink(kind_error))
            continue;
        if (entry.is_directory(kind_error)) {
            if (skipped_folder(entry.path()))
                walk.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(kind_error))
            continue;
        // Tested before adding, so truncated means that at least one more file was found: with a
        // cap of 2, two files leave it false and a third sets it.
        if (index.entries.size() >= cap) {
            index.truncated = true;
            break;
        }
        index.entries.push_back(entry.path().lexically_relative(base).generic_string());
    }
    return index;
}

void start_file_listing(WindowState& window, const std::string& root)
{
    if (backend::path_is_remote(root)) {
        PickerFileIndex failed;
        failed.root = root;
        failed.failed = true;
        picker_files_listed(window, std::make_shared<const PickerFileIndex>(std::move(failed)));
        return;
    }
    // The action is built before the index exists, so it holds the slot, not the result, and does
    // nothing if the slot is still empty.
    auto slot = std::make_shared<std::shared_ptr<const PickerFileIndex>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot](WindowState& target) {
                        if (*slot)
                            picker_files_listed(target, *slot);
                    })));
    run_window_job(
        window, JobPlace::OwnThread,
        [slot, root]() {
            *slot = std::make_shared<const PickerFileIndex>(list_workspace_files(root));
        },
        std::move(wake));
}

} // namespace quorv::app
