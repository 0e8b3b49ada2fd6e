#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/language.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/layout/block_header.h"

#include <cstdint>
#include <memory>
#include <vector>

// The scopes of a whole text: indentation blocks in code, heading sections in Markdown, each
// with its first and last line and its depth. Computed once per (text version, tab width) and
// shared by everyone who asks until the text or the tab width changes.
namespace quorv::editor {

/// A scope: its header line, the last line of its body and its depth (1 outermost).
struct ScopeRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t depth = 0;

    friend bool operator==(const ScopeRange&, const ScopeRange&) = default;
};

/// An immutable list of scopes sorted by start line; holders share it.
using ScopeList = std::shared_ptr<const std::vector<ScopeRange>>;

/// The scopes of a text. `continuation` tells lines that begin inside a multi-line construct;
/// a large text's lines are read up to their first 40,008 bytes.
ScopeList compute_scope_list(const core::DocText& text, const core::EditLanguage& language,
                             std::uint64_t tab_width, const LineFlag& continuation);

/// The document's slot for its last scope list, found among its carriers by type. It carries
/// nothing across edits: a list counts only for the version and tab width it was made for.
class ScopeCache final : public core::PositionCarrier {
public:
    core::CarrierStage stage() const override { return core::CarrierStage::Layout; }
    core::CarrierNeeds needs(const core::Document&) const override
    {
        return core::CarrierNeeds::None;
    }

    ScopeList list;
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
};

/// The document's scope list for the tab width, from its cache when the text version and tab
/// width match. A rope's highlight cache is brought up to date first so that every line's
/// continuation state is known; a large text uses the states already cached (highlighting a
/// whole large file for this would cost more than the list is worth). Event-loop thread.
ScopeList editor_enclosing_scopes(core::Document& doc, std::uint64_t tab_width);

} // namespace quorv::editor
