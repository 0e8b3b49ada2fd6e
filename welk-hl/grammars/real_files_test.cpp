/*
 * Runs the built-in grammars over real source files found on the machine and reports spans or
 * regions that cannot be right. A table row names a language, a folder and file names; the folder
 * is walked once and cached, its files are filtered by name and size, and an even sample is
 * highlighted. The sink checks each span as it arrives and keeps the styled ones, which a second
 * pass joins into comments and strings to find those that run too far. That pass relies on the
 * sink having dropped spans outside the text. Nothing here requires a file to exist, so the
 * recorded count tells how much was really run.
 */
#include "welk-hl/language.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

/// Files of the machine that a grammar is run over, when they are there.
struct RealFiles {
    // Must be the name of a built-in record: an unknown name ends the whole test, even when the
    // row's folder is absent.
    std::string_view language;
    // Also the key of the walk cache, compared as text, so only rows that spell the folder the
    // same way share a walk.
    std::string_view root;
    /// Blank-separated: ".ext" (a name ending), an exact file name, "Name*" (a name beginning)
    /// or "*" (every file).
    std::string_view names;
    /// At most this many files, spread evenly over the sorted candidates.
    std::size_t files = 40;
    /// The most lines one comment or one string may run over in these files.
    std::size_t comment_lines = 600;
    // The limit itself is still allowed: with 200, a string holding 200 line breaks passes and one
    // holding 201 is a fault.
    std::size_t string_lines = 200;
};

