#include "quorv-app/instance/forwarded_open.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_request.h"

namespace quorv::app {

OpenRequestSink forwarded_open_sink(std::shared_ptr<AppEventQueue> queue)
{
    return [queue = std::move(queue)](OpenRequest request, ReplySender reply) {
        auto box = std::make_unique<ForwardedOpenRequest>();
        box->request = std::move(request);
        // Once the loop has ended the message comes back and is dropped with its reply end:
        // the launch hears that nobody took it.
        (void)queue->post(
            AppEvent{AppMessage(AppMessageKind::InstanceOpenRequest,
                                AppPayload(ReplyRequest{std::move(reply), std::move(box)})),
                     std::nullopt});
    };
}

void handle_forwarded_open(App& app, AppMessage& message)
{
    ReplyRequest* carried = message.find<ReplyRequest>();
    const std::unique_ptr<ForwardedOpenRequest> forwarded =
        message.take_box<ForwardedOpenRequest>();
    const std::optional<std::uint32_t> window = default_target_window(app);
    if (carried == nullptr || forwarded == nullptr || !window)
        return;
    OpenRequest& request = forwarded->request;
    if (!request.diffs.empty() || !request.merges.empty()) {
        carried->reply.send(0);
        return;
    }
    WindowRequest raise = make_window_request(WindowRequest::Kind::Raise, {}, *window);
    raise.text = request.activation_token;
    push_window_request(*app.requests, std::move(raise));
    std::vector<std::string> paths;
    for (OpenTarget& target : request.opens)
        paths.push_back(std::move(target.path));
    for (std::string& folder : request.adds)
        paths.push_back(std::move(folder));
    if (!paths.empty())
        push_window_request(*app.requests, make_window_request(WindowRequest::Kind::Drop,
                                                               std::move(paths), *window));
    carried->reply.send(1);
}

} // namespace quorv::app
