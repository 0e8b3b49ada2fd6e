/*
 * Builds a LaTeX document with an external tool and turns its log, exit state and SyncTeX data
 * into one result. latex_build_run picks the tool and the root file, locks the output folder, lets
 * plan_for choose the command line and runs it while a watchdog thread can stop it. During the
 * run, output goes through LatexProgressReader, which yields status events; afterwards outcome_of
 * reads the log and checks the PDF's time. Results leave through deliver, which stays silent once
 * the request is cancelled. The start time must be taken before the tool runs, because a failed
 * run's PDF is judged against it.
 */
#include "quorv-editor/latex/latex_build.h"

#include "quorv-backend/process/run.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"
#include "quorv-editor/lsp/lsp_command_shell.h"
#include "quorv-editor/process/output_text.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace quorv::editor {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One candidate may hold 1 MiB and all of them together 16 MiB. A root file other than the
// document is read with the larger limit.
constexpr std::uintmax_t candidate_size_limit = 1u << 20;
// Candidate scans stop here, so a folder of generated files costs little.
constexpr std::size_t candidate_count_limit = 200;
constexpr std::size_t candidate_bytes_limit = 16u << 20;
constexpr std::size_t output_limit = 64u << 20;
constexpr std::chrono::hours run_limit{1};
// Applies twice in read_synctex, to the file as stored and to its inflated text.
constexpr std::size_t synctex_limit = 256u << 20;
constexpr std::size_t diagnostics_limit = 100;
// TeX by default breaks its log lines at this many characters; latex_log_diagnostics joins them
// again.
constexpr std::size_t log_wrap = 79;

// A file over the limit gives nothing instead of a cut-off text. The limit is checked after each
// chunk, so at most one chunk is held beyond it.
std::optional<std::string> read_file(const fs::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    std::array<char, 65536> buffer{};
    // The last read is usually short and sets the stream's fail state, yet its bytes count. A file
    // of 70000 bytes comes as 65536 and then 4464, and the second test is what keeps the tail.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> read_utf8(const fs::path& path, std::size_t limit)
{
    std::optional<std::string> bytes = read_file(path, limit);
    if (!bytes || !core::utf8_is_valid(*bytes))
        return std::nullopt;
    return bytes;
}

// The 64-bit FNV-1a hash. Its value is fixed by the algorithm, which std::hash does not promise,
// so an output folder named with it is found again in a later session.
std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        // A plain char may be signed; without the cast a byte above 0x7f would also flip the upper
        // bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Compares the paths as text after folding `.` and `..`, without asking the disk. `a/./b.tex`
// equals `a/b.tex`, but a link and its target count as different.
bool same_path(const fs::path& a, const fs::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

// The other .tex files near the document that may be its root, nearer folders first.
std::vector<LatexSource> root_candidates(const fs::path& document,
                                         const std::optional<fs::path>& workspace_root)
{
    std::vector<LatexSource> out;
    std::size_t bytes = 0;
    fs::path folder = document.parent_path();
    // Visits the document's own folder and at most two above it. An unreadable folder is skipped
    // and the climb goes on.
    for (int level = 0; level < 3 && !folder.empty(); ++level) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            if (core::ascii_lower(path.extension().string()) != ".tex" || same_path(path, document))
                continue;
            std::error_code size_error;
            std::uintmax_t size = it->file_size(size_error);
            if (size_error || size > candidate_size_limit || !it->is_regular_file(size_error))
                continue;
            // Reaching a limit ends the whole scan, not just this folder; what was gathered so far
            // is still offered.
            if (out.size() >= candidate_count_limit || bytes + size > candidate_bytes_limit)
                return out;
            // Text that is not valid UTF-8 is passed over and does not count towards the limits.
            if (std::optional<std::string> text = read_utf8(path, candidate_size_limit)) {
                bytes += text->size();
                out.push_back(LatexSource{path, std::move(*text)});
            }
        }
        // The workspace root is itself scanned, but nothing above it.
        if (workspace_root && same_path(folder, *workspace_root))
            break;
        fs::path parent = folder.parent_path();
        // At the top of the file system the parent is the folder itself, and the loop would read
        // it again.
        if (parent == folder)
            break;
        folder = parent;
    }
    return out;
}

