#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/channel.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/symbols/document_symbols.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <vector>

namespace quorv::editor {

/// The symbol list of one document version.
struct OutlineResult {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    std::vector<OutlineSymbol> symbols;
};

/// What an outline job reads: a snapshot of the rope (a copy that shares the tree, so the
/// document may be edited meanwhile) and the language record, which lives as long as the
/// program.
struct OutlineRequest {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    core::Rope text;
    const syntax::LanguageDef* language = nullptr;
};

/// Reads the snapshot's symbols as one job of `executor` and sends the result over `results`.
/// A job cancelled before or while it runs sends nothing; the receiver drops results whose
/// version is no longer the document's.
void outline_job_start(JobExecutor& executor, OutlineRequest request, CancelToken cancel,
                       Channel<OutlineResult> results);

} // namespace quorv::editor
