/*
 * Reduces the map of program reports to one summary and queues an event when that summary changes.
 * Both changing functions follow the same order: take the summary, edit the map, then compare with
 * a new summary. The cost is two full passes over the map per change.
 */
#include "quorv-pty/term/status.h"

#include "quorv-pty/term/terminal.h"

#include <iterator>

namespace quorv::pty {

std::optional<StatusSummary> status_summary(const StatusMap& map)
{
    if (map.empty()) {
        return std::nullopt;
    }
    const StatusMap::value_type* best = nullptr;
    for (const auto& item : map) {
        // On equal state and sequence the later id in map order wins, because of the >= test.
        if (best == nullptr || item.second.state > best->second.state ||
            (item.second.state == best->second.state &&
             item.second.sequence >= best->second.sequence)) {
            best = &item;
        }
    }
    const auto& entry = best->second;
    StatusSummary summary{entry.app,      entry.title, entry.message,
                          entry.progress, entry.kind,  entry.state};
    if (!summary.app) {
        std::string id = best->first;
        // Walks up the id one slash at a time: "a/b/c" tries "a/b", then "a", then the empty id,
        // which acts as the root of all ids. An ancestor that is absent or has no app is passed
        // over.
        while (!id.empty()) {
            const auto slash = id.rfind('/');
            id = slash == std::string::npos ? std::string() : id.substr(0, slash);
            const auto found = map.find(id);
            if (found != map.end() && found->second.app) {
                summary.app = found->second.app;
                break;
            }
        }
    }
    return summary;
}

namespace {

// The summary carries no sequence, so a newer report with the same contents queues nothing.
void queue_if_changed(Terminal& terminal, const std::optional<StatusSummary>& before)
{
    auto after = status_summary(terminal.status);
    if (after != before) {
        terminal.events.emplace_back(StatusChanged{std::move(after)});
    }
}

} // namespace

void status_set(Terminal& terminal, const std::string& id, std::optional<StatusEntry> entry)
{
    const auto before = status_summary(terminal.status);
    if (entry) {
        terminal.status[id] = std::move(*entry);
    } else {
        terminal.status.erase(id);
    }
    queue_if_changed(terminal, before);
}

void status_drop_active(Terminal& terminal)
{
    const auto before = status_summary(terminal.status);
    // All matching entries go before the comparison, so dropping several queues at most one event.
    std::erase_if(terminal.status, [](const auto& item) {
        return item.second.state == StatusState::Working ||
               item.second.state == StatusState::Blocked;
    });
    queue_if_changed(terminal, before);
}

} // namespace quorv::pty
