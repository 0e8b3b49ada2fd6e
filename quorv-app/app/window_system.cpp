#include "quorv-app/app/window_system.h"

#include <utility>

namespace quorv::app {

void pair_key_text(std::vector<ShellEvent>& events)
{
    using Kind = ShellEvent::Kind;
    std::vector<ShellEvent> paired;
    paired.reserve(events.size());
    for (ShellEvent& event : events) {
        if (event.kind == Kind::Text && !paired.empty() && paired.back().window == event.window) {
            ShellEvent& last = paired.back();
            if (last.kind == Kind::Key && last.key.pressed) {
                last.key.text += event.text;
                continue;
            }
            if (last.kind == Kind::Text) {
                last.text += event.text;
                continue;
            }
        }
        paired.push_back(std::move(event));
    }
    events = std::move(paired);
}

} // namespace quorv::app
