/*
 * Works out which program and arguments start the language server for a language and a workspace
 * root. A local root goes to lsp_resolve_local_command, which searches the shell environment's
 * PATH; a remote root gathers candidates first and asks its host about them in one call. A
 * configured command takes precedence in both cases and the table is then no fallback for it;
 * without one, the table's primary entries are tried in order. Failures are returned with a kind
 * and a message id.
 */
#include "quorv-editor/lsp/lsp_command.h"

#include "quorv-backend/process/run.h"
#include "quorv-backend/target.h"
#include "quorv-editor/lsp/lsp_command_lookup.h"
#include "quorv-editor/lsp/lsp_command_words.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <cstdlib>

namespace quorv::editor {

namespace {

using backend::IoErrorKind;

Failure error_of(IoErrorKind kind, std::string id, std::vector<FailureArg> args = {})
{
    return Failure::message(std::move(id), std::move(args)).with_kind(kind);
}

Failure missing()
{
    return error_of(IoErrorKind::NotFound, "lsp-missing");
}

Failure command_not_found(const std::string& program)
{
    return error_of(IoErrorKind::NotFound, "lsp-command-not-found", {{"command", program}});
}

std::string_view trim_white(std::string_view text)
{
    // Unicode white space at both ends; the ASCII and Latin-1 ones cover configured commands.
    auto is_space = [](unsigned char c) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    };
    while (!text.empty() && is_space(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_space(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool serves(const LspServerEntry& entry, std::string_view language)
{
    return std::find(entry.languages.begin(), entry.languages.end(), language) !=
           entry.languages.end();
}

// Joined with single spaces and no quoting, since it serves only to be compared with configured
// text.
std::string command_text(const LspServerEntry& entry)
{
    std::string text = entry.program;
    for (const std::string& argument : entry.arguments)
        text += " " + argument;
    return text;
}

std::optional<std::string> own_home()
{
    if (const char* home = std::getenv("HOME"))
        return std::string(home);
    return std::nullopt;
}

// Whether the index already lists `name` in the directory where it was found.
bool index_knows(const PathIndex& index, const std::string& found, std::string_view name)
{
    std::string dir = std::filesystem::path(found).parent_path().string();
    std::uint64_t hash = name_hash(name);
    for (const PathIndexEntry& entry : index) {
        if (!path_equal(entry.dir, dir))
            continue;
        // Entries without a name list count as knowing the name, so they cause no refresh; the
        // binary search needs the hashes sorted.
        return !entry.names || std::binary_search(entry.names->begin(), entry.names->end(), hash);
    }
    return false;
}

} // namespace

// Splits the text and accepts a first word that is either a bare name or an absolute path. Callers
// rely on this: after it succeeds, a '/' anywhere in the program means the path is absolute.
Result<LspCommand> lsp_parse_command(std::string_view text)
{
    Result<std::vector<std::string>> words = command_words_split(text, own_home());
    if (!words.ok()) {
        return error_of(IoErrorKind::InvalidInput, "lsp-command-invalid",
                        {{"error", words.failure()}});
    }
    if (words->empty() || words->front().empty())
        return error_of(IoErrorKind::InvalidInput, "lsp-command-empty");
    const std::string& program = words->front();
    // So "server" and "/opt/server" pass, while "bin/server" and "./server" do not.
    if (program.find('/') != std::string::npos && program.front() != '/')
        return error_of(IoErrorKind::InvalidInput, "lsp-command-relative");
    return LspCommand{program, std::vector<std::string>(words->begin() + 1, words->end())};
}

std::optional<std::string> find_executable_in_path(ShellEnvironment& env, std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> path = env.variable("PATH");
    if (!path)
        return std::nullopt;
    std::optional<std::string> found = backend::find_program_on_path(*path, name);
    // The answer comes from PATH itself; the index is only brought up to date when it has missed a
    // program that turned out to exist.
    if (found) {
        std::shared_ptr<const PathIndex> index = env.path_index();
        if (index && !index_knows(*index, *found, name))
            path_index_refresh(env);
    }
    return found;
}

// Finds the table entry whose full command equals the configured text, ignoring white space at the
// ends but not between words. The result points into the table, so the table must outlive it.
const LspServerEntry* builtin_server_lookup(std::span<const LspServerEntry> table,
                                            std::string_view language, std::string_view configured)
{
    std::string_view trimmed = trim_white(configured);
    for (const LspServerEntry& entry : table) {
        if (serves(entry, language) && command_text(entry) == trimmed)
            return &entry;
    }
    return nullptr;
}

Result<LspLocalCommand> lsp_resolve_local_command(ShellEnvironment& env, std::string_view language,
                                                  const std::optional<std::string>& configured,
                                                  std::span<const LspServerEntry> table)
{
    if (configured) {
        QUORV_TRY(LspCommand parsed, lsp_parse_command(*configured));
        std::optional<std::string> program;
        // A bare name is searched on PATH; a path must be local and executable. Failing here ends
        // the lookup, even if the table has a server for the language.
        if (parsed.program.find('/') == std::string::npos)
            program = find_executable_in_path(env, parsed.program);
        else if (!backend::path_is_remote(parsed.program) && is_executable_file(parsed.program))
            program = parsed.program;
        if (!program)
            return command_not_found(parsed.program);
        return LspLocalCommand{LspCommand{std::move(*program), std::move(parsed.arguments)},
                               builtin_server_lookup(table, language, *configured)};
    }
    // Table order is the order of preference: the first primary entry whose program is found wins.
    // Entries that are not primary can still be matched by configured text.
    for (const LspServerEntry& entry : table) {
        if (!entry.primary || !serves(entry, language))
            continue;
        if (std::optional<std::string> program = find_executable_in_path(env, entry.program))
            return LspLocalCommand{LspCommand{std::move(*program), entry.arguments}, &entry};
    }
    return missing();
}

Result<LspCommand> lsp_resolve_server_command(ShellEnvironment& env, std::string_view language,
                                              const std::string& root,
                                              const std::optional<std::string>& configured,
                                              std::span<const LspServerEntry> table)
{
    std::optional<backend::RemoteTarget> target = backend::remote_path_target(root);
    if (!target) {
        if (root.empty() || root.front() != '/')
            return error_of(IoErrorKind::InvalidInput, "lsp-unavailable");
        QUORV_TRY(LspLocalCommand local,
                  lsp_resolve_local_command(env, language, configured, table));
        return std::move(local.command);
    }
    std::vector<LspCommand> candidates;
    if (configured) {
        QUORV_TRY(LspCommand parsed, lsp_parse_command(*configured));
        candidates.push_back(std::move(parsed));
    } else {
        for (const LspServerEntry& entry : table) {
            if (entry.primary && serves(entry, language))
                candidates.push_back(LspCommand{entry.program, entry.arguments});
        }
    }
    auto none_found = [&]() -> Failure {
        // front() is valid here: a configured command has put exactly one candidate in the list,
        // and the list can be empty only without one.
        return configured ? command_not_found(candidates.front().program) : missing();
    };
    if (candidates.empty())
        return none_found();
    bool all_absolute = std::all_of(candidates.begin(), candidates.end(),
                                    [](const LspCommand& c) { return c.program.starts_with('/'); });
    // Absolute paths need no search, so the first is returned without asking the host; one bare
    // name among them is enough to send the whole list.
    if (all_absolute)
        return std::move(candidates.front());
    std::vector<std::string> programs;
    for (const LspCommand& candidate : candidates)
        programs.push_back(candidate.program);
    backend::IoResult<FoundPrograms> found = remote_find_programs(*target, programs);
    // A failed call gives the same answer as a program that was not found.
    if (!found.ok())
        return none_found();
    // Results pair with candidates by index. If the first is missing and the second is found, the
    // second's path goes with its own arguments.
    for (std::size_t i = 0; i < candidates.size() && i < found->size(); ++i) {
        if ((*found)[i])
            return LspCommand{std::move(*(*found)[i]), std::move(candidates[i].arguments)};
    }
    return none_found();
}

} // namespace quorv::editor
