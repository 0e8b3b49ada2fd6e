#include "quorv-app/instance/forwarded_open.h"

#include "quorv-app/app/event_queue.h"

namespace quorv::app {

OpenRequestSink forwarded_open_sink(std::shared_ptr<AppEventQueue> queue,
                                    std::shared_ptr<const std::atomic<bool>> refusing)
{
    return [queue = std::move(queue), refusing = std::move(refusing)](OpenRequest request,
                                                                      ReplySender reply) {
        if (refusing && refusing->load())
            return;
        auto box = std::make_unique<ForwardedOpenRequest>();
        box->request = std::move(request);
        // The launch is answered here; the loop has nobody left to answer.
        auto [unused_reply, unused_answer] = make_one_shot<std::uint8_t>();
        const std::optional<AppMessage> back = queue->post(
            AppEvent{AppMessage(AppMessageKind::InstanceOpenRequest,
                                AppPayload(ReplyRequest{std::move(unused_reply), std::move(box)})),
                     std::nullopt});
        // A message handed back means the loop has ended: the reply end is dropped unanswered.
        if (!back)
            reply.send(1);
    };
}

std::optional<OpenRequest> take_forwarded_open(AppMessage& message)
{
    const std::unique_ptr<ForwardedOpenRequest> forwarded =
        message.take_box<ForwardedOpenRequest>();
    if (forwarded == nullptr)
        return std::nullopt;
    return std::move(forwarded->request);
}

} // namespace quorv::app