// Builds of one output folder take turns.
std::shared_ptr<std::mutex> output_dir_lock(const fs::path& dir)
{
    static std::mutex table_lock;
    static std::map<std::string, std::shared_ptr<std::mutex>> table;
    // Guards the table alone and is released on return, so waiting for one folder's build does not
    // block lookups for others. Entries are not removed, so later builds of a folder get the same
    // mutex.
    std::lock_guard guard(table_lock);
    std::shared_ptr<std::mutex>& entry = table[dir.string()];
    if (!entry)
        entry = std::make_shared<std::mutex>();
    return entry;
}

// A `program` magic comment wins if it names a known engine. Otherwise a package that
// latex_any_unicode_package accepts selects XeLaTeX, and pdfLaTeX is the fallback. An unknown
// program name falls through to the package check.
LatexEngine document_engine(std::string_view root_text)
{
    if (std::optional<std::string> program = latex_magic_comment(root_text, "program")) {
        if (std::optional<LatexEngine> engine = latex_engine_from_name(*program))
            return *engine;
    }
    std::string stripped = latex_strip_comments(root_text);
    for (std::string_view command : {"documentclass", "usepackage", "RequirePackage"}) {
        for (std::string_view list : latex_command_arguments(stripped, command)) {
            if (latex_any_unicode_package(list))
                return LatexEngine::XeLatex;
        }
    }
    return LatexEngine::PdfLatex;
}

// The engine a project rc's `$pdf_mode` asks for (read, never run).
std::optional<LatexEngine> rc_pdf_mode(std::string_view rc)
{
    std::size_t at = rc.find("$pdf_mode");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = rc.substr(at + 9);
    // The search gives npos when just blanks are left; `min` turns that into the length, so substr
    // yields an empty view and does not throw. For `$pdf_mode = 4;` the steps skip the name, the
    // blank, `=` and a blank, and find `4`, which is LuaLaTeX.
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t\r\n")));
    if (!rest.starts_with('='))
        return std::nullopt;
    rest.remove_prefix(1);
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t\r\n")));
    if (rest.empty())
        return std::nullopt;
    switch (rest.front()) {
    case '1':
        return LatexEngine::PdfLatex;
    case '4':
        return LatexEngine::LuaLatex;
    case '5':
        return LatexEngine::XeLatex;
    default:
        return std::nullopt;
    }
}

// The error-code overload makes a missing or unreadable path answer false instead of throwing.
bool regular_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A set LATEXMKRCSYS replaces the search, so a value that names no regular file means there is no
// system rc. Otherwise the file name is the outer loop: `LatexMk` in the last folder still beats
// `latexmkrc` in the first.
std::optional<fs::path> system_rc(ShellEnvironment& env)
{
    if (std::optional<std::string> set = env.variable("LATEXMKRCSYS"); set && !set->empty()) {
        if (regular_file(*set))
            return fs::path(*set);
        return std::nullopt;
    }
    for (std::string_view name : {"LatexMk", "latexmkrc"}) {
        for (std::string_view folder : {"/etc", "/opt/local/share/latexmk",
                                        "/usr/local/share/latexmk", "/usr/local/lib/latexmk"}) {
            fs::path path = fs::path(folder) / name;
            if (regular_file(path))
                return path;
        }
    }
    return std::nullopt;
}

// USERPROFILE stands in when HOME is unset or empty. A set XDG_CONFIG_HOME replaces `~/.config`,
// and `~/.latexmkrc` is tried last; the first regular file wins.
std::optional<fs::path> user_rc(ShellEnvironment& env)
{
    std::optional<std::string> home = env.variable("HOME");
    if (!home || home->empty())
        home = env.variable("USERPROFILE");
    std::optional<std::string> config = env.variable("XDG_CONFIG_HOME");
    std::vector<fs::path> candidates;
    if (config && !config->empty())
        candidates.push_back(fs::path(*config) / "latexmk/latexmkrc");
    else if (home && !home->empty())
        candidates.push_back(fs::path(*home) / ".config/latexmk/latexmkrc");
    if (home && !home->empty())
        candidates.push_back(fs::path(*home) / ".latexmkrc");
    for (const fs::path& path : candidates) {
        if (regular_file(path))
            return path;
    }
    return std::nullopt;
}

std::string_view engine_flag(LatexEngine engine)
{
    switch (engine) {
    case LatexEngine::XeLatex:
        return "-xelatex";
    case LatexEngine::LuaLatex:
        return "-lualatex";
    case LatexEngine::PdfLatex:
        break;
    }
    return "-pdf";
}

