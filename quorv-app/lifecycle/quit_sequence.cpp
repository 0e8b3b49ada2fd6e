#include "quorv-app/lifecycle/quit_sequence.h"

#include <algorithm>

namespace quorv::app {

namespace {

using Step = PendingQuit::Step;

void ask_window(std::optional<PendingQuit>& pending, QuitHost& host, std::uint32_t number)
{
    if (!host.window_exists(number)) {
        pending->current = number;
        pending->step = Step::Asking;
        return;
    }
    host.quit_continue(number);
    // A question of this quit (or none at all) makes an unanswered question cancel; a
    // question of another close means the window is asked again once it is answered.
    const bool own =
        host.agreed(number) || !host.question_open(number) || host.quit_question(number);
    pending->current = number;
    pending->step = own ? Step::Asking : Step::AskingAgain;
}

bool has_agreed_entry(const PendingQuit& pending, std::uint32_t number)
{
    return std::any_of(pending.agreed.begin(), pending.agreed.end(),
                       [&](const auto& entry) { return entry.first == number; });
}

void record_agreements(PendingQuit& pending, QuitHost& host)
{
    for (std::uint32_t number : host.window_numbers()) {
        if (host.agreed(number) && !has_agreed_entry(pending, number))
            pending.agreed.emplace_back(number, host.unprotected_documents(number));
    }
}

void cancel(std::optional<PendingQuit>& pending, QuitHost& host)
{
    pending.reset();
    host.quit_cancelled();
    for (std::uint32_t number : host.window_numbers())
        host.clear_agreement(number);
}

} // namespace

bool quit_sequence_step(std::optional<PendingQuit>& pending, QuitHost& host)
{
    if (!pending) {
        const std::vector<std::uint32_t> windows = host.window_numbers();
        if (std::none_of(windows.begin(), windows.end(),
                         [&](std::uint32_t number) { return host.agreed(number); }))
            return false;
        PendingQuit start;
        for (std::uint32_t number : windows) {
            if (!host.agreed(number))
                start.numbers.push_back(number);
        }
        const std::optional<std::uint32_t> focused = host.focused_window();
        const auto at = std::find(start.numbers.begin(), start.numbers.end(), focused.value_or(0));
        if (focused && at != start.numbers.end())
            std::rotate(start.numbers.begin(), at, at + 1);
        pending = std::move(start);
    }
    // Bounded: every turn either asks a window (removing it from the list or the agreed
    // entries) or returns; a window asked again waits for its own question first.
    for (;;) {
        record_agreements(*pending, host);
        if (pending->step != Step::Idle) {
            const std::uint32_t current = pending->current;
            if (!host.window_exists(current) || host.agreed(current)) {
                pending->step = Step::Idle;
                continue;
            }
            if (host.question_open(current))
                return false;
            if (pending->step == Step::AskingAgain) {
                ask_window(pending, host, current);
                continue;
            }
            cancel(pending, host);
            return false;
        }
        if (!pending->numbers.empty()) {
            const std::uint32_t next = pending->numbers.back();
            pending->numbers.pop_back();
            ask_window(pending, host, next);
            continue;
        }
        bool changed = false;
        for (std::size_t i = 0; i < pending->agreed.size(); ++i) {
            const auto& [number, recorded] = pending->agreed[i];
            if (!host.window_exists(number) || host.unprotected_documents(number) == recorded)
                continue;
            // Edited after it agreed: asked again rather than losing the edit.
            const std::uint32_t again = number;
            pending->agreed.erase(pending->agreed.begin() + std::ptrdiff_t(i));
            host.clear_agreement(again);
            ask_window(pending, host, again);
            changed = true;
            break;
        }
        if (changed)
            continue;
        // A window that came up during the quit (or was passed over) is asked before the end:
        // the program never ends with a window that did not agree.
        const std::vector<std::uint32_t> windows = host.window_numbers();
        const auto unasked =
            std::find_if(windows.begin(), windows.end(),
                         [&](std::uint32_t number) { return !host.agreed(number); });
        if (unasked != windows.end()) {
            ask_window(pending, host, *unasked);
            continue;
        }
        return host.stop_services();
    }
}

} // namespace quorv::app
