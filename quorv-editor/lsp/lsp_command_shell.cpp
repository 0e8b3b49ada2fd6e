/*
 * Works out the environment for tools started on this machine and keeps an index of the programs
 * its PATH offers. Without an override list, the first request for variables runs the user's
 * shell, parses what it prints between two markers and falls back to the editor's own variables if
 * that fails. The PATH obtained this way is then listed folder by folder into hashed names. The
 * index is published as an immutable shared object behind a mutex, so a refresh swaps the pointer
 * and leaves readers of the old one undisturbed.
 */
#include "quorv-editor/lsp/lsp_command_shell.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/process/stderr_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

// Must equal the text that the capture script in the header prints, where it is spelled out again;
// otherwise no output would parse.
constexpr std::string_view marker = "__QUORV_ENVIRONMENT__";
// Set to 1 only for the shell that is being captured, and dropped again by the parser so that it
// does not reach the tools.
constexpr std::string_view resolving_variable = "QUORV_RESOLVING_ENVIRONMENT";

constexpr std::chrono::milliseconds capture_time_limit{5000};
constexpr std::size_t capture_output_limit = 64u << 20;

// The first match wins, and a variable that is set to an empty value still counts as found.
std::optional<std::string> find_var(const EnvVars& vars, std::string_view name)
{
    for (const auto& [key, value] : vars) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The entry's strings live in the local buffer, so the shell path is copied out before returning.
// A user without an entry gives a zero result with a null pointer, which is why both are tested.
std::optional<std::string> login_shell_of_user()
{
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_shell || found->pw_shell[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_shell);
}

bool is_directory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_path(std::string_view a, std::string_view b)
{
    return path_equal(a, b);
}

// The editor's own variables with a PATH that also holds the folders tool installers use.
EnvVars fallback_variables(const EnvVars& own)
{
    EnvVars vars;
    for (const auto& entry : own) {
        if (entry.first != "PATH")
            vars.push_back(entry);
    }
    std::vector<std::string> entries;
    if (std::optional<std::string> path = find_var(own, "PATH")) {
        std::size_t start = 0;
        for (;;) {
            std::size_t colon = path->find(':', start);
            // For the last entry the length is huge and substr cuts it to the end. Empty and
            // repeated entries are kept as they stand: "/usr/bin::/usr/bin" gives three entries
            // and is joined back to the same text.
            entries.push_back(path->substr(start, colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    std::vector<std::string> extra = {"/opt/homebrew/bin", "/usr/local/bin"};
    if (std::optional<std::string> home = find_var(own, "HOME")) {
        extra.push_back((std::filesystem::path(*home) / ".cargo/bin").string());
        extra.push_back((std::filesystem::path(*home) / "go/bin").string());
    }
    for (const std::string& dir : extra) {
        bool listed = std::any_of(entries.begin(), entries.end(),
                                  [&](const std::string& entry) { return same_path(entry, dir); });
        // Folders are added at the end, so programs found through the user's own entries keep
        // precedence.
        if (!listed && is_directory(dir))
            entries.push_back(dir);
    }
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].find(':') != std::string::npos)
            return vars;
        if (i > 0)
            joined += ':';
        joined += entries[i];
    }
    vars.emplace_back("PATH", std::move(joined));
    return vars;
}

std::uint64_t rotl(std::uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ull;
    std::uint64_t v1 = 0x646f72616e646f6dull;
    std::uint64_t v2 = 0x6c7967656e657261ull;
    std::uint64_t v3 = 0x7465646279746573ull;

    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void compress(std::uint64_t m)
    {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view bytes)
{
    SipState state;
    std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // Reads the eight bytes from last to first, which puts the first one in the lowest byte
        // whatever the machine's byte order.
        for (int b = 7; b >= 0; --b)
            m = (m << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(b)]);
        state.compress(m);
    }
    // The final word holds the length in its top byte and the up to seven left-over bytes below
    // it. For "tool" plus 0xFF, five bytes, nothing is compressed before it: the top byte is 5,
    // 't' is in the lowest byte and 0xFF is shifted left by 32.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
    for (std::size_t i = whole; i < bytes.size(); ++i)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]))
                << (8 * (i - whole));
    state.compress(last);
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::shared_ptr<const PathIndex> index_from(const EnvVars& vars)
{
    return std::make_shared<const PathIndex>(path_index_build(find_var(vars, "PATH")));
}

} // namespace