// What to run, plus the project rc that was found but left out because it is not approved.
struct Plan {
    std::string program;
    std::vector<std::string> args;
    std::optional<LatexRc> skipped_rc;
};

// Works out the command line without starting anything. The three tool kinds differ: Tectonic
// ignores the detected engine, bare engines are matched by it, and latexmk gets it as a flag
// unless an approved rc already decides.
Plan plan_for(const LatexTool& tool, ShellEnvironment& env, const fs::path& root,
              std::string_view root_text, const fs::path& out_dir,
              const std::vector<LatexRc>& approved)
{
    Plan plan;
    // The `./` keeps a file name that starts with a dash from being taken for an option. It
    // resolves because the tool runs in the root's folder.
    std::string file_arg = "./" + root.filename().string();
    fs::path folder = root.parent_path();
    LatexEngine engine = document_engine(root_text);
    if (tool.kind == LatexTool::Kind::Tectonic) {
        plan.program = tool.path;
        plan.args = {"-Z",       "continue-on-errors", "--synctex", "--keep-logs",
                     "--outdir", out_dir.string(),     file_arg};
        return plan;
    }
    // The engines never run shell commands a document asks for.
    std::vector<std::string> common = {"-no-shell-escape", "-synctex=1", "-interaction=nonstopmode",
                                       "-file-line-error"};
    if (tool.kind == LatexTool::Kind::Engines) {
        auto chosen = std::find_if(tool.engines.begin(), tool.engines.end(),
                                   [&](const auto& entry) { return entry.first == engine; });
        // Falls back to the first engine listed when the wanted one is not installed, so a tool of
        // this kind must carry at least one entry.
        plan.program = chosen != tool.engines.end() ? chosen->second : tool.engines.front().second;
        plan.args = common;
        plan.args.push_back("-output-directory=" + out_dir.string());
        plan.args.push_back(file_arg);
        return plan;
    }
    plan.program = tool.path;
    std::optional<LatexRc> rc;
    // The first readable name is used, so `latexmkrc` counts just when `.latexmkrc` is missing or
    // cannot be read.
    for (std::string_view name : {".latexmkrc", "latexmkrc"}) {
        if (std::optional<std::string> content = read_utf8(folder / name, 1u << 20)) {
            rc = LatexRc{folder, std::move(*content)};
            break;
        }
    }
    // Approval covers one folder with this exact content, so editing the rc makes it unapproved
    // again.
    bool approved_rc =
        rc && std::any_of(approved.begin(), approved.end(), [&](const LatexRc& entry) {
            return same_path(entry.folder, rc->folder) && entry.content == rc->content;
        });
    std::optional<LatexEngine> rc_mode = rc ? rc_pdf_mode(rc->content) : std::nullopt;
    if (rc && !approved_rc) {
        // `-norc` turns off latexmk's automatic rc files, the project's among them. The system and
        // user files are then named again with `-r`, system first so that the user's settings
        // override it.
        plan.args.push_back("-norc");
        for (const std::optional<fs::path>& read : {system_rc(env), user_rc(env)}) {
            if (read) {
                plan.args.push_back("-r");
                plan.args.push_back(read->string());
            }
        }
        // The project's engine choice is kept by reading its text, even though the rc itself is
        // not loaded.
        if (rc_mode)
            engine = *rc_mode;
        plan.skipped_rc = rc;
    }
    // An approved rc is loaded by latexmk, and an engine flag here would override the mode it
    // sets.
    if (!(approved_rc && rc_mode))
        plan.args.emplace_back(engine_flag(engine));
    plan.args.insert(plan.args.end(), common.begin(), common.end());
    plan.args.push_back("-outdir=" + out_dir.string());
    plan.args.push_back(file_arg);
    return plan;
}

// Drops a diagnostic that repeats a line, message and file, as tools that run TeX several times
// tend to produce. Once the list is full, later ones are dropped too.
void add_diagnostic(std::vector<LatexDiagnostic>& list, LatexDiagnostic diagnostic)
{
    if (list.size() >= diagnostics_limit)
        return;
    bool seen = std::any_of(list.begin(), list.end(), [&](const LatexDiagnostic& other) {
        // The file paths are dereferenced after both sides are known to agree on having one.
        return other.line == diagnostic.line && other.message == diagnostic.message &&
               other.file.has_value() == diagnostic.file.has_value() &&
               (!other.file || same_path(*other.file, *diagnostic.file));
    });
    if (!seen)
        list.push_back(std::move(diagnostic));
}

