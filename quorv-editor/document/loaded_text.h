#pragma once

#include "quorv-backend/metadata.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/large_text.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quorv::editor {

/// A loaded file's text with what was known of the file when it was read.
struct LoadedText {
    core::DocText text;
    std::optional<backend::FileTime> modified;
    search::TextEncoding encoding;
    std::uint64_t file_size = 0;
    /// Only when the Unicode-escapes step converted the text.
    std::shared_ptr<const search::EscapeRecord> escape_record;
    core::LineEnding line_ending = core::LineEnding::Lf;
    /// For a large text read from a decoded copy: the file on disk it was decoded from, kept
    /// for saving and for the checks that the file is unchanged.
    std::shared_ptr<const core::OriginalFile> decoded_from;
};

} // namespace quorv::editor
