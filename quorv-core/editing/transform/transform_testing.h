#pragma once

// Test helpers for the transforms: run one on an annotated text and show the outcome as an
// annotated text again. Included by tests only.

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/testing/annotated.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/text/utf8.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::core::testing_support {

inline std::string apply_edits(std::string text, const std::vector<Edit>& edits)
{
    for (const Edit& edit : edits) {
        const std::size_t at = utf8_byte_of_char(text, edit.start.value());
        text.replace(at, edit.removed.size(), edit.inserted);
    }
    return text;
}

/// The text after the entry's edits with the entry's selection after, or "(none)".
inline std::string outcome(std::string_view text, const std::optional<HistoryEntry>& entry)
{
    if (!entry)
        return "(none)";
    quorv::testing::AnnotatedText result;
    result.text = apply_edits(std::string(text), entry->edits);
    result.ranges.push_back(
        {entry->after_primary.anchor.value(), entry->after_primary.head.value()});
    return quorv::testing::format_annotated(result);
}

struct Annotated {
    std::string text;
    CharIndex anchor;
    CharIndex head;
};

inline Annotated annotated(std::string_view marked)
{
    const quorv::testing::AnnotatedText parsed = quorv::testing::parse_annotated(marked);
    const auto& range = parsed.ranges.at(parsed.primary);
    return {parsed.text, CharIndex(range.anchor), CharIndex(range.head)};
}

using Operation = std::function<std::optional<HistoryEntry>(const Document&)>;

/// Runs the operation on a rope document holding the annotated text and its primary range.
inline std::string run(const Operation& operation, std::string_view marked)
{
    const auto input = annotated(marked);
    Document doc = doc_new(DocText(Rope(input.text)));
    doc.selection = {input.anchor, input.head};
    return outcome(input.text, operation(doc));
}

} // namespace quorv::core::testing_support
