#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/language.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorv::core {

/// What the syntax component can tell about the languages embedded in a document (script and
/// style elements, fenced code, front matter). A document's highlighter offers it by also
/// deriving from this interface; without it every position is in the document's language.
class EmbeddedLanguages {
public:
    virtual ~EmbeddedLanguages() = default;
    /// Whether the highlight cache may be trusted: its grammar registry link is absent, or
    /// ready and of the registry's current version.
    virtual bool cache_current() const = 0;
    /// The language in effect at the start of `line` as the highlight cache knows it; none
    /// when the cache holds no state for that line.
    virtual std::optional<EditLanguage> cached_language_at_line(LineIndex line) const = 0;
    /// The language in effect at byte `offset` of `buffer` highlighted from its start with the
    /// document's grammar; none when the scan leaves the document's language in effect.
    virtual std::optional<EditLanguage> scanned_language_at(std::string_view buffer,
                                                            std::size_t offset) const = 0;
    /// A built-in language definition by id ("text" is plain text).
    virtual std::optional<EditLanguage> builtin_language(std::string_view id) const = 0;
};

/// Languages whose documents may hold regions of other languages.
bool lang_has_embedded_regions(std::string_view id);

/// The language whose comment syntax applies at a selection, the selection the operation
/// works on (front matter narrows it to the lines inside the fences) and whether the
/// operation may change anything at all.
struct EffectiveLanguage {
    std::optional<EditLanguage> embedded;
    SelRange working;
    bool enabled = true;
};

EffectiveLanguage effective_language_at_selection(const Document& doc, CharIndex anchor,
                                                  CharIndex head);

} // namespace quorv::core
