#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-search/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading a document's file again, decoded with an encoding the user picks. The document keeps
// its text until the decoded one arrives; of two quick requests only the newer one applies.

namespace quorv::app {

class HandlerTable;
struct WindowState;

/// Starts reading the document's file again with the encoding. Refused with
/// "workspace-reopen-failed" for a document without a path, and for a large text with one of
/// the special decodings (lossy, binary, Unicode escapes). An unknown id does nothing.
void reopen_with_encoding(WindowState& window, std::uint64_t document,
                          const search::TextEncoding& choice);

/// Reopen asked for from a menu: a document with unsaved changes asks first (in a window on
/// screen) whether they may be discarded; the others reopen at once. `choice` indexes
/// `editor::encoding_choices()`.
void reopen_request(WindowState& window, std::uint64_t document, std::uint8_t choice);

/// The confirmation's action: the discard button (0) hands back `ReopenDocument`, every other
/// button nothing.
std::optional<AppMessage> reopen_confirm_action(std::uint64_t document, std::uint8_t choice,
                                                std::size_t button, bool checked);

/// The labels of the encoding menu's rows, in the order of `editor::encoding_choices()`.
std::vector<std::string> reopen_menu_labels();

/// A row of the encoding menu chosen for the active tab.
void reopen_menu_choose(WindowState& window, std::size_t row);

void register_reopen_handlers(HandlerTable& table);

} // namespace quorv::app