LatexDiagnostic from_location(LatexLogLocation location)
{
    return LatexDiagnostic{location.line, std::move(location.message), std::move(location.file)};
}

// Looks from the end, since a tool's closing line tends to say why it gave up. Returns nothing if
// the text is blank throughout.
std::optional<std::string> last_blank_free_line(std::string_view text)
{
    std::vector<std::string_view> lines = output_lines(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!trim_output(*line).empty())
            return std::string(trim_output(*line));
    }
    return std::nullopt;
}

// Stops the run when the user cancels or the tool has printed nothing for too long.
class Watchdog {
public:
    // The two tokens stay separate so that a stall stops the process without marking the user's
    // request as cancelled; latex_build_run tells the two cases apart by that.
    Watchdog(CancelToken user, CancelToken run, std::chrono::milliseconds stall_limit)
        : m_user(std::move(user))
        , m_run(std::move(run))
        , m_stall_limit(stall_limit)
        , m_activity(Clock::now())
    {
    }

    // Called for each chunk of output, which starts the stall time again from zero.
    void touch()
    {
        std::lock_guard guard(m_lock);
        m_activity = Clock::now();
    }

    // Runs on its own thread until stop is called, the user cancels or the stall limit passes. The
    // wait releases the lock, so touch and stop can get in.
    void watch()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            // Wakes at least every 200 ms to look at the user's token, which has no way to
            // wake this wait.
            Clock::time_point stall_at = m_activity + m_stall_limit;
            Clock::time_point next =
                std::min(stall_at, Clock::now() + std::chrono::milliseconds(200));
            // The predicate sends a spurious wake back to waiting; a timeout goes on to the checks
            // below. The deadline is worked out anew each round because touch may have moved it.
            m_woken.wait_until(guard, next, [&] { return m_stop; });
            if (m_stop)
                return;
            if (m_user.is_cancelled()) {
                // Released before cancelling, so whatever the cancel sets off can still call touch
                // or stop.
                guard.unlock();
                m_run.cancel();
                return;
            }
            // Measured again instead of relying on the timeout, since output may have arrived
            // while the lock was released.
            if (Clock::now() - m_activity > m_stall_limit) {
                // Set before the cancel, so that once the process ends, `stalled` already gives
                // the reason.
                m_stalled = true;
                guard.unlock();
                m_run.cancel();
                return;
            }
        }
    }

    // The flag changes under the lock, so the watcher cannot check it, miss the change and then
    // sleep through the notification.
    void stop()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_woken.notify_all();
    }

    bool stalled()
    {
        std::lock_guard guard(m_lock);
        return m_stalled;
    }

private:
    CancelToken m_user;
    CancelToken m_run;
    std::chrono::milliseconds m_stall_limit;
    std::mutex m_lock;
    std::condition_variable m_woken;
    Clock::time_point m_activity;
    bool m_stop = false;
    bool m_stalled = false;
};

// Takes over the result and stamps it with the request's id. The wake comes after the send, so the
// receiver finds the event when it looks.
void deliver(const LatexBuildRequest& request, LatexBuildResult result)
{
    if (request.cancel.is_cancelled())
        return;
    result.request_id = request.request_id;
    request.events.send(std::make_shared<const LatexBuildResult>(std::move(result)));
    request.wake.wake();
}