ShellEnvironment::ShellEnvironment(std::optional<EnvVars> override_vars)
    : m_override(std::move(override_vars))
{
    // No lock is needed, since no other thread can know the object yet. Without an override the
    // index stays null until the variables are first asked for.
    if (m_override)
        m_index = index_from(*m_override);
}

const EnvVars& ShellEnvironment::variables()
{
    if (m_override)
        return *m_override;
    // Callers that arrive during the capture block here until it ends. After that m_resolved is
    // not written again, so the returned reference can be read without a lock. The index is set
    // inside the same call, so whoever gets the captured variables also finds an index.
    std::call_once(m_capture_once, [this] {
        m_resolved = shell_env_capture(own_environment());
        set_path_index(index_from(m_resolved));
    });
    return m_resolved;
}

std::optional<std::string> ShellEnvironment::variable(std::string_view name)
{
    return find_var(variables(), name);
}

std::shared_ptr<const PathIndex> ShellEnvironment::path_index() const
{
    std::lock_guard lock(m_index_mutex);
    return m_index;
}

void ShellEnvironment::set_path_index(std::shared_ptr<const PathIndex> index)
{
    std::lock_guard lock(m_index_mutex);
    m_index = std::move(index);
}

std::shared_ptr<ShellEnvironment> shell_env_new(std::optional<EnvVars> override_vars)
{
    return std::make_shared<ShellEnvironment>(std::move(override_vars));
}

EnvVars shell_env_capture(const EnvVars& own)
{
    // Only the presence of TERM counts; an empty value also means the editor's own variables are
    // returned and no shell is run.
    if (find_var(own, "TERM"))
        return own;
    std::optional<std::string> shell = find_var(own, "SHELL");
    if (!shell || shell->empty())
        shell = login_shell_of_user();
    LocalRun run;
    run.program = shell.value_or("/bin/sh");
    run.args = {"-i", "-l", "-c", std::string(shell_env_capture_script)};
    run.env = own;
    run.extra_env = {{std::string(resolving_variable), "1"}};
    run.time_limit = capture_time_limit;
    run.output_limit = capture_output_limit;
    // Start-up files run in the home folder, never in whatever folder the editor started in.
    std::optional<std::string> home = find_var(own, "HOME");
    run.working_directory = home && is_directory(*home) ? *home : "/";
    backend::IoResult<std::string> output = local_run_collect(run);
    std::optional<Failure> reason;
    if (output.ok()) {
        if (std::optional<EnvVars> parsed = shell_env_parse(*output))
            return std::move(*parsed);
        // The shell ran but printed no usable variables, so there is no failure to pass on and a
        // reason is made here.
        reason = Failure::message("editor-login-env-empty");
    } else {
        reason = output.failure();
    }
    write_stderr_line(
        Failure::message("editor-login-env-failed", {{"reason", std::move(*reason)}}));
    return fallback_variables(own);
}

