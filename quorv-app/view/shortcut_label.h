#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::app {

/// What the shortcut choice reads of a key binding: its command and the kind of its first
/// chord (19, 20 and 21 are the middle, back and forward mouse buttons).
struct BindingSummary {
    std::uint16_t command = 0;
    std::uint8_t first_chord_kind = 0;
};

/// Which binding names a command's shortcut: the first one whose first chord is not a mouse
/// button, else the first one at all; none when the command has no binding.
std::optional<std::size_t> shortcut_binding_index(std::span<const BindingSummary> bindings,
                                                  std::uint16_t command);

/// The text followed by a tab and the shortcut label when there is one; painters show the part
/// after the tab apart from the label.
std::string text_with_shortcut(std::string_view text, std::optional<std::string_view> shortcut);

/// A text with a shortcut hint split at its tab: (label, hint); the hint is empty without one.
std::pair<std::string_view, std::string_view> split_shortcut_hint(std::string_view text);

} // namespace quorv::app