// `run` must hold a value, which the caller has checked; a tool that ran and failed is still a
// value here. `started` must date from before the run.
LatexOutcome outcome_of(const backend::IoResult<backend::ProcessOutput>& run,
                        const LatexInvocation& invocation, fs::file_time_type started)
{
    LatexOutcome outcome;
    // A missing or oversized log is treated as empty, which leaves stderr and the last output line
    // to explain a failure.
    std::string log =
        backend::lossy_utf8(read_file(invocation.log, output_limit).value_or(std::string()));
    outcome.diagnostics = latex_log_diagnostics(log, invocation.working_dir);
    std::vector<LatexDiagnostic> from_stderr;
    for (std::string_view line : output_lines(run->err)) {
        if (!line.starts_with("error: "))
            continue;
        // For `error: main.tex:3: message`, dropping the first 7 characters leaves the location
        // and message for the parser.
        if (auto location = latex_log_location(line.substr(7), invocation.working_dir))
            add_diagnostic(from_stderr, from_location(std::move(*location)));
    }
    bool log_names_a_file =
        std::any_of(outcome.diagnostics.begin(), outcome.diagnostics.end(),
                    [](const LatexDiagnostic& diagnostic) { return diagnostic.file.has_value(); });
    // Locations from stderr replace the log's entries, not add to them, and just when no log entry
    // names a file. This avoids listing one error twice.
    if (!from_stderr.empty() && !log_names_a_file)
        outcome.diagnostics = std::move(from_stderr);
    for (LatexDiagnostic& diagnostic : outcome.diagnostics) {
        if (!diagnostic.file)
            diagnostic.file = invocation.root;
    }
    std::error_code error;
    fs::file_time_type written = fs::last_write_time(invocation.pdf, error);
    // After a success an older PDF counts, since latexmk leaves it untouched when nothing has
    // changed. After a failure it must have been written since the start, or the previous build's
    // PDF would pass for this one's.
    outcome.pdf_produced = !error && (run->success() || written >= started);
    // With no diagnostic to show, the last line the tool printed becomes the message, from stdout
    // first and then stderr.
    if (!run->success() && outcome.diagnostics.empty()) {
        std::optional<std::string> line = last_blank_free_line(run->out);
        if (!line)
            line = last_blank_free_line(run->err);
        if (line)
            outcome.failure = Failure::text(std::move(*line));
    }
    return outcome;
}

// Any step that fails gives nothing, and the build result then simply goes without an index.
std::optional<SyncTexIndex> read_synctex(const LatexInvocation& invocation)
{
    std::optional<std::string> data = read_file(invocation.synctex, synctex_limit);
    if (!data)
        return std::nullopt;
    std::optional<std::string> text = synctex_inflate(*data, synctex_limit);
    if (!text)
        return std::nullopt;
    return synctex_parse(synctex_text(*text, invocation.working_dir), invocation.working_dir);
}

} // namespace

// The same root path maps to the same folder, so tools can reuse their files there. The hash of
// the full path separates two roots that are both called `main.tex`.
fs::path latex_output_dir(const fs::path& base_dir, const fs::path& root)
{
    std::string stem = root.stem().string();
    if (stem.empty())
        stem = "main";
    std::array<char, 17> hex{};
    std::uint64_t hash = fnv1a(backend::lossy_utf8(root.string()));
    // Written from the last digit back, so leading zeros stay and the name has a fixed length:
    // 0xab becomes fourteen zeros and `ab`.
    for (int i = 15; i >= 0; --i) {
        hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[hash & 0xf];
        hash >>= 4;
    }
    return base_dir / "latex" / (stem + "-" + std::string(hex.data(), 16));
}

// Gives at most one status per chunk, the latest found, and nothing if it equals the one given
// before. State carries over between calls, so one reader serves one run.
std::optional<LatexProgress> LatexProgressReader::take(std::string_view chunk)
{
    std::optional<LatexProgress> status;
    m_pending += backend::lossy_utf8(chunk);
    std::size_t start = 0;
    for (;;) {
        // A carriage return ends a line as well. The pair CR LF produces an extra empty line,
        // which matches none of the prefixes.
        std::size_t end = m_pending.find_first_of("\r\n", start);
        if (end == std::string::npos)
            break;
        std::string_view line = std::string_view(m_pending).substr(start, end - start);
        start = end + 1;
        if (line.starts_with("note: downloading ")) {
            status = LatexProgress{LatexProgress::Kind::Downloading,
                                   std::string(trim_output(line.substr(18))), 0};
        } else if (line.starts_with("Run number ")) {
            std::string_view rest = trim_output(line.substr(11));
            std::uint32_t pass = 0;
            auto [end_number, error] =
                std::from_chars(rest.data(), rest.data() + rest.size(), pass);
            // The number must end the line or be followed by a blank: `Run number 2 of rule` gives
            // pass 2, while `2x` is ignored.
            if (error == std::errc() && (end_number == rest.data() + rest.size() ||
                                         *end_number == ' ' || *end_number == '\t')) {
                m_pass = pass;
                status = LatexProgress{LatexProgress::Kind::Run, {}, m_pass};
            }
        } else if (line.starts_with("note: Rerunning TeX")) {
            // The first pass prints no such note, so the first rerun seen is pass 2.
            m_pass = m_pass == 0 ? 2 : m_pass + 1;
            status = LatexProgress{LatexProgress::Kind::Run, {}, m_pass};
        }
    }
    // Keeps the unfinished tail, so a line split between two chunks is read whole next time. The
    // views into the buffer are no longer used here.
    m_pending.erase(0, start);
    // TeX prints `[3` as it finishes a page, often without a line end, so this looks at the raw
    // chunk. The last bracket counts: `[12] [13` reports 13, and it outranks a status found in the
    // lines above.
    if (std::size_t bracket = chunk.rfind('['); bracket != std::string_view::npos) {
        std::string_view rest = chunk.substr(bracket + 1);
        std::uint32_t page = 0;
        auto [end_number, error] = std::from_chars(rest.data(), rest.data() + rest.size(), page);
        if (error == std::errc() && end_number != rest.data())
            status = LatexProgress{LatexProgress::Kind::Page, {}, page};
    }
    if (!status || status == m_last)
        return std::nullopt;
    m_last = status;
    return status;
}

