#pragma once

#include "quorv-editor/backup/backup.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

// What the window tests read back from a running editor: the unsaved texts of its hot-exit
// backups, and a wait woken by each file landing in a folder instead of a fixed sleep.
namespace quorv::testing {

/// The unsaved texts the editor kept in its hot-exit backups, by the file they belong to.
inline std::map<std::string, std::string> kept_texts(const std::filesystem::path& backups)
{
    std::map<std::string, std::string> out;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(backups, error)) {
        if (!item.is_regular_file())
            continue;
        const std::optional<editor::BackupEntry> entry = editor::backup_read_entry(item.path());
        if (!entry)
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The editor replaces backups as the text changes: a file gone between the two reads
        // is read again at the next change.
        if (bytes.size() < entry->content_offset)
            continue;
        out[entry->path.value_or("")] = bytes.substr(entry->content_offset);
    }
    return out;
}

/// Waits, woken by each file landing in the folder (or a folder in it), until `accept` holds
/// for what `read` gives or `timeout` passes; the last value read.
template <typename T, typename Read, typename Accept>
T wait_in_folder(const std::filesystem::path& folder, std::chrono::milliseconds timeout, Read read,
                 Accept accept)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    T value{};
    for (;;) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            if (item.is_directory())
                inotify_add_watch(watch, item.path().c_str(),
                                  IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        }
        value = read();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (accept(value) || left.count() <= 0)
            break;
        pollfd wait{watch, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        char events[4096];
        while (::read(watch, events, sizeof(events)) > 0) {
        }
    }
    close(watch);
    return value;
}

} // namespace quorv::testing
