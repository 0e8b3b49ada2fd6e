#pragma once

#include "quorv-core/result.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/open_check.h"

#include <string>
#include <utility>
#include <vector>

namespace quorv::editor {

/// The placeholder of a file that failed to open: Binary and TooLarge keep the size; an I/O
/// error becomes Unreadable with a reason by its kind ("editor-unreadable-not-found",
/// "editor-unreadable-permission", else "editor-unreadable-failed" with the error's text, or
/// the loader's own message).
UnsupportedKind unsupported_from_open_error(const Failure& error);

/// The placeholder tag of a file shown in a view of its own.
UnsupportedTag unsupported_tag_of(PlaceholderFileKind kind);

/// The placeholder's text: "editor-unsupported-..." with `size` (a nested byte-size message,
/// or GiB with one digit for TooLarge), `limit` 4, or the nested `reason`.
Failure display_unsupported_kind(const UnsupportedKind& kind);

} // namespace quorv::editor