// Works in two passes: it first undoes the log's line wrapping, then looks for errors, which could
// otherwise be cut in the middle of a path or message.
std::vector<LatexDiagnostic> latex_log_diagnostics(std::string_view log,
                                                   const fs::path& working_dir)
{
    std::vector<std::string_view> raw = output_lines(log);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string joined(raw[i]);
        std::size_t length = core::utf8_count_chars(raw[i]);
        // A piece of exactly 79 characters is taken as continued, and the length of the latest
        // piece decides whether to go on. A message of 200 comes as 79, 79 and 42 and stops at the
        // third. Characters are counted, not bytes, so accented text joins correctly.
        while (length == log_wrap && i + 1 < raw.size()) {
            ++i;
            joined += raw[i];
            length = core::utf8_count_chars(raw[i]);
        }
        lines.push_back(std::move(joined));
    }
    std::vector<LatexDiagnostic> out;
    for (std::size_t i = 0; i < lines.size() && out.size() < diagnostics_limit; ++i) {
        std::string_view line = lines[i];
        if (line.starts_with("! ")) {
            LatexDiagnostic diagnostic{std::nullopt, std::string(trim_output(line.substr(2))),
                                       std::nullopt};
            // TeX gives the line number a little after the message, as in `l.42 \foo`, so up to 12
            // further lines are searched. Without a match the diagnostic has no line. The outer
            // loop does not skip these lines, so other errors among them are still found.
            for (std::size_t next = i + 1; next < lines.size() && next <= i + 12; ++next) {
                std::string_view candidate = lines[next];
                if (candidate.size() > 2 && candidate.starts_with("l.") && candidate[2] >= '0' &&
                    candidate[2] <= '9') {
                    std::uint64_t number = 0;
                    std::from_chars(candidate.data() + 2, candidate.data() + candidate.size(),
                                    number);
                    diagnostic.line = number;
                    break;
                }
            }
            add_diagnostic(out, std::move(diagnostic));
        } else if (auto location = latex_log_location(line, working_dir)) {
            add_diagnostic(out, from_location(std::move(*location)));
        }
    }
    return out;
}

