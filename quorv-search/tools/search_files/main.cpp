// Searches files the way a search in files does, one worker per thread, and prints each match
// as "path:line:column:text" (line and column from 1, the column in chars, the text the
// match's snippet). Used to compare the search with other tools and to time it.
//
//   quorv-search-files [options] PATTERN PATH...
//     -i            ignore case          -w  whole words only
//     -e            PATTERN is a regular expression (else a literal)
//     -j N          threads (default: available processors, at most 4)
//     --encoding L  decode every file with the encoding labelled L instead of detecting it
//     --files-from F  search the paths listed in F, one per line ("-" for standard input)
//     --ranges      print "path<TAB>line<TAB>start<TAB>end" (from 0, chars) instead
#include "quorv-search/lines.h"
#include "quorv-search/text_decode.h"
#include "quorv-search/text_encoding.h"
#include "quorv-search/worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using quorv::search::FileMatches;
using quorv::search::SearchMatch;

struct Options {
    quorv::search::SearchOptions search;
    std::string pattern;
    std::vector<std::string> paths;
    std::string files_from;
    std::optional<quorv::search::TextEncoding> encoding;
    // Zero means that no -j was given, and main then chooses the number itself.
    unsigned threads = 0;
    bool ranges = false;
};

// Returns the exit status for bad arguments, so that main can report and leave in one statement.
int usage(const char* message)
{
    std::fprintf(stderr,
                 "quorv-search-files: %s\n"
                 "usage: quorv-search-files [-i] [-w] [-e] [-j N] [--encoding LABEL] "
                 "[--files-from FILE] [--ranges] PATTERN PATH...\n",
                 message);
    return 2;
}

// Appends the files below a root, or the root itself when it is not a directory. The status is
// taken without following links, so a root that is a symbolic link to a directory is added as a
// path and not walked. The same file reached through two roots is listed twice.
void add_files(const std::string& root, std::vector<std::string>& out)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(root, error);
    if (error)
        return;
    if (!std::filesystem::is_directory(status)) {
        out.push_back(root);
        return;
    }
    std::vector<std::string> found;
    // The error_code overloads keep the walk from throwing on file system errors. A failed step
    // ends the loop, and the files found up to then are kept.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_regular_file follows links, so the second test is needed to leave out links to
        // regular files.
        if (it->is_regular_file(error) && !it->is_symlink(error))
            found.push_back(it->path().string());
    }
    // Directory order is unspecified. Sorting makes the output repeatable, and doing so per root
    // keeps the roots in command-line order.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

/// A file decoded with a chosen encoding, searched line by line.
std::optional<FileMatches> search_with_encoding(const quorv::search::SearchMatcher& matcher,
                                                const std::string& path,
                                                const quorv::search::TextEncoding& encoding)
{
    // Binary mode keeps the platform from translating line ends before the bytes are decoded. A
    // file that cannot be opened gives the same empty result as one without matches.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    quorv::search::DecodedWith decoded = quorv::search::decode_text_with(bytes, encoding);
    std::vector<SearchMatch> matches;
    quorv::search::search_text_by_lines(decoded.text, matcher, matches,
                                        std::numeric_limits<std::uint64_t>::max());
    // main takes a present result as a match when it sets the exit status, so an empty list must
    // become no result.
    if (matches.empty())
        return std::nullopt;
    return FileMatches{std::move(matches), decoded.replaced};
}

} // namespace

