#include "quorv-lsp/client/process.h"

namespace quorv::lsp {

Result<LspStartedProcess> lsp_spawn_remote(const LspCommand&)
{
    return Failure::text("Remote language servers are not available");
}

} // namespace quorv::lsp
