#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/instance/instance_server.h"

#include <atomic>
#include <memory>
#include <optional>

namespace quorv::app {

class AppEventQueue;

/// Posts each request a later launch hands over to the event loop and answers the launch on
/// the listener's thread as soon as the request is queued, so that a busy loop never makes a
/// launch start an editor of its own. While `refusing` is set (a quit is running) and once the
/// loop has ended, the request is not taken and the launch hears "busy".
OpenRequestSink forwarded_open_sink(std::shared_ptr<AppEventQueue> queue,
                                    std::shared_ptr<const std::atomic<bool>> refusing = {});

/// The request carried by a message of the sink; none for any other message or a second take.
std::optional<OpenRequest> take_forwarded_open(AppMessage& message);

} // namespace quorv::app