// Parses the options, collects the files, searches them on several threads and prints the results
// in file order. The exit status is 0 with a match, 1 without one and 2 for bad arguments, an
// unreadable file list or a pattern that cannot be built.
int main(int argc, char** argv)
{
    Options options;
    options.search.match_case = true;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Fetches an option's value and advances i past it, so the loop does not read it as an
        // argument of its own. As the last argument an option gets null and i stays put.
        const auto value = [&]() -> const char* {
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        if (arg == "-i") {
            options.search.match_case = false;
        } else if (arg == "-w") {
            options.search.whole_word = true;
        } else if (arg == "-e") {
            options.search.regex = true;
        } else if (arg == "--ranges") {
            options.ranges = true;
        } else if (arg == "-j") {
            const char* v = value();
            // atoi gives 0 for text without a leading number, so this test rejects "abc" as well
            // as "0" and "-3".
            if (v == nullptr || std::atoi(v) <= 0)
                return usage("-j needs a positive number");
            options.threads = static_cast<unsigned>(std::atoi(v));
        } else if (arg == "--files-from") {
            const char* v = value();
            if (v == nullptr)
                return usage("--files-from needs a file");
            options.files_from = v;
        } else if (arg == "--encoding") {
            const char* v = value();
            if (v == nullptr)
                return usage("--encoding needs a label");
            // The lenient reader is used, so aliases such as "latin1" work here, and that one
            // selects windows-1252.
            options.encoding = quorv::search::parse_encoding_label(v);
            if (!options.encoding)
                return usage("unknown encoding label");
        } else if (arg == "--") {
            // Everything after "--" is positional, which allows a pattern that begins with a dash.
            positional.insert(positional.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here because of the length test; it counts as positional.
            return usage(("unknown option " + arg).c_str());
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return usage("no pattern");
    options.pattern = positional.front();

    std::vector<std::string> files;
    for (std::size_t i = 1; i < positional.size(); ++i)
        add_files(positional[i], files);
    if (!options.files_from.empty()) {
        // Declared outside the branch because list may point to it until the reading loop ends.
        std::ifstream list_file;
        std::istream* list = &std::cin;
        if (options.files_from != "-") {
            list_file.open(options.files_from);
            if (!list_file)
                return usage("cannot read the file list");
            list = &list_file;
        }
        // Listed paths are taken as they are, in list order after the command-line files. They do
        // not pass through add_files, so a directory in the list is not expanded.
        for (std::string line; std::getline(*list, line);) {
            if (!line.empty())
                files.push_back(line);
        }
    }

    quorv::Result<quorv::search::SearchMatcher> matcher =
        quorv::search::build_search_matcher(options.pattern, options.search);
    if (!matcher.ok()) {
        std::fprintf(stderr, "quorv-search-files: %s\n", matcher.failure().text().c_str());
        return 2;
    }

    auto run = std::make_shared<quorv::search::SearchRunState>();
    run->match_limit = std::numeric_limits<std::uint64_t>::max();
    // One slot per file, sized before the threads start. Each thread writes just the slots whose
    // index it drew, so no lock is needed.
    std::vector<std::optional<FileMatches>> results(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Every thread builds its own context with a matcher from matcher_own_engine, while the
        // run state is shared by all of them.
        quorv::search::SearchContext context{quorv::search::matcher_own_engine(*matcher), {}, run};
        // The atomic increment hands each index to exactly one thread, so a slow file does not
        // hold up the others. A thread stops when it draws an index past the end.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            results[i] = options.encoding
                             ? search_with_encoding(context.matcher, files[i], *options.encoding)
                             : quorv::search::search_worker(context, files[i]);
        }
    };
    unsigned threads = options.threads;
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and 16
    // becomes 4.
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    std::vector<std::thread> pool;
    // Counting starts at 1 because the main thread works too: four threads means three in the
    // pool.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // Joining makes the workers' writes to results visible here and must come before the slots are
    // read.
    for (std::thread& thread : pool)
        thread.join();

    bool any = false;
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!results[i])
            continue;
        any = true;
        for (const SearchMatch& match : results[i]->matches) {
            if (options.ranges) {
                out += files[i] + '\t' + std::to_string(match.line) + '\t' +
                       std::to_string(match.start_column) + '\t' +
                       std::to_string(match.end_column) + '\n';
            } else {
                out += files[i] + ':' + std::to_string(match.line + 1) + ':' +
                       std::to_string(match.start_column + 1) + ':' + match.snippet + '\n';
            }
        }
        // Output is written in blocks of a little over 1 MiB. The size is checked after each file,
        // so one file's matches stay together in the buffer.
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The notice goes to standard error so that the match list stays parseable, and it leaves the
    // exit status alone.
    if (matcher->gave_up())
        std::fprintf(stderr, "quorv-search-files: the pattern gave up on some text\n");
    return any ? 0 : 1;
}
