/*
 * Resolves the git program a window uses and keeps it, with its trust cache, for later jobs. A
 * request first asks the cache; on a miss it searches without holding the lock, then stores the
 * result under the lock unless another job was faster. The mutex guards both the program and the
 * trust-all switch, which outlives a cleared program.
 */
#include "quorv-app/git_access/git_program.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/lsp/lsp_command.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <cstdlib>

namespace quorv::app {

namespace {

// Text of whitespace alone gives an empty string. For " nogit " the first kept index is 1 and the
// last 5, so 5 characters are taken.
std::string trimmed(const std::string& text)
{
    constexpr std::string_view space = " \t\r\n\f\v";
    const std::size_t start = text.find_first_not_of(space);
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}

Failure not_found(const std::string& program)
{
    return Failure::message("git-unavailable-not-found", {{"program", program}})
        .with_kind(GitProgramError::NotFound);
}

Result<std::string> resolve(editor::ShellEnvironment& env,
                            const std::optional<std::string>& configured)
{
    const std::string text = configured ? trimmed(*configured) : std::string();
    if (text.empty()) {
        if (std::optional<std::string> found = editor::find_executable_in_path(env, "git"))
            return *found;
        return Failure::message("git-unavailable-not-installed")
            .with_kind(GitProgramError::NotInstalled);
    }
    if (text.find('/') == std::string::npos && text.find('\\') == std::string::npos) {
        if (std::optional<std::string> found = editor::find_executable_in_path(env, text))
            return *found;
        return not_found(text);
    }
    std::string candidate = text;
    const char* home = std::getenv("HOME");
    // Dropping the first two characters leaves a relative path to append: "~/tools/git" becomes
    // "tools/git" under HOME.
    if (text.starts_with("~/") && home != nullptr)
        candidate = (std::filesystem::path(home) / text.substr(2)).string();
    backend::IoResult<backend::BackendMetadata> meta = backend::backend_metadata(candidate);
    // The failure carries the text as configured, not the expanded candidate.
    if (!meta || meta->kind == backend::FileKind::Directory)
        return not_found(text);
    return candidate;
}

} // namespace

std::optional<editor::GitExecutable> GitProgramCache::cached() const
{
    std::lock_guard lock(m_mutex);
    return m_program;
}

void GitProgramCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_program.reset();
}

void GitProgramCache::set_trust_all(bool trust_all)
{
    // Taken out under the lock and used after it is released; the shared pointer keeps the trust
    // cache alive even if the program is cleared meanwhile.
    std::shared_ptr<editor::GitSharedCache> shared;
    {
        std::lock_guard lock(m_mutex);
        m_trust_all = trust_all;
        if (m_program)
            shared = m_program->shared_cache;
    }
    if (shared)
        editor::git_cache_set_trust_all(*shared, trust_all);
}

Result<editor::GitExecutable>
git_executable_get(GitProgramCache& cache, const std::shared_ptr<editor::ShellEnvironment>& env,
                   const std::optional<std::string>& configured)
{
    if (std::optional<editor::GitExecutable> cached = cache.cached())
        return std::move(*cached);
    // Searching unlocked keeps a slow lookup from blocking other users of the cache, at the price
    // that two jobs may both search.
    QUORV_TRY(std::string program, resolve(*env, configured));
    editor::GitExecutable fresh;
    fresh.program = std::move(program);
    // The environment is captured once and never changes: share it rather than copy it.
    fresh.shell_env = std::shared_ptr<const backend::EnvVars>(env, &env->variables());
    fresh.shared_cache = std::make_shared<editor::GitSharedCache>();
    std::lock_guard lock(cache.m_mutex);
    // A job that lost the race drops its own result. Reading the switch under the lock that stores
    // the program means a concurrent change is either seen here or finds the program stored.
    if (!cache.m_program) {
        editor::git_cache_set_trust_all(*fresh.shared_cache, cache.m_trust_all);
        cache.m_program = std::move(fresh);
    }
    return *cache.m_program;
}

Failure git_unusable_message(const Failure& error)
{
    return Failure::message("git-unusable", {{"error", error}});
}

} // namespace quorv::app
