/*
 * Walks the root folders into one file list, then lets several threads take files from it by a
 * shared counter. Each file passes cheap tests first (size, binary look, plain substring) before
 * it is decoded into a rope and searched for definitions or usages. The shares read one common
 * plan and write to their own lists, which are merged under a lock and then sorted, so the result
 * does not depend on thread timing. The background entry point wraps the same run in a job and
 * checks for cancellation before and after it. A separate filter narrows finished locations to one
 * language family.
 */
#include "quorv-editor/navigation/workspace_search.h"

#include "quorv-backend/fs/open.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/navigation/definition_lines.h"
#include "quorv-editor/navigation/go_to_definition.h"
#include "quorv-editor/navigation/usages.h"
#include "quorv-search/matcher.h"
#include "quorv-search/text_decode.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>

namespace quorv::editor {

namespace {

/// How much of a file's head is checked for NUL bytes.
constexpr std::size_t k_binary_sniff = 8192;

// Walks depth first with an explicit stack instead of recursion. A folder that cannot be listed
// and an entry that cannot be read are passed over, and a cancel returns the files gathered so
// far.
std::vector<std::string> collect_files(const std::vector<std::string>& roots,
                                       const CancelToken& cancel)
{
    std::vector<std::string> files;
    // Reversed because folders are taken from the back: the first root is then read first.
    std::vector<std::string> folders(roots.rbegin(), roots.rend());
    while (!folders.empty() && !cancel.is_cancelled()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        Result<backend::DirEntries> listing = backend::backend_read_dir(folder);
        if (!listing.ok())
            continue;
        std::vector<std::string> below;
        while (std::optional<Result<backend::DirEntry>> entry = listing.value().next()) {
            if (!entry->ok())
                continue;
            const backend::DirEntry& item = entry->value();
            // The dot test applies to entries only, so a root whose own name starts with a dot is
            // still searched.
            if (item.name.empty() || item.name.front() == '.')
                continue;
            std::string path = folder;
            if (path.empty() || path.back() != '/')
                path += '/';
            path += item.name;
            if (item.kind == backend::FileKind::Directory)
                below.push_back(std::move(path));
            else if (item.kind == backend::FileKind::File)
                files.push_back(std::move(path));
        }
        // Descending order puts the smallest name on top of the stack, so subfolders "a" and "b"
        // are visited as "a", then "b".
        std::sort(below.begin(), below.end(), std::greater<>());
        folders.insert(folders.end(), below.begin(), below.end());
    }
    return files;
}

// UTF-16 text holds NUL bytes for plain ASCII letters, so a head that looks like UTF-16 is not
// taken as binary.
bool looks_binary(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, k_binary_sniff);
    return head.find('\0') != std::string_view::npos && !search::text_looks_like_utf16(head);
}

std::string_view file_name_of(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// What every share of one search reads; built once, read-only while the shares run.
struct SearchPlan {
    // Borrowed: the request must outlive every share, which holds because the run waits for its
    // jobs before it returns.
    const WorkspaceSearchRequest* request = nullptr;
    // Once the shares start, exactly one of `definition` and `usage` is set, and its presence
    // selects the kind of search.
    std::optional<DefinitionQuery> definition;
    std::optional<UsageQuery> usage;
    std::optional<search::CiLiteralFinder> ci_finder;
    bool case_insensitive = false;
};

// A quick substring test that spares files without the name the cost of a rope and a scan. True
// only means "look closer": word boundaries, strings and comments are judged later.
bool text_may_hold(const SearchPlan& plan, std::string_view text)
{
    const std::string& name = plan.request->name;
    if (!plan.case_insensitive)
        return text.find(name) != std::string_view::npos;
    // With `k_or_s` set the finder is bypassed, and the text and the name are both lowered in full
    // before they are compared.
    if (plan.ci_finder && !plan.ci_finder->k_or_s)
        return search::ci_literal_find(*plan.ci_finder, text, 0).has_value();
    return core::unicode_to_lower(text).find(core::unicode_to_lower(name)) != std::string::npos;
}

void search_file(const SearchPlan& plan, const std::string& path,
                 std::vector<WorkspaceLocation>& out)
{
    Result<std::string> bytes = backend::local_read_file(path, workspace_search_file_limit);
    if (!bytes.ok() || looks_binary(bytes.value()))
        return;
    const search::DecodedText decoded = search::decode_text_auto(bytes.value());
    if (!text_may_hold(plan, decoded.text()))
        return;
    // The file name may not be valid UTF-8, so it is decoded lossily for the language lookup; the
    // locations keep the original path.
    std::string name;
    core::utf8_decode_lossy(file_name_of(path), name);
    const syntax::LanguageDef& language = syntax::syntax_language_by_name(name);
    const core::Rope text(decoded.text());
    // Definitions are searched in files of any language, with no family test here; callers can
    // narrow the list with `keep_language_family`.
    if (plan.definition) {
        for (const DefinitionCandidate& c : definition_candidates(*plan.definition, text, language))
            out.push_back({path, c.line, c.column});
        return;
    }
    // The usage filter would reject every hit in an unrelated language anyway; testing first saves
    // the scan for occurrences.
    if (!syntax::syntax_languages_related(plan.request->language->id, language.id))
        return;
    const std::vector<TextPosition> found = usage_occurrences(*plan.usage, text);
    const std::vector<bool> passes = usage_filter(*plan.usage, text, language, found);
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (passes[k])
            out.push_back({path, found[k].line, found[k].column});
    }
}

} // namespace