// Others' files run through every grammar: one row per language and place.
constexpr RealFiles rows[] = {
    {.language = "c", .root = "/usr/include", .names = ".h"},
    {.language = "cpp", .root = "/usr/include/c++", .names = "*"},
    {.language = "cpp", .root = "/usr/src/googletest", .names = ".cc .h"},
    {.language = "cpp", .root = "/usr/include/boost/asio", .names = ".hpp .ipp"},
    {.language = "bash", .root = "/usr/share/bash-completion/completions", .names = "*"},
    {.language = "bash", .root = "/usr/lib/perf-core/tests", .names = ".sh"},
    {.language = "bash", .root = "/usr/lib/google-cloud-sdk/platform", .names = ".sh"},
    {.language = "bash", .root = "/usr/share/doc/git", .names = ".sh .bash"},
    {.language = "make", .root = "/usr/lib/postgresql", .names = ".mk Makefile"},
    {.language = "make", .root = "/usr/share/doc/git", .names = ".mk Makefile"},
    {.language = "make",
     .root = "/usr/share/fpcsrc",
     .names = "Makefile Makefile.fpc",
     .files = 20},
    {.language = "make", .root = "/usr/lib/google-cloud-sdk/platform", .names = "Makefile .mk"},
    {.language = "docker", .root = "/usr/lib/google-cloud-sdk/platform", .names = "Dockerfile*"},
    {.language = "docker", .root = "/root/.pyenv/test", .names = "Dockerfile*"},
    {.language = "objc", .root = "/usr/share/cmake-3.25/Modules", .names = ".m"},
    {.language = "objcpp", .root = "/usr/share/cmake-3.25/Modules", .names = ".mm"},
    {.language = "awk", .root = "/usr/share/doc/mawk", .names = ".awk"},
    {.language = "fish", .root = "/usr/lib/python3.11/venv", .names = ".fish"},
    {.language = "fish", .root = "/usr/lib/node_modules", .names = ".fish"},
    {.language = "powershell", .root = "/usr/lib/node_modules", .names = ".ps1"},
    {.language = "powershell", .root = "/usr/lib/python3.11/venv", .names = ".ps1"},
    {.language = "bat", .root = "/usr/lib/google-cloud-sdk/platform", .names = ".bat .cmd"},
    {.language = "bat", .root = "/usr/share/cmake-3.25", .names = ".bat"},
    {.language = "ada", .root = "/usr/lib/gcc", .names = ".ads .adb", .files = 30},
    {.language = "pascal", .root = "/usr/share/fpcsrc", .names = ".pas .pp", .files = 30},
    {.language = "fortran",
     .root = "/usr/lib/python3/dist-packages/numpy/f2py",
     .names = ".f90 .f"},
    {.language = "go", .root = "/usr/share/doc/git", .names = ".go"},
    {.language = "rs",
     .root = "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc",
     .names = ".rs"},
    {.language = "diff", .root = "/root/.pyenv/plugins/python-build", .names = ".patch .diff"},
    {.language = "log", .root = "/var/log", .names = ".log"},
    {.language = "json", .root = "/usr/lib/node_modules", .names = ".json"},
    {.language = "json", .root = "/usr/share/iso-codes", .names = ".json"},
    {.language = "md", .root = "/usr/lib/node_modules", .names = ".md"},
    {.language = "md", .root = "/usr/share/doc", .names = ".md"},
    {.language = "css", .root = "/usr/lib/google-cloud-sdk/platform", .names = ".css"},
    {.language = "css", .root = "/root/.pyenv/versions", .names = ".css"},
    {.language = "css", .root = "/usr/share/doc/source-highlight", .names = ".css"},
    {.language = "html", .root = "/usr/share/doc/nodejs/api", .names = ".html"},
    {.language = "html", .root = "/usr/share/doc/valgrind/html", .names = ".html"},
    {.language = "html", .root = "/usr/lib/node_modules/npm/docs", .names = ".html"},
    {.language = "yaml", .root = "/usr/lib/google-cloud-sdk/lib/googlecloudsdk", .names = ".yaml"},
    {.language = "yaml", .root = "/usr/lib/node_modules", .names = ".yml .yaml"},
    {.language = "toml", .root = "/root/.pyenv/versions", .names = ".toml"},
    {.language = "toml", .root = "/usr/lib/google-cloud-sdk", .names = ".toml"},
    {.language = "sql", .root = "/usr/share/postgresql", .names = ".sql"},
    {.language = "xml", .root = "/usr/share/mime", .names = ".xml"},
    {.language = "xml", .root = "/usr/libexec/valgrind", .names = ".xml"},
    {.language = "svg", .root = "/usr/share/icons/Adwaita", .names = ".svg"},
    {.language = "svg", .root = "/usr/share/libwacom/layouts", .names = ".svg"},
    {.language = "ini", .root = "/usr/lib/google-cloud-sdk", .names = ".ini .cfg"},
    {.language = "ini", .root = "/usr/lib/llvm-14", .names = ".ini .cfg"},
    {.language = "ini", .root = "/etc", .names = ".conf"},
    {.language = "cmake", .root = "/usr/share/cmake-3.25/Modules", .names = ".cmake"},
    {.language = "cmake", .root = "/usr/lib/x86_64-linux-gnu/cmake", .names = ".cmake"},
    {.language = "rst", .root = "/usr/share/cmake-3.25/Help", .names = ".rst"},
    {.language = "tex", .root = "/usr/share/texmf", .names = ".tex .sty"},
    {.language = "py", .root = "/usr/lib/python3.11", .names = ".py"},
    {.language = "js", .root = "/usr/lib/node_modules", .names = ".js .mjs .cjs"},
    // No TypeScript sources here; the superset grammars run over the JavaScript ones.
    {.language = "ts", .root = "/usr/lib/node_modules", .names = ".js .ts", .files = 20},
    {.language = "arkts", .root = "/usr/lib/node_modules", .names = ".js .ets", .files = 10},
    {.language = "jsx", .root = "/usr/lib/node_modules", .names = ".js .jsx", .files = 10},
    {.language = "tsx", .root = "/usr/lib/node_modules", .names = ".js .tsx", .files = 10},
    {.language = "java", .root = "/usr/share/doc/source-highlight", .names = ".java"},
    {.language = "cs", .root = "/usr/lib/node_modules/npm/node_modules/node-gyp", .names = ".cs"},
    {.language = "rb", .root = "/usr/share/geany/templates/files", .names = ".rb"},
    {.language = "php",
     .root = "/usr/lib/google-cloud-sdk/platform/google_appengine/php",
     .names = ".php"},
    {.language = "perl", .root = "/usr/share/perl/5.36.0", .names = ".pm", .string_lines = 400},
    {.language = "tcl", .root = "/usr/share/tcltk", .names = ".tcl"},
};

// 262144 bytes; a file of exactly this size is still run, a larger one is left out.
constexpr std::uintmax_t largest_file = 256 << 10;

