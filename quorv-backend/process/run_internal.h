#pragma once

#include "quorv-backend/process/run.h"

namespace quorv::backend {

/// How the runner starts a local command: standard input a pipe or the null device, standard
/// output a pipe, its own process group, and a bare program name resolved on the PATH the
/// child gets (kind not found when no absolute folder holds it).
IoResult<SpawnSpec> run_spawn_spec(const RunCommand& command, bool has_input);

} // namespace quorv::backend
