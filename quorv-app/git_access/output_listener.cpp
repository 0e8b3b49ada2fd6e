#include "quorv-app/git_access/output_listener.h"

#include "quorv-editor/git/output/output_log.h"

namespace quorv::app {

namespace {

struct WindowOpen {};

// Posts through the application's queue while the window still holds its handle. The queue
// itself outlives single windows, so only the handle tells that a window has closed.
class WhileOpenSink final : public WakeSink {
public:
    WhileOpenSink(std::shared_ptr<AppEventQueue> queue, std::weak_ptr<const WindowOpen> open)
        : m_queue(std::move(queue))
        , m_open(std::move(open))
    {
    }

    bool post_wake(std::uint32_t window, AppMessageKind kind, std::uint64_t key) override
    {
        if (m_open.expired())
            return false;
        return m_queue->post_wake(window, kind, key);
    }

private:
    std::shared_ptr<AppEventQueue> m_queue;
    std::weak_ptr<const WindowOpen> m_open;
};

} // namespace

std::shared_ptr<const void> git_output_listen(editor::GitOutputLog& log,
                                              const WindowEventSender& sender)
{
    auto open = std::make_shared<const WindowOpen>();
    auto sink = std::make_shared<WhileOpenSink>(sender.queue(), open);
    log.add_listener(
        WakeHandle(std::move(sink), sender.window(), AppMessageKind::GitOutputChanged));
    return open;
}

} // namespace quorv::app