bool name_matches(std::string_view names, std::string_view file_name)
{
    std::size_t at = 0;
    while (at < names.size()) {
        std::size_t end = names.find(' ', at);
        // The last item has no blank after it; taking the end of the list puts the next start past
        // the end, which stops the loop.
        if (end == std::string_view::npos)
            end = names.size();
        const std::string_view item = names.substr(at, end - at);
        at = end + 1;
        // Two blanks in a row give an empty item, which must be skipped before front() and back()
        // are called below.
        if (item.empty())
            continue;
        if (item == "*" || item == file_name)
            return true;
        // The item keeps its dot in the comparison, so ".h" takes "ring.h" but not "ring.hpp" or
        // "graph".
        if (item.front() == '.' && file_name.size() > item.size() && file_name.ends_with(item))
            return true;
        // The star may stand for nothing: "Dockerfile*" takes "Dockerfile.dev", and a plain
        // "Dockerfile" as well.
        if (item.size() > 1 && item.back() == '*' &&
            file_name.starts_with(item.substr(0, item.size() - 1)))
            return true;
    }
    return false;
}

/// The regular files under a folder, sorted; each folder is walked once for all its rows.
const std::vector<std::filesystem::path>& files_under(std::string_view root)
{
    // Map entries do not move when others are added, so references handed out earlier stay valid.
    // The transparent comparison lets a string_view be looked up without building a string.
    static std::map<std::string, std::vector<std::filesystem::path>, std::less<>> walked;
    if (auto found = walked.find(root); found != walked.end())
        return found->second;
    // The entry is made before the walk, so a folder that is absent is remembered as an empty list
    // and not tried again.
    std::vector<std::filesystem::path>& files = walked[std::string(root)];
    std::error_code error;
    // With an error code given, a missing folder does not throw; it sets the error and the loop
    // below is not entered.
    std::filesystem::recursive_directory_iterator it(
        root, std::filesystem::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk, but the files gathered up to then are kept and used.
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        // Kept apart from the walk's error, so one entry whose status cannot be read is passed
        // over without ending the walk.
        std::error_code status_error;
        // The regular-file test follows links, so links need a test of their own; otherwise a file
        // could be listed again under a link's name.
        if (!entry.is_regular_file(status_error) || entry.is_symlink(status_error))
            continue;
        files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the sample the same on each run over the same
    // files.
    std::sort(files.begin(), files.end());
    return files;
}

// Filters by name first, so that only matching files are asked for their size, and samples last,
// so that the row's file count applies to usable files.
std::vector<std::filesystem::path> pick_files(const RealFiles& row)
{
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& file : files_under(row.root)) {
        if (!name_matches(row.names, file.filename().string()))
            continue;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error && size > 0 && size <= largest_file)
            found.push_back(file);
    }
    if (found.size() <= row.files)
        return found;
    std::vector<std::filesystem::path> picked;
    // Multiplying before dividing spreads the picks over the whole list: with 100 found and 40
    // wanted, the indexes go 0, 2, 5, up to 97. As more files were found than wanted, no index
    // comes twice.
    for (std::size_t i = 0; i < row.files; ++i)
        picked.push_back(found[i * found.size() / row.files]);
    return picked;
}

/// Keeps the spans and checks that they are ordered, inside the text and of known styles.
class OrderedSink : public SpanSink {
public:
    explicit OrderedSink(std::size_t size)
        : m_size(size)
    {
    }
    // The cursor lives across calls, so order is checked between batches as well as inside one.
    bool spans(std::span<const Span> batch) override
    {
        for (const Span& span : batch) {
            // Gaps between spans are allowed, but empty spans and overlaps are not: after a span
            // ending at 10, one covering 8-12 is a fault. A style above 16 is reported with the
            // same message.
            if (span.start >= span.end || span.start < m_cursor || span.end > m_size ||
                span.style > 16) {
                faults.push_back("span " + std::to_string(span.start) + "-" +
                                 std::to_string(span.end) + " out of order or place");
                // A faulty span neither moves the cursor nor is kept, so later spans are measured
                // from the last good one and region_faults can use kept offsets on the text
                // directly.
                continue;
            }
            m_cursor = span.end;
            // Unstyled spans still move the cursor; leaving them out makes a gap in the kept list,
            // which separates two regions.
            if (span.style != 0)
                kept.push_back(span);
        }
        // False lets the run go on here, whereas checkpoint must answer true for the same effect.
        return false;
    }
    bool checkpoint(std::uint32_t, const ResumeState&) override { return true; }

