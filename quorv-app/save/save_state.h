#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace quorv::app {

/// Hands out turns in the order they were taken, so that jobs running on separate threads
/// reach a host one after another. A turn that is dropped without running still passes on.
class SaveTurns {
public:
    /// A taken turn; finishing (or destroying) it lets the next one run.
    class Turn {
    public:
        Turn() = default;
        Turn(std::shared_ptr<SaveTurns> owner, std::uint64_t number);
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        /// Blocks until every earlier turn has finished.
        void wait();
        void finish();

    private:
        std::shared_ptr<SaveTurns> m_owner;
        std::uint64_t m_number = 0;
    };

    /// Called on the event loop, in the order the jobs are started.
    static Turn take(const std::shared_ptr<SaveTurns>& turns);

private:
    void finish(std::uint64_t number);
    void wait_for(std::uint64_t number);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
    std::set<std::uint64_t> m_done;
};

/// What a window keeps about its saves besides the documents in flight and the queued ones.
struct SaveWindowState {
    /// Remote saves of the window run in the order they were started.
    std::shared_ptr<SaveTurns> remote_turns = std::make_shared<SaveTurns>();
    /// A save-as asked for while the document's save ran: its target, saved after it.
    std::map<std::uint64_t, std::string> queued_save_as;
    /// Tabs that close once their save has written them ("Save" when closing a modified tab).
    std::set<std::uint64_t> close_when_saved;
    /// Tabs already told that their file was deleted and was not saved automatically; told
    /// again only after a save wrote the file or the tab's changes are gone.
    std::set<std::uint64_t> deleted_warned;
};

} // namespace quorv::app
