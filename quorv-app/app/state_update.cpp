/*
 * Passes changes of the state file to a StateWriter and decides which written record a window may
 * adopt. window_queue_state_update numbers each change, and take_current_state_record compares
 * that number with the one a record brings back, so both depend on the window's sequence counter.
 */
#include "quorv-app/app/state_update.h"

#include "quorv-app/app/window_state.h"
#include "quorv-config/state/store.h"
#include "quorv-i18n/localization.h"

#include <cstdio>

namespace quorv::app {

void state_write_failure_to_stderr(const config::StateRecord&, std::optional<Failure> failure)
{
    if (!failure)
        return;
    const std::string text = i18n::format_localized_message_current(
        config::state_write_failed_message, {{"error", i18n::format_failure_current(*failure)}});
    std::fprintf(stderr, "quorv: %s\n", text.c_str());
}

void state_queue_update(StateWriter& writer, StateUpdate update)
{
    if (std::optional<StateUpdate> back = writer.queue_update(std::move(update)))
        writer.apply_now(std::move(*back));
}

std::optional<std::uint64_t> window_queue_state_update(WindowState& window, StateUpdate update)
{
    WindowStateFile& file = window.state_file;
    if (!file.path || file.writer == nullptr)
        return std::nullopt;
    update.state_path = *file.path;
    // Raised before queueing, because the update may be applied within the call below. With
    // updates 4 and 5 queued, record 4 comes back stale and only 5 is adopted.
    const std::uint64_t sequence = ++file.sequence;
    state_queue_update(*file.writer, std::move(update));
    return sequence;
}

std::unique_ptr<BoxedPayload> take_current_state_record(WindowState& window, AppMessage& message)
{
    BoxedRecord* record = message.find<BoxedRecord>();
    if (record == nullptr || record->generation != window.state_file.sequence)
        return nullptr;
    return std::move(record->box);
}

} // namespace quorv::app
