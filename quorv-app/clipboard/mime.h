#pragma once

#include "quorv-app/clipboard/clipboard_service.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The content types of clipboard reads and how an owner's answer becomes the read's content.
namespace quorv::app {

/// The targets (X11 target names, which are MIME types where one exists) a read of `kind`
/// asks an owner for, best first.
std::span<const std::string_view> clipboard_read_targets(ClipboardKind kind);

/// The MIME type to ask a Wayland owner for, among those it offers, for a read of `kind`: for
/// text "text/plain;charset=utf-8", then "UTF8_STRING", then the bare "text/plain" (types
/// compared without case and spaces); the offered spelling is returned. None when nothing
/// fits.
std::optional<std::string> clipboard_offered_type(ClipboardKind kind,
                                                  const std::vector<std::string>& offered);

/// Every byte as the character of the same number (Latin-1), in UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

/// The text in Latin-1; none when it holds a character above U+00FF or is not UTF-8.
std::optional<std::string> utf8_to_latin1(std::string_view text);

/// Turns an owner's answer into the read's result. `latin1` says that the answer's type was
/// the X11 `STRING` type. Text must be valid UTF-8 after that (trailing zero bytes, which some
/// owners add, are dropped); HTML with a UTF-16 byte order mark is converted to UTF-8.
ClipboardReadResult clipboard_decode(ClipboardKind kind, bool latin1, std::string bytes);

} // namespace quorv::app
