#pragma once

#include "quorv-core/editing/document.h"

#include <cstdint>
#include <optional>
#include <utility>

// What changed in a document since a version a view last saw, read from the document's ring of
// change records instead of comparing texts.
namespace quorv::editor {

/// The composed single-edit spans of every change since `earlier`: the smallest byte span of
/// that version's text whose replacement gives the current text. None when the ring no longer
/// covers every step, nothing changed, or a step was not a single known edit.
std::optional<core::ChangeSpan> doc_changed_span_single(const core::Document& doc,
                                                        std::uint64_t earlier);
/// The same over the covering spans of the changes (multi-edit steps included).
std::optional<core::ChangeSpan> doc_changed_span(const core::Document& doc, std::uint64_t earlier);
/// (first line, first char) of the earliest change since `earlier`, each the minimum over the
/// changes; (0, 0) when the ring no longer covers the interval, all ones when nothing changed.
std::pair<std::uint64_t, std::uint64_t>
doc_first_change_since(const core::ChangeRing& ring, std::uint64_t earlier, std::uint64_t current);

} // namespace quorv::editor
