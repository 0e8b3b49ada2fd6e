/*
 * Queues one executor job that reads a document's symbols off the caller's thread and sends them
 * with the id and version of the request. A request without a language sends nothing.
 */
#include "quorv-editor/symbols/outline_job.h"

#include <utility>

namespace quorv::editor {

void outline_job_start(JobExecutor& executor, OutlineRequest request, CancelToken cancel,
                       Channel<OutlineResult> results)
{
    executor.submit(
        [request = std::move(request), cancel = std::move(cancel), results = std::move(results)]() {
            if (cancel.is_cancelled() || request.language == nullptr)
                return;
            std::vector<OutlineSymbol> symbols =
                document_symbols(request.text, *request.language, &cancel);
            // The cancel may have come during the read, so the token is checked again before the
            // send.
            if (cancel.is_cancelled())
                return;
            results.send({request.document_id, request.version, std::move(symbols)});
        });
}

} // namespace quorv::editor
