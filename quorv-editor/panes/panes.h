#pragma once

#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/pane_layout.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quorv::editor {

/// Makes the pane current, saving the pane that was current; false for an unknown pane.
bool pane_switch_to(DocumentSet& set, std::uint32_t pane);
/// Puts the pane's tabs at the front of the documents and returns the new active index.
std::optional<std::size_t> pane_load_tabs(DocumentSet& set, PaneTabs tabs);
/// Splits the current pane and shows the document in the new pane, starting from its view in
/// `source_pane`; (found, new pane).
std::pair<bool, std::uint32_t> pane_split_with_document(DocumentSet& set, std::uint8_t orientation,
                                                        bool new_first, std::uint64_t id,
                                                        std::uint32_t source_pane);
/// Removes a document from a saved pane; a pane left without tabs disappears.
void pane_remove_document(DocumentSet& set, std::uint32_t pane, std::uint64_t id);
/// The tab ids and active id of a pane.
PaneTabs pane_tabs_snapshot(const DocumentSet& set, std::uint32_t pane);
std::optional<std::uint64_t> origin_take(DocumentSet& set, std::uint32_t pane, std::uint64_t id);
/// The saved pane whose tabs hold the id.
std::optional<std::uint32_t> pane_holding(const DocumentSet& set, std::uint64_t id);
/// Moves a parked document to the end of the open tabs, in its view for the current pane
/// (started from `source_pane`'s view when `found`); returns its open index.
std::size_t docs_unpark(DocumentSet& set, std::size_t index, bool found, std::uint32_t source_pane);
/// Saves the document's live view for its pane and installs its view for `pane`.
void doc_switch_pane_view(Document& doc, std::uint32_t pane, bool from_source,
                          std::uint32_t source_pane);

} // namespace quorv::editor
