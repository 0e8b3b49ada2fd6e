/*
 * Answers clipboard reads for a window and writes text to the clipboard. A read tries the window's
 * own copy first if the service still holds it, then the service, then a synchronous getter, and
 * at last the own copy alone. Whichever source answers, the result passes through one finishing
 * step on the event loop; a service reply gets there as an action posted to the window.
 */
#include "quorv-app/app/clipboard.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/clipboard/uri_list.h"

#include <optional>
#include <utility>

namespace quorv::app {

namespace {

ClipboardReadResult text_result(std::optional<std::string> text)
{
    if (!text)
        return ClipboardReadResult{};
    return ClipboardReadResult{ClipboardReadStatus::Ok, ClipboardKind::Text, std::move(*text), {}};
}

/// The answer of a clipboard that has nothing to ask a window system: the window's own copy
/// for text, nothing for the other kinds.
ClipboardReadResult own_copy(const ClipboardSlot& slot, ClipboardKind kind)
{
    if (kind != ClipboardKind::Text)
        return ClipboardReadResult{ClipboardReadStatus::Empty, kind, {}, {}};
    return text_result(slot.own_text);
}

// The callback runs first, so that the redraw and the tree scans started here cover whatever it
// changed.
void finish(WindowState& window, const ClipboardDone& done, ClipboardReadResult result)
{
    done(window, std::move(result));
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace

void clipboard_read(WindowState& window, ClipboardRequest request, ClipboardDone done)
{
    const ClipboardSlot& slot = window.editing.clipboard;
    const ClipboardAccess* access = slot.access.get();
    // Without a sender a reply could not get back to the window, so the service is not asked at
    // all.
    if (access != nullptr && access->service != nullptr && window.sender) {
        // The window's own copy that nobody replaced since needs no round trip.
        if (request.kind == ClipboardKind::Text && slot.own_text &&
            access->service->holds_text(request.selection, *slot.own_text)) {
            finish(window, done, text_result(slot.own_text));
            return;
        }
        // The reply captures a copy of the sender and not the window, which may have closed by
        // then and belongs to the event loop.
        access->service->read(request, [sender = *window.sender,
                                        done = std::move(done)](ClipboardReadResult result) {
            // Parsed here, on the service's thread, so that the event loop gets the paths.
            if (result.status == ClipboardReadStatus::Ok && result.kind == ClipboardKind::UriList)
                result.paths = uri_list_local_paths(result.bytes);
            (void)window_post(
                sender, AppMessage(AppMessageKind::RunOnWindow,
                                   AppPayload(make_window_action([done, result = std::move(result)](
                                                                     WindowState& target) mutable {
                                       finish(target, done, std::move(result));
                                   }))));
        });
        return;
    }
    if (access != nullptr && access->get_text && request.kind == ClipboardKind::Text) {
        finish(window, done, text_result(access->get_text()));
        return;
    }
    finish(window, done, own_copy(slot, request.kind));
}

bool clipboard_write_text(ClipboardSlot& slot, std::string text, bool remember)
{
    // The generation moves on each call, even when there is no clipboard or the write fails.
    slot.generation->fetch_add(1);
    if (remember)
        slot.own_text = text;
    else
        slot.own_text.reset();
    // Every write clears this flag, so a caller that wants it set has to do so after this call.
    slot.own_lines = false;
    if (slot.access == nullptr)
        return false;
    if (slot.access->service != nullptr)
        return slot.access->service->write_text(ClipboardSelection::Clipboard, std::move(text));
    return slot.access->set_text && slot.access->set_text(text);
}

} // namespace quorv::app
