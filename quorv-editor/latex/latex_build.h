#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/channel.h"
#include "quorv-core/result.h"
#include "quorv-core/wake_handle.h"
#include "quorv-editor/latex/latex_text.h"
#include "quorv-editor/latex/synctex.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorv::editor {

class ShellEnvironment;

/// One problem of a build, placed in a file when the log or the output names one.
struct LatexDiagnostic {
    std::optional<std::uint64_t> line;
    std::string message;
    std::optional<std::filesystem::path> file;

    friend bool operator==(const LatexDiagnostic&, const LatexDiagnostic&) = default;
};

/// What the running tool is doing.
struct LatexProgress {
    enum class Kind : std::uint8_t {
        /// `name` is what tectonic fetches.
        Downloading,
        /// `number` is the TeX pass.
        Run,
        /// `number` is the page being shipped out.
        Page,
    };
    Kind kind = Kind::Run;
    std::string name;
    std::uint32_t number = 0;

    friend bool operator==(const LatexProgress&, const LatexProgress&) = default;
};

/// A project latexmkrc: its folder and content. Approval is for exactly this content.
struct LatexRc {
    std::filesystem::path folder;
    std::string content;

    friend bool operator==(const LatexRc&, const LatexRc&) = default;
};

/// How the tool was run and where its files are.
struct LatexInvocation {
    std::filesystem::path root;
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path working_dir;
    std::filesystem::path pdf;
    std::filesystem::path synctex;
    std::filesystem::path log;
};

struct LatexOutcome {
    /// At most 100 from the log.
    std::vector<LatexDiagnostic> diagnostics;
    std::optional<Failure> failure;
    bool pdf_produced = false;
};

/// The one result of a build that was not cancelled.
struct LatexBuildResult {
    /// `Kind::None` or `Kind::Unresolved` when no tool was found; then nothing else is set.
    LatexTool tool;
    /// None when no root file was found or it could not be read.
    std::optional<LatexInvocation> invocation;
    std::optional<LatexOutcome> outcome;
    std::optional<SyncTexIndex> synctex;
    /// A project latexmkrc that was not run: the caller may offer it for approval.
    std::optional<LatexRc> skipped_rc;
    std::array<std::uint64_t, 3> request_id{};
};

/// What a build sends to its window: progress while the tool runs, then the result.
using LatexBuildEvent = std::variant<LatexProgress, std::shared_ptr<const LatexBuildResult>>;

/// A build of the LaTeX document being edited. Moved into the job.
struct LatexBuildRequest {
    Channel<LatexBuildEvent> events;
    /// Woken after events, at most once per 50 ms while the tool prints; empty wakes nothing.
    WakeHandle wake;
    /// Resolved by the caller; none resolves it from `configured_tool` and the environment.
    std::optional<LatexTool> tool;
    std::filesystem::path document;
    /// Output folders are made below it (the program's cache folder).
    std::filesystem::path base_dir;
    std::vector<LatexRc> approved_rcs;
    std::optional<std::string> configured_tool;
    std::optional<std::filesystem::path> workspace_root;
    /// The document's current text, unsaved edits included.
    std::shared_ptr<const std::string> text;
    std::shared_ptr<ShellEnvironment> env;
    CancelToken cancel;
    std::array<std::uint64_t, 3> request_id{};
    /// A tool silent for longer is stopped.
    std::chrono::milliseconds stall_limit = std::chrono::minutes(5);
};

/// Builds the document: finds its root and tool, runs the tool into an output folder of its
/// own (two builds of one root run one after the other), and sends progress and then one
/// result on the request's channel; a build the user cancelled sends no result. Blocks for
/// the whole build: run it on a background thread.
void latex_build_run(LatexBuildRequest request);

/// The output folder of a root: `base_dir`/latex/<stem>-<hash of the root path>.
std::filesystem::path latex_output_dir(const std::filesystem::path& base_dir,
                                       const std::filesystem::path& root);

/// Progress read from the tool's output chunk by chunk: an event only when the status
/// changes.
class LatexProgressReader {
public:
    /// The status this chunk changes to, if any.
    std::optional<LatexProgress> take(std::string_view chunk);

private:
    std::string m_pending;
    std::uint32_t m_pass = 0;
    std::optional<LatexProgress> m_last;
};

/// The diagnostics of a build log (lines wrapped at 79 characters joined), files read from
/// `working_dir`; at most 100.
std::vector<LatexDiagnostic> latex_log_diagnostics(std::string_view log,
                                                   const std::filesystem::path& working_dir);

} // namespace quorv::editor
