/*
 * Translates a `LocalRun` into a backend command and options, runs it with an empty input and
 * hands back the collected standard output.
 */
#include "quorv-editor/process/local_run.h"

namespace quorv::editor {

backend::IoResult<std::string> local_run_collect(const LocalRun& run)
{
    backend::RunCommand command;
    command.program = run.program;
    command.args = run.args;
    command.working_directory = run.working_directory;
    command.base_env = run.env;
    // Applied as changes over the base, so an extra variable replaces one of the same name.
    for (const auto& [name, value] : run.extra_env)
        command.set_env(name, value);
    backend::RunOptions options;
    options.time_limit = run.time_limit;
    options.output_limit = run.output_limit;
    QUORV_TRY(backend::ProcessOutput output, backend::process_run_collect(command, {}, options));
    return std::move(output.out);
}

} // namespace quorv::editor