// Blocks the calling thread until the tool has ended. Early exits still deliver what is known so
// far, so the receiver can tell a missing tool from a missing root; a cancelled request gets no
// result.
void latex_build_run(LatexBuildRequest request)
{
    ShellEnvironment& env = *request.env;
    LatexBuildResult result;
    result.tool = request.tool ? *request.tool : latex_tool_resolve(request.configured_tool, env);
    if (result.tool.kind == LatexTool::Kind::None ||
        result.tool.kind == LatexTool::Kind::Unresolved)
        return deliver(request, std::move(result));

    std::string_view text = request.text ? std::string_view(*request.text) : std::string_view();
    // Tried without candidates first, so the folders are scanned just when the document alone does
    // not settle its root.
    std::optional<fs::path> root = latex_find_root(request.document, text, {});
    if (!root)
        root = latex_find_root(request.document, text,
                               root_candidates(request.document, request.workspace_root));
    if (!root)
        return deliver(request, std::move(result));
    std::optional<std::string> root_text;
    // The document's own text comes from the request, so no second read from disk can disagree
    // with it. Another root is read from its file.
    if (same_path(*root, request.document))
        root_text = std::string(text);
    else
        root_text = read_utf8(*root, candidate_bytes_limit);
    if (!root_text)
        return deliver(request, std::move(result));

    fs::path out_dir = latex_output_dir(request.base_dir, *root);
    std::shared_ptr<std::mutex> dir_lock = output_dir_lock(out_dir);
    // Held until the function returns, so a second build of this root cannot overwrite the log,
    // PDF or SyncTeX file while they are being read.
    std::lock_guard dir_guard(*dir_lock);
    Plan plan = plan_for(result.tool, env, *root, *root_text, out_dir, request.approved_rcs);
    std::string stem = root->stem().string();
    if (stem.empty())
        stem = "main";
    LatexInvocation invocation{*root,
                               plan.program,
                               plan.args,
                               root->parent_path(),
                               out_dir / (stem + ".pdf"),
                               out_dir / (stem + ".synctex.gz"),
                               out_dir / (stem + ".log")};
    if (result.tool.kind == LatexTool::Kind::Latexmk)
        result.skipped_rc = plan.skipped_rc;

    // Waiting for the folder's lock can take as long as another build, so a cancel in the meantime
    // is noticed before a tool is started.
    if (request.cancel.is_cancelled())
        return;
    fs::file_time_type started = fs::file_time_type::clock::now();
    std::error_code ignored;
    fs::create_directories(out_dir, ignored);

    backend::RunCommand command;
    command.program = plan.program;
    command.args = plan.args;
    command.base_env = env.variables();
    command.set_env("NO_COLOR", "1");
    command.working_directory = invocation.working_dir.string();
    // A token of its own for the process, given to both the watchdog and the runner. The user's
    // token reaches the process through the watchdog.
    CancelToken run_token;
    Watchdog watchdog(request.cancel, run_token, request.stall_limit);
    LatexProgressReader progress;
    backend::RunOptions options;
    options.output_limit = output_limit;
    options.time_limit = run_limit;
    options.cancel = run_token;
    options.output_wake = request.wake;
    // Counts as activity even when the chunk holds no status. The captured objects are declared
    // earlier in this function and outlive the run.
    options.on_output = [&](std::string_view chunk) {
        watchdog.touch();
        if (std::optional<LatexProgress> status = progress.take(chunk))
            request.events.send(std::move(*status));
    };
    // A placeholder until the run assigns it, declared outside the block because the result is
    // needed after the watcher has been joined.
    backend::IoResult<backend::ProcessOutput> run{Failure::text({})};
    {
        Result<std::jthread> watcher = spawn_thread("quorv-latex-watch", [&] { watchdog.watch(); });
        // Without a watcher neither a cancel nor a stall could end the tool, so it is not started
        // and the thread's failure is reported.
        if (!watcher) {
            result.invocation = invocation;
            result.outcome = LatexOutcome{{}, watcher.failure(), false};
            return deliver(request, std::move(result));
        }
        run = backend::process_run_collect(command, {}, options);
        // Must come before the block ends: the jthread joins there and would otherwise wait until
        // the stall limit or a cancel.
        watchdog.stop();
    }
    result.invocation = invocation;
    if (!run) {
        // A failure other than a cancel is reported as it is. A cancel by the watchdog for a stall
        // becomes its own message, and a cancel by the user returns without a result.
        if (!backend::process_was_cancelled(run.failure()))
            result.outcome = LatexOutcome{{}, run.failure(), false};
        else if (watchdog.stalled() && !request.cancel.is_cancelled())
            result.outcome = LatexOutcome{
                {},
                Failure::message("editor-latex-stalled",
                                 {{"minutes", std::chrono::duration_cast<std::chrono::minutes>(
                                                  request.stall_limit)
                                                  .count()}}),
                false};
        else
            return;
        return deliver(request, std::move(result));
    }
    result.outcome = outcome_of(run, invocation, started);
    // Read just when this build has a PDF, so positions left from an earlier run are not offered
    // without one.
    if (result.outcome->pdf_produced)
        result.synctex = read_synctex(invocation);
    deliver(request, std::move(result));
}

} // namespace quorv::editor