    std::vector<Span> kept;
    std::vector<std::string> faults;

private:
    std::size_t m_size;
    // End of the last accepted span, the lowest offset at which the next may start.
    std::uint32_t m_cursor = 0;
};

/// 1 for comments, 2 for strings and their escapes, 0 for the rest.
int region_kind(std::uint8_t style)
{
    return style == 7 ? 1 : (style == 5 || style == 6) ? 2 : 0;
}

/// Faults of one highlighted file: comments or strings that run on far longer than such
/// things do, or that swallow the rest of the file the way a missed end does.
std::vector<std::string> region_faults(const RealFiles& row, std::string_view text,
                                       const std::vector<Span>& spans)
{
    std::vector<std::string> faults;
    // The one-based line of offset counted_to; the two move together, so each newline before a
    // region is counted once for it.
    std::size_t at_line = 1;
    std::uint32_t counted_to = 0;
    for (std::size_t i = 0; i < spans.size();) {
        const int kind = region_kind(spans[i].style);
        std::size_t j = i + 1;
        // Joins touching spans of one kind, so an escape does not split its string: string 10-14,
        // escape 14-16 and string 16-20 become one region 10-20.
        while (kind != 0 && j < spans.size() && spans[j].start == spans[j - 1].end &&
               region_kind(spans[j].style) == kind)
            ++j;
        if (kind != 0) {
            const std::uint32_t start = spans[i].start;
            const std::uint32_t end = spans[j - 1].end;
            const auto lines = static_cast<std::size_t>(
                std::count(text.begin() + start, text.begin() + end, '\n'));
            at_line += static_cast<std::size_t>(
                std::count(text.begin() + counted_to, text.begin() + start, '\n'));
            // Set to the region's start, not its end, so that the breaks inside it are added when
            // the next region is reached.
            counted_to = start;
            const char* what = kind == 1 ? "comment" : "string";
            // A region within its limit is still a fault if it takes in the file's final newline
            // and at least two line breaks, as when its end was missed. A one-line comment that
            // includes its newline has one break and passes.
            if (lines > (kind == 1 ? row.comment_lines : row.string_lines))
                faults.push_back(std::string(what) + " from line " + std::to_string(at_line) +
                                 " runs over " + std::to_string(lines) + " lines");
            else if (end == text.size() && text.back() == '\n' && lines >= 2)
                faults.push_back(std::string(what) + " from line " + std::to_string(at_line) +
                                 " runs to the end of the file");
        }
        // The next index is at least one further on, so the loop advances even over spans of no
        // interest.
        i = j;
    }
    return faults;
}

// Each grammar, over real files of its language found on this machine (a row whose place is
// absent runs nothing): the run ends, its spans are ordered and inside the text, and no comment
// or string runs away over the rest of the file.
TEST(WelkGrammarRealFiles, RunCleanlyOverFilesOfTheMachine)
{
    std::size_t files_run = 0;
    for (const RealFiles& row : rows) {
        const CompiledLanguage* language = find_builtin_language(row.language);
        ASSERT_NE(language, nullptr) << row.language;
        for (const std::filesystem::path& path : pick_files(row)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream buffer;
            // A file that cannot be opened leaves the buffer empty; it is then run as empty text
            // and still counted.
            buffer << in.rdbuf();
            const std::string text = buffer.str();
            OrderedSink sink(text.size());
            // A fresh slot for each file has no pending state, so the run starts at the beginning,
            // yet its presence turns on the line-start reports.
            ResumeSlot slot;
            highlight_text(*language, text, sink, &slot, &language_registry());
            // Only the fault list is moved out; the kept spans are still needed by the next loop.
            std::vector<std::string> faults = std::move(sink.faults);
            for (std::string& fault : region_faults(row, text, sink.kept))
                faults.push_back(std::move(fault));
            // These failures do not end the test, so one run reports the faults of all files.
            for (const std::string& fault : faults)
                ADD_FAILURE() << row.language << " " << path.string() << ": " << fault;
            ++files_run;
        }
    }
    RecordProperty("files", static_cast<int>(files_run));
}

} // namespace
} // namespace welk::hl
