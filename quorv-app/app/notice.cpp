/*
 * Runs the life of a window's toasts and its status-bar message. A notice enters through a push
 * that stamps its deadline, and it normally leaves in two stages: the idle step or a dismissal
 * sets the end of its closing motion, then the sweep erases it once that moment has passed.
 * Pointer handling shares the held flag, the grace deadline and the drag with the idle step, which
 * is where a held stack is let go. Times come from the window's clock, except in the idle step,
 * which uses the moment passed to it.
 */
#include "quorv-app/app/notice.h"

#include "quorv-app/app/path_display.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

constexpr std::chrono::milliseconds k_short_notice{5000};
constexpr std::chrono::milliseconds k_dismiss_time{110};

// Carries whole seconds out of the nanoseconds so that they stay below one billion: 950,000,000 ns
// plus 110 ms makes 1,060,000,000, stored as one more second and 60,000,000 ns. The duration must
// not be negative, since its parts are cast to unsigned.
core::MonoTime add_millis(core::MonoTime time, std::chrono::milliseconds millis)
{
    const std::uint64_t nanos =
        time.nanos + static_cast<std::uint64_t>(millis.count() % 1000) * 1'000'000;
    return core::MonoTime{time.seconds + static_cast<std::uint64_t>(millis.count() / 1000) +
                              nanos / 1'000'000'000,
                          static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

// Compares only what the user sees or can trigger; id, deadline and display time are left out, so
// a repeated notice matches its earlier copy.
bool same_notice(const Notice& a, const Notice& b)
{
    return a.text == b.text && a.detail == b.detail && a.action == b.action && a.kind == b.kind;
}

} // namespace

void push_notice(WindowState& window, Notice notice)
{
    const core::MonoTime now = window.clock->now();
    notice.deadline.reset();
    if (notice.display)
        notice.deadline = add_millis(now, *notice.display);
    // A notice that replaces one already closing starts afresh instead of inheriting the end of
    // its motion.
    notice.dismissed_at.reset();
    std::vector<Notice>& stack = window.notices.stack;
    auto same = std::find_if(stack.begin(), stack.end(), [&](const Notice& old) {
        return notice.group != notice_no_group ? old.group == notice.group
                                               : same_notice(old, notice);
    });
    if (same != stack.end()) {
        // The replacement keeps the old id and place in the stack, so a drag or button that refers
        // to the id still finds it.
        notice.id = same->id;
        *same = std::move(notice);
    } else {
        notice.id = window.notices.next_id++;
        stack.push_back(std::move(notice));
    }
    mark_redraw(window);
}

// Walks the text by lead byte, so a three-byte character counts once, for 200 ms. Ten ASCII
// letters add up to 700 ms and are raised to 4000; an empty text also gets 4000.
std::chrono::milliseconds status_display_time(std::string_view text)
{
    std::chrono::milliseconds total{0};
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        total += std::chrono::milliseconds(lead < 0x80 ? 70 : 200);
        // Stepping at least one byte keeps the loop moving even if the reported sequence length is
        // zero.
        at += std::max<std::size_t>(core::utf8_sequence_length(lead), 1);
    }
    return std::clamp(total, std::chrono::milliseconds(4000), std::chrono::milliseconds(10000));
}

void show_notice(WindowState& window, std::string text)
{
    if (window.status_bar_shown) {
        // The time is worked out before the text is moved into the message on the next line. A
        // newer message overwrites the current one, with no queue.
        const core::MonoTime expiry = add_millis(window.clock->now(), status_display_time(text));
        window.notices.status = StatusMessage{std::move(text), expiry};
        mark_redraw(window);
        return;
    }
    Notice notice;
    notice.text = std::move(text);
    notice.display = k_short_notice;
    notice.group = notice_group_short;
    push_notice(window, std::move(notice));
}

void dismiss_notice_group(WindowState& window, std::uint8_t group)
{
    for (Notice& notice : window.notices.stack) {
        if (notice.group == group && !notice.dismissed_at) {
            notice.dismissed_at = add_millis(window.clock->now(), k_dismiss_time);
            mark_redraw(window);
            return;
        }
    }
}

// A held stack keeps notices past their deadline, but a dismissal that has ended removes its
// notice even then. An expired status message is cleared without affecting the result.
bool sweep_notices(WindowState& window)
{
    const core::MonoTime now = window.clock->now();
    const std::size_t removed = std::erase_if(window.notices.stack, [&](const Notice& notice) {
        return (notice.deadline && *notice.deadline <= now && !window.notices.hovered) ||
               (notice.dismissed_at && *notice.dismissed_at <= now);
    });
    if (window.notices.status && window.notices.status->expiry <= now)
        window.notices.status.reset();
    return removed > 0;
}

std::optional<Notice> notice_stack_remove_by_id(WindowState& window, std::uint64_t id)
{
    std::vector<Notice>& stack = window.notices.stack;
    const auto live = std::find_if(stack.begin(), stack.end(), [&](const Notice& notice) {
        // A closing notice does not count as live, so its action cannot be taken a second time
        // during the motion.
        return notice.id == id && !notice.dismissed_at;
    });
    if (live == stack.end())
        return std::nullopt;
    Notice removed = std::move(*live);
    stack.erase(live);
    mark_redraw(window);
    return removed;
}