WorkspaceSearchResult workspace_search_run(const WorkspaceSearchRequest& request,
                                           JobExecutor& executor, const CancelToken& cancel)
{
    WorkspaceSearchResult result;
    result.generation = request.generation;
    // An early return still carries the generation, so the receiver can match the empty result to
    // its request.
    if (request.language == nullptr)
        return result;
    SearchPlan plan;
    plan.request = &request;
    plan.case_insensitive = definition_case_insensitive(request.name, *request.language);
    if (request.kind == WorkspaceSearchKind::Definitions) {
        plan.definition =
            definition_query_new(request.name, DefinitionLocals::Without, plan.case_insensitive);
        if (!plan.definition)
            return result;
    } else {
        plan.usage = usage_query_new(request.name, *request.language);
        if (!plan.usage)
            return result;
    }
    if (plan.case_insensitive)
        plan.ci_finder = search::ci_literal_finder_new(request.name);

    const std::vector<std::string> files = collect_files(request.roots, cancel);
    std::atomic<std::size_t> next{0};
    std::mutex found_lock;
    std::vector<WorkspaceLocation> found;
    // The atomic counter hands each index to one share, so no file is read twice and fast shares
    // take more files. Hits gather in a local list, so the lock is taken once per share and not
    // per hit. After a cancel, the hits found so far are still merged.
    const auto share = [&plan, &files, &next, &found_lock, &found, &cancel]() {
        std::vector<WorkspaceLocation> local;
        for (std::size_t k = next.fetch_add(1); k < files.size() && !cancel.is_cancelled();
             k = next.fetch_add(1))
            search_file(plan, files[k], local);
        std::lock_guard lock(found_lock);
        found.insert(found.end(), std::make_move_iterator(local.begin()),
                     std::make_move_iterator(local.end()));
    };
    // The calling thread does one share itself, hence the minus one. With parallelism 8 and 3
    // files this is min(8, 4) - 1 = 3 helpers; with no files it is 0.
    const unsigned helpers =
        static_cast<unsigned>(std::min<std::size_t>(executor.parallelism(), files.size() + 1)) - 1;
    std::latch done(helpers);
    for (unsigned k = 0; k < helpers; ++k) {
        executor.submit([&share, &done]() {
            share();
            done.count_down();
        });
    }
    share();
    // The jobs refer to locals of this function, so it must not return, nor touch `found` without
    // the lock, before the last helper has counted down.
    done.wait();

    std::sort(found.begin(), found.end(),
              [](const WorkspaceLocation& a, const WorkspaceLocation& b) {
                  return std::tie(a.path, a.line, a.column) < std::tie(b.path, b.line, b.column);
              });
    // The partition is stable, so files that match the hint move to the front and both groups keep
    // their order by path and position.
    if (request.type_hint) {
        std::stable_partition(found.begin(), found.end(), [&request](const WorkspaceLocation& at) {
            return path_stem_matches_name(at.path, *request.type_hint) == 1;
        });
    }
    result.locations = std::move(found);
    result.files_read = files.size();
    return result;
}

void workspace_search_start(JobExecutor& executor, WorkspaceSearchRequest request,
                            CancelToken cancel, Channel<WorkspaceSearchResult> results)
{
    // The executor is captured by reference and must outlive the job; the request, token and
    // channel are moved into it.
    executor.submit([&executor, request = std::move(request), cancel = std::move(cancel),
                     results = std::move(results)]() {
        if (cancel.is_cancelled())
            return;
        WorkspaceSearchResult result = workspace_search_run(request, executor, cancel);
        // A cancel during the run leaves a partial list, which is dropped here and not sent.
        if (!cancel.is_cancelled())
            results.send(std::move(result));
    });
}

std::vector<WorkspaceLocation> keep_language_family(std::vector<WorkspaceLocation> locations,
                                                    std::string_view language_id)
{
    // Two passes, because whether to drop anything is known only after all locations are tested.
    // With no file of the family the list comes back unchanged, not empty.
    std::vector<bool> in_family(locations.size());
    bool any = false;
    for (std::size_t k = 0; k < locations.size(); ++k) {
        in_family[k] = file_in_language_family(language_id, locations[k].path);
        any = any || in_family[k];
    }
    if (!any)
        return locations;
    std::vector<WorkspaceLocation> kept;
    for (std::size_t k = 0; k < locations.size(); ++k) {
        if (in_family[k])
            kept.push_back(std::move(locations[k]));
    }
    return kept;
}

} // namespace quorv::editor
