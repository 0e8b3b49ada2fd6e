#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/channel.h"
#include "quorv-core/job_executor.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Definitions and usages of one identifier across the files of the open folders, read on
// background threads without a language server.
namespace quorv::editor {

/// A place in a workspace file: 0-based line and column in chars.
struct WorkspaceLocation {
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    friend bool operator==(const WorkspaceLocation&, const WorkspaceLocation&) = default;
};

enum class WorkspaceSearchKind : std::uint8_t {
    Definitions,
    Usages,
};

struct WorkspaceSearchRequest {
    WorkspaceSearchKind kind = WorkspaceSearchKind::Definitions;
    /// Folders searched; hidden entries and symbolic links below them are not followed.
    std::vector<std::string> roots;
    std::string name;
    /// The language of the document the search started from (lives as long as the program).
    const syntax::LanguageDef* language = nullptr;
    /// Definitions: files named after this type are listed first.
    std::optional<std::string> type_hint;
    /// Results of older searches are recognised by their generation.
    std::uint64_t generation = 0;
};

struct WorkspaceSearchResult {
    std::uint64_t generation = 0;
    std::vector<WorkspaceLocation> locations;
    std::uint64_t files_read = 0;
};

/// Files above this size are skipped, as are files that look binary.
inline constexpr std::uint64_t workspace_search_file_limit = 8 * 1024 * 1024;

/// Runs the search on the calling thread and the executor's jobs, and returns when all jobs
/// are done. Definitions drop hits inside strings and comments; usages keep whole-word uses
/// in files of the language's family, outside strings, comments and definition lines. A
/// cancelled token stops the reading of further files. Files are read with charset
/// detection; unreadable ones are skipped. Locations are ordered by path, then position.
WorkspaceSearchResult workspace_search_run(const WorkspaceSearchRequest& request,
                                           JobExecutor& executor, const CancelToken& cancel);

/// Starts `workspace_search_run` as a job of `executor` and sends its result over `results`
/// unless cancelled.
void workspace_search_start(JobExecutor& executor, WorkspaceSearchRequest request,
                            CancelToken cancel, Channel<WorkspaceSearchResult> results);

/// When some location lies in a file of the language's family, the others are dropped.
std::vector<WorkspaceLocation> keep_language_family(std::vector<WorkspaceLocation> locations,
                                                    std::string_view language_id);

} // namespace quorv::editor
