#pragma once

#include "quorv-core/editing/history.h"

#include <cstdint>
#include <string>

// Short messages shown in a card at the caret (a jump that found nothing, a definition that is
// already under the caret), and the word-wrap report.
namespace quorv::app {

struct WindowState;
struct CaretHint;

/// How long a caret hint card stays, and how long it takes to open.
inline constexpr std::uint64_t k_caret_hint_millis = 3'000;
inline constexpr std::uint64_t k_caret_hint_open_millis = 150;

/// Shows `text` in a card at the caret of a plain text tab (anchored at the start of the
/// selection, or of the word at a caret); on other tabs as a notice.
void editor_show_caret_message(WindowState& window, std::string text);

/// Replaces the card with one for `text` at char `anchor` of the active document; nothing
/// without an active document.
void caret_hint_show(WindowState& window, std::uint64_t anchor, std::string text);
/// Removes the card.
void caret_hint_clear(WindowState& window);

/// The card to paint at `now`: none when there is none, it has expired, or its document is not
/// the active one. The painter places it at the anchor's char and fades it in over
/// `k_caret_hint_open_millis` from `shown`.
const CaretHint* caret_hint_current(const WindowState& window, core::MonoTime now);

/// Reports the word-wrap option just changed, in one notice: off, on, or on with the reason
/// the active tab does not wrap (a large file, aligned table columns).
void word_wrap_report(WindowState& window);

} // namespace quorv::app
