#pragma once

#include "quorv-core/result.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/open_check.h"

#include <string>
#include <utility>
#include <vector>

namespace quorv::editor {

/// A message whose arguments may be messages themselves: the UI formats each nested one and
/// passes its text to `message` under its name.
struct ComposedMessage {
    Failure message;
    std::vector<std::pair<std::string, Failure>> nested;

    friend bool operator==(const ComposedMessage&, const ComposedMessage&) = default;
};

/// The placeholder of a file that failed to open: Binary and TooLarge keep the size; an I/O
/// error becomes Unreadable with a reason by its kind ("editor-unreadable-not-found",
/// "editor-unreadable-permission", else "editor-unreadable-failed" with the error's text, or
/// the loader's own message).
UnsupportedKind unsupported_from_open_error(const OpenError& error);

/// The placeholder tag of a file shown in a view of its own.
UnsupportedTag unsupported_tag_of(PlaceholderFileKind kind);

/// The placeholder's text: "editor-unsupported-..." with `size` (a byte size, or GiB with one
/// digit for TooLarge), `limit` 4, or `reason`.
ComposedMessage display_unsupported_kind(const UnsupportedKind& kind);

} // namespace quorv::editor
