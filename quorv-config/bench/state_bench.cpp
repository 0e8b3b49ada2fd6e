/*
 * Measures how fast the state file's text is parsed, written back and updated on disk, with
 * Python's json module as a yardstick. An invented session is built ten times over and joined with
 * recent files and places into one text, built once and shared by the benchmarks, so their figures
 * refer to the same input. The parse and serialise cases stay in memory, while the update case
 * works on a temporary copy of the text on disk.
 */
#include "quorv-config/bench/python_reference.h"
#include "quorv-config/state/document.h"
#include "quorv-config/state/store.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quorv::config {
namespace {

// These counts set the size of the shared text, so figures taken before and after a change to them
// do not compare.
constexpr int sessions = 10;
constexpr int files_per_session = 40;

JsonValue session_json(int n)
{
    const std::string folder = "/home/user/projects/project-" + std::to_string(n);
    JsonValue::Array files;
    JsonValue::Object bookmarks;
    JsonValue::Object folds;
    JsonValue::Array tabs;
    for (int i = 0; i < files_per_session; ++i) {
        const std::string path = folder + "/src/module_" + std::to_string(i) + ".cpp";
        files.emplace_back(path);
        tabs.emplace_back(i);
        // Every fourth file gets marks: i = 0, 4, up to 36, ten files per session. File 4, for
        // example, gets bookmarks 12 and 29.
        if (i % 4 == 0) {
            bookmarks.emplace(path, JsonValue::Array{i * 3, i * 7 + 1});
            folds.emplace(path,
                          JsonValue::Array{JsonValue::Array{10, 20}, JsonValue::Array{40, 90}});
        }
    }
    // The first pane's tab numbers run from 0 to 39, one for each entry of files. The leaves of
    // the tree name panes 0 and 1, so the panes array has to keep two entries.
    JsonValue panes = json_object_from_entries(
        {{"panes", JsonValue::Array{json_object_from_entries({{"tabs", tabs}, {"active", 3}}),
                                    json_object_from_entries({{"tabs", JsonValue::Array{1, 2}}})}},
         {"tree", json_object_from_entries({{"split", "row"},
                                            {"share", 0.5},
                                            {"first", json_object_from_entries({{"pane", 0}})},
                                            {"second", json_object_from_entries({{"pane", 1}})}})},
         {"focused", 0}});
    JsonValue terminal = json_object_from_entries({{"tabs", JsonValue::Array{folder, folder}},
                                                   {"names", JsonValue::Array{"build", ""}},
                                                   {"active", 1},
                                                   {"open", true},
                                                   {"height", 240},
                                                   {"width", 600}});
    return json_object_from_entries(
        {{"folder", folder},
         {"files", std::move(files)},
         {"active", 2},
         {"bookmarks", std::move(bookmarks)},
         {"folds", std::move(folds)},
         {"panes", std::move(panes)},
         {"terminal", std::move(terminal)},
         {"window", json_object_from_entries(
                        {{"width", 1280}, {"height", 820}, {"scale", 1}, {"maximized", false}})}});
}

// A well-used state file: ten sessions of forty files, full recent lists and places.
const std::string& document()
{
    // Built on the first call and only read afterwards. The benchmarks call document() before
    // their timed loops, so the building is not measured.
    static const std::string text = [] {
        JsonValue::Array session_list;
        JsonValue::Array recent;
        JsonValue::Array recent_files;
        JsonValue::Object opened;
        JsonValue::Array places;
        for (int n = 0; n < sessions; ++n)
            session_list.push_back(session_json(n));
        for (int i = 0; i < 50; ++i) {
            recent.emplace_back("/home/user/projects/project-" + std::to_string(i));
            const std::string file = "/home/user/notes/note-" + std::to_string(i) + ".md";
            recent_files.emplace_back(file);
            opened.emplace(file, 1700000000000000.0 + i);
        }
        for (int i = 0; i < 100; ++i)
            places.emplace_back(json_object_from_entries(
                {{"path", "/home/user/projects/project-0/src/file_" + std::to_string(i) + ".cpp"},
                 {"caret", JsonValue::Array{i * 11, 4}},
                 {"top", i * 11}}));
        JsonValue root = json_object_from_entries({{"sessions", std::move(session_list)},
                                                   {"recent", std::move(recent)},
                                                   {"recentFiles", std::move(recent_files)},
                                                   {"recentFileOpened", std::move(opened)},
                                                   {"places", std::move(places)}});
        // The hand-built JSON goes through the program's own reader and writer once, so the shared
        // text has the form state_serialize_document produces, not that of json_write_value.
        Result<StateRecord> record = state_parse_document([&] {
            std::string out;
            json_write_value(root, out);
            return out;
        }());
        return state_serialize_document(record.value());
    }();
    return text;
}

void BM_StateParseDocument(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        Result<StateRecord> record = state_parse_document(text);
        // Keeps the compiler from dropping a result nobody uses. The record is destroyed at the
        // end of each pass, so freeing it is part of the measured time.
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StateParseDocument)->Unit(benchmark::kMicrosecond);

void BM_StateSerializeDocument(benchmark::State& state)
{
    const StateRecord record = state_parse_document(document()).value();
    for (auto _ : state) {
        std::string text = state_serialize_document(record);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_StateSerializeDocument)->Unit(benchmark::kMicrosecond);

/// 100 updates of the file: in one group (one lock, read and write), or each on its own, as
/// they would run without grouping. Includes the disk flushes of the atomic write.
void BM_StateHundredUpdates(benchmark::State& state)
{
    const bool grouped = state.range(0) == 1;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorv-state-bench-" + std::to_string(getpid()));
    const std::filesystem::path path = folder / "state.json";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // first update. Later passes continue from the file the earlier ones left.
    std::ofstream(path, std::ios::binary) << document();
    auto update = [&](int i) {
        StateUpdateRequest request;
        request.path = path;
        // Captures i by value because the request outlives the call to update().
        request.apply = [i](StateRecord& record) {
            record.commit_messages.insert(record.commit_messages.begin(), std::to_string(i));
            // New messages go in at the front, so the cut drops the oldest: after updates 0 to 99
            // the list runs from 99 down to 50. The minimum keeps resize from padding a shorter
            // list with empty strings.
            record.commit_messages.resize(std::min<std::size_t>(record.commit_messages.size(), 50));
        };
        return request;
    };
    for (auto _ : state) {
        if (grouped) {
            std::vector<StateRequest> batch;
            for (int i = 0; i < 100; ++i)
                batch.emplace_back(update(i));
            benchmark::DoNotOptimize(state_apply_updates(std::move(batch)));
        } else {
            for (int i = 0; i < 100; ++i) {
                std::vector<StateRequest> batch;
                batch.emplace_back(update(i));
                benchmark::DoNotOptimize(state_apply_updates(std::move(batch)));
            }
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StateHundredUpdates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Python's json module reading and writing the same text (sorted keys, two-space indent),
// timed inside Python: the reference for the two above.
void BM_PythonJsonRoundTrip(benchmark::State& state)
{
    // Reading and writing form one expression, so this figure compares with the sum of the parse
    // and serialise times.
    python_reference(state, "json.dumps(json.loads(d),indent=2,sort_keys=True)", document());
}
// Manual time uses the seconds Python reports, leaving out its start-up. The count is fixed
// because each pass starts a new interpreter, and the library would otherwise choose it from the
// short reported times.
BENCHMARK(BM_PythonJsonRoundTrip)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::config
