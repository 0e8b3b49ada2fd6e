#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/instance/instance_server.h"

#include <memory>

namespace quorv::app {

class AppEventQueue;
struct App;

/// Posts each request a later launch hands over to the event loop, where the App answers it.
OpenRequestSink forwarded_open_sink(std::shared_ptr<AppEventQueue> queue);

/// The loop's handler of a forwarded request: its files open in the focused window and its
/// folders in windows of their own, as paths dropped onto that window do, and the window is
/// raised with the launch's activation token. Comparisons and merges cannot be shown yet: such
/// a request is refused, and the launch that sent it opens its own window.
void handle_forwarded_open(App& app, AppMessage& message);

} // namespace quorv::app