void notice_set_hovered(WindowState& window, bool hovered)
{
    Notices& notices = window.notices;
    if (notices.hovered == hovered)
        return;
    notices.hovered = hovered;
    if (hovered) {
        for (Notice& notice : notices.stack) {
            if (!notice.dismissed_at)
                notice.seen = true;
        }
    }
    mark_redraw(window);
}

// Only ever holds the stack; letting go is left to the idle step once the grace has run out.
void notice_hover_update(WindowState& window)
{
    Notices& notices = window.notices;
    const UiTag tag = window.frame.pointer.hovered.tag;
    const bool over =
        tag == UiTag::Notice || tag == UiTag::NoticeFirstButton || tag == UiTag::NoticeSecondButton;
    if (over || notices.drag.active) {
        notices.grace_deadline.reset();
        notice_set_hovered(window, true);
        return;
    }
    // A grace already running is not extended, so repeated pointer updates outside the stack
    // cannot keep it held.
    if (notices.hovered && !notices.grace_deadline)
        notices.grace_deadline = add_millis(window.clock->now(), notice_hover_grace);
}

void notice_swipe_release(WindowState& window, std::uint64_t id, float speed)
{
    Notices& notices = window.notices;
    // The offset must be read before the drag is cleared. A drag of another notice counts as 0,
    // which can never throw this one.
    const float offset = notices.drag.active && notices.drag.id == id ? notices.drag.offset : 0;
    // The hover update below treats an active drag as holding the stack, so the drag has to end
    // first.
    notices.drag = NoticeDrag{};
    const auto live =
        std::find_if(notices.stack.begin(), notices.stack.end(),
                     [&](const Notice& notice) { return notice.id == id && !notice.dismissed_at; });
    if (live != notices.stack.end()) {
        // Only a swipe to the right throws a notice away.
        const bool thrown = offset > notice_throw_offset ||
                            (speed > notice_throw_speed && offset > notice_flick_offset);
        if (thrown) {
            live->slide = offset + 140;
            // Without a deadline, only the end of the closing motion decides when the notice goes.
            live->deadline.reset();
            live->dismissed_at = add_millis(window.clock->now(), k_dismiss_time);
        } else {
            live->slide = 0;
        }
    }
    notice_hover_update(window);
    mark_redraw(window);
}

std::optional<core::MonoTime> notice_idle_step(WindowState& window, core::MonoTime now)
{
    Notices& notices = window.notices;
    const UiTag tag = window.frame.pointer.hovered.tag;
    const bool held = tag == UiTag::Notice || tag == UiTag::NoticeFirstButton ||
                      tag == UiTag::NoticeSecondButton || notices.drag.active;
    if (held) {
        // A notice with 500 ms left is moved to two seconds from now, while one with ten seconds
        // left keeps them.
        const core::MonoTime hold = add_millis(now, notice_hold_time);
        for (Notice& notice : notices.stack) {
            notice.seen = true;
            if (notice.deadline && *notice.deadline < hold)
                notice.deadline = hold;
        }
        notices.grace_deadline.reset();
        notice_set_hovered(window, true);
    } else if (notices.grace_deadline && now >= *notices.grace_deadline) {
        notices.grace_deadline.reset();
        notice_set_hovered(window, false);
    }
    // Notices whose time is up close with a short motion rather than vanishing.
    const core::MonoTime closed = add_millis(now, k_dismiss_time);
    // The end of the grace is a wake-up time too, otherwise the stack could stay held with nothing
    // to release it.
    std::optional<core::MonoTime> earliest = notices.grace_deadline;
    const auto consider = [&](core::MonoTime at) {
        if (!earliest || at < *earliest)
            earliest = at;
    };
    for (Notice& notice : notices.stack) {
        if (!notice.dismissed_at && notice.deadline && now >= *notice.deadline) {
            // Swapping the deadline for a dismissal time makes this branch run once per notice;
            // the loop below then schedules the end of the motion.
            notice.deadline.reset();
            notice.dismissed_at = closed;
            mark_redraw(window);
        }
        for (const std::optional<core::MonoTime>& due : {notice.deadline, notice.dismissed_at}) {
            if (!due)
                continue;
            // A moment already reached asks for a repaint and is kept out of the result, which
            // therefore lies in the future unless the grace deadline does not.
            if (now >= *due)
                mark_redraw(window);
            else
                consider(*due);
        }
    }
    return earliest;
}

std::string diff_title(std::string_view path, DiffTitleKind kind)
{
    const std::string name = path_display_name(path);
    switch (kind) {
    case DiffTitleKind::Changes:
        return i18n::format_localized_message_current("git-diff-title-changes", {{"name", name}});
    case DiffTitleKind::Staged:
        return i18n::format_localized_message_current("git-diff-title-staged", {{"name", name}});
    // Plain shares the general title after the switch.
    case DiffTitleKind::Plain:
        break;
    }
    return i18n::format_localized_message_current("git-diff-title", {{"name", name}});
}

} // namespace quorv::app