std::optional<EnvVars> shell_env_parse(std::string_view output)
{
    if (output.size() <= marker.size() - 1)
        return std::nullopt;
    std::size_t first = output.find(marker);
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t body = first + marker.size();
    // The search starts behind the first marker, so that one cannot be found twice. Whatever
    // start-up files print before it is ignored.
    std::size_t second = output.find(marker, body);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view records = output.substr(body, second - body);
    EnvVars vars;
    bool has_path = false;
    std::size_t start = 0;
    for (;;) {
        // Records end at a NUL and not at a line break, so a value may span lines. Only the first
        // '=' splits a record: "A=b=c" gives the name A and the value "b=c".
        std::size_t nul = records.find('\0', start);
        std::string_view record = records.substr(start, nul - start);
        std::size_t equals = record.find('=');
        if (equals != std::string_view::npos) {
            std::string_view name = record.substr(0, equals);
            // PWD, OLDPWD, SHLVL and _ describe the captured shell itself, not the user's
            // settings. A name that is not valid UTF-8 is dropped, while a bad value is kept with
            // replacement characters.
            bool skipped = name.empty() || name == "_" || name == "PWD" || name == "OLDPWD" ||
                           name == "SHLVL" || name == resolving_variable ||
                           !core::utf8_is_valid(name);
            if (!skipped) {
                std::string value;
                core::utf8_decode_lossy(record.substr(equals + 1), value);
                has_path = has_path || name == "PATH";
                vars.emplace_back(std::string(name), std::move(value));
            }
        }
        if (nul == std::string_view::npos)
            break;
        start = nul + 1;
    }
    if (vars.empty() || !has_path)
        return std::nullopt;
    return vars;
}

PathIndex path_index_build(const std::optional<std::string>& path_value)
{
    PathIndex index;
    if (!path_value)
        return index;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path_value->find(':', start);
        std::string dir = path_value->substr(start, colon - start);
        // Compared as paths and not as text, so "/bin" and "/bin/" count as one folder; the first
        // spelling and position stay.
        bool taken = std::any_of(index.begin(), index.end(), [&](const PathIndexEntry& entry) {
            return same_path(entry.dir, dir);
        });
        if (!dir.empty() && dir.front() == '/' && !taken) {
            PathIndexEntry entry{dir, std::nullopt};
            backend::IoResult<backend::LocalDirStream> listing = backend::LocalDirStream::open(dir);
            if (listing.ok()) {
                std::vector<std::uint64_t> names;
                bool failed = false;
                while (std::optional<backend::IoResult<backend::LocalDirStream::Entry>> next =
                           listing->next()) {
                    if (!next->ok()) {
                        // A partial list would make programs that are present look absent, so the
                        // names are left unset, as for a folder that cannot be opened.
                        failed = true;
                        break;
                    }
                    names.push_back(name_hash((*next)->name));
                }
                if (!failed) {
                    // Sorting allows a binary search and makes two indexes of the same folder
                    // equal whatever order the listing came in. Duplicates arise when names differ
                    // only in case, as "Tool" and "tool" have one hash.
                    std::sort(names.begin(), names.end());
                    names.erase(std::unique(names.begin(), names.end()), names.end());
                    entry.names = std::move(names);
                }
            } else if (backend::io_error_is_missing(listing.failure())) {
                entry.names = std::vector<std::uint64_t>{};
            }
            index.push_back(std::move(entry));
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return index;
}

std::uint64_t name_hash(std::string_view name)
{
    // Invalid bytes are replaced before lower-casing, so a name read from disk and the same name
    // asked for go through equal steps. The 0xFF at the end cannot occur in valid UTF-8.
    std::string valid;
    core::utf8_decode_lossy(name, valid);
    std::string bytes = core::unicode_to_lower(valid);
    bytes.push_back('\xFF');
    return siphash13(bytes);
}

void path_index_refresh(ShellEnvironment& env)
{
    // Asking for PATH may itself trigger the capture, which sets the first index; the current one
    // is therefore read only afterwards.
    std::shared_ptr<const PathIndex> fresh =
        std::make_shared<const PathIndex>(path_index_build(env.variable("PATH")));
    std::shared_ptr<const PathIndex> current = env.path_index();
    if (current && *current == *fresh)
        return;
    env.set_path_index(std::move(fresh));
}

bool is_executable_file(const std::filesystem::path& path)
{
    if (backend::path_is_remote(path)) {
        backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
        // Any one of the three execute bits is enough, whoever it belongs to. Metadata without an
        // identity has no mode to test and counts as not executable.
        return metadata.ok() && metadata->kind != backend::FileKind::Directory &&
               metadata->identity && (metadata->identity->mode & 0111) != 0;
    }
    // The qualifier matters: the plain name would convert the string back to a path and call this
    // function again without end.
    return backend::is_executable_file(path.string());
}

} // namespace quorv::editor
