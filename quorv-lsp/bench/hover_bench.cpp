// Client overhead of a hover: 50 hovers at one clangd position, each from the request to its
// response event in the inbox. In the same run a bare Python driver sends the same bytes to a
// second clangd, as the floor. Counters are milliseconds.
#include "quorv-lsp/client/client.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace quorv;
using namespace quorv::lsp;
namespace fs = std::filesystem;

// The measuring loop sends one request more than this, because the first is not counted. The
// driver gets the same number.
constexpr int hover_count = 50;
constexpr LspPosition hover_at{3, 20};

const char* const source_text = "#include <vector>\n"
                                "/// Adds the numbers.\n"
                                "int sum(const std::vector<int>& numbers) { int total = 0; for "
                                "(int n : numbers) total += n; return total; }\n"
                                "int main() { return sum({1, 2, 3}); }\n";

struct Project {
    fs::path root;
    fs::path file;
};

// The process id in the directory name keeps benchmark processes that run at the same time out of
// each other's files.
Project make_project()
{
    fs::path root = fs::temp_directory_path() / ("quorv-lsp-hover-" + std::to_string(::getpid()));
    fs::create_directories(root);
    fs::path file = root / "main.cpp";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it back.
    std::ofstream(file) << source_text;
    std::ofstream(root / "compile_commands.json")
        << R"([{"directory":")" << root.string() << R"(","file":")" << file.string()
        << R"(","arguments":["c++","-std=c++17","-c","main.cpp"]}])";
    return {root, file};
}

/// Waits for inbox events on wake-ups.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    // A counter rather than a flag, guarded by mutex: a waiter compares it with the value it saw
    // earlier, so it needs no reset.
    std::size_t wakes = 0;
};

// Moves whatever the inbox holds into the caller's containers until done() is true. The containers
// keep their contents between calls, so done can also match something that arrived earlier. The 60
// seconds cover the whole call and do not restart at a wake-up.
template <typename Done>
bool wait_for(Waiter& waiter, LspShared& shared, std::vector<LspEvent>& events,
              std::unordered_map<std::string, PublishedDiagnostics>& diagnostics, Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::size_t seen = 0;
        {
            // The count must be read before the drain. If seen is 4 and an event lands just after
            // the drain, wakes becomes 5 and the wait below returns at once. Read after the drain,
            // the count would already be 5 and that event would sit unnoticed until the next
            // wake-up.
            std::lock_guard lock(waiter.mutex);
            seen = waiter.wakes;
        }
        LspInboxBatch batch = shared.inbox.drain();
        for (LspEvent& event : batch.events)
            events.push_back(std::move(event));
        // A later publish for the same document replaces the earlier one.
        for (auto& [uri, published] : batch.diagnostics)
            diagnostics.insert_or_assign(uri, std::move(published));
        if (done())
            return true;
        std::unique_lock lock(waiter.mutex);
        if (!waiter.changed.wait_until(lock, deadline, [&] { return waiter.wakes != seen; }))
            return false;
    }
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size()));
    return values[std::min(index, values.size() - 1)];
}

void client_hovers(benchmark::State& state)
{
    Project project = make_project();
    // Shared with the wake callback, which keeps its own reference, so the waiter stays alive as
    // long as the callback does, even after an early return here.
    auto waiter = std::make_shared<Waiter>();
    LspLaunchSpec spec;
    spec.root_path = project.root.string();
    spec.root_uri = "file://" + project.root.string();
    spec.command = LspCommand{"clangd", {"--log=error", "--background-index=false"}, {}, {}};
    auto started = LspClient::start(spec, [waiter] {
        {
            // The lock ends before the notify, so a woken thread does not run straight into a held
            // mutex.
            std::lock_guard lock(waiter->mutex);
            ++waiter->wakes;
        }
        waiter->changed.notify_all();
    });
    if (!started) {
        state.SkipWithError("cannot start the client");
        return;
    }
    std::unique_ptr<LspClient> client = std::move(started).value();
    LspShared& shared = *client->shared();
    std::vector<LspEvent> events;
    std::unordered_map<std::string, PublishedDiagnostics> diagnostics;
    std::string uri = "file://" + project.file.string();
    std::ifstream in(project.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Documents opened before the server has answered initialize are dropped.
    if (!wait_for(*waiter, shared, events, diagnostics, [&] {
            return std::any_of(events.begin(), events.end(), [](const LspEvent& event) {
                return std::holds_alternative<ServerCapabilities>(event);
            });
        })) {
        state.SkipWithError("clangd did not initialize");
        return;
    }
    client->open_document(uri, "cpp", 1, core::Rope(text));
    // Diagnostics for the file show that clangd has processed it once, which keeps that first
    // build out of the timings.
    if (!wait_for(*waiter, shared, events, diagnostics,
                  [&] { return diagnostics.count(uri) > 0; })) {
        state.SkipWithError("clangd published no diagnostics");
        return;
    }
    // Matches on the id, so other events that arrive in between do not end the wait.
    auto answered = [&](std::int32_t id) {
        for (const LspEvent& event : events) {
            if (const auto* response = std::get_if<LspResponseEvent>(&event);
                response != nullptr && response->id == id)
                return true;
        }
        return false;
    };
    std::vector<double> client_ms;
    for (auto _ : state) {
        client_ms.clear();
        // The bound is inclusive: 51 requests give 50 samples.
        for (int i = 0; i <= hover_count; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto id =
                client->send_request(uri, 1, LspRequest::hover(hover_at), std::chrono::seconds(30));
            if (!id ||
                !wait_for(*waiter, shared, events, diagnostics, [&] { return answered(*id); })) {
                state.SkipWithError("a hover was not answered");
                return;
            }
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (i > 0) // the first hover warms the server up
                client_ms.push_back(took.count());
        }
    }
    // stop() only asks for a shutdown, so the exit event is awaited before the driver starts its
    // own clangd; otherwise both servers could compete for the machine. The result is ignored
    // because the samples are already taken.
    client->stop();
    wait_for(*waiter, shared, events, diagnostics, [&] {
        return std::any_of(events.begin(), events.end(), [](const LspEvent& event) {
            return std::holds_alternative<LspExitedEvent>(event);
        });
    });

    std::string command = std::string("python3 ") + QUORV_DEFAULT_SOURCE_DIR +
                          "/quorv-lsp/bench/raw_hover_driver.py " + project.root.string() + " " +
                          project.file.string() + " " + std::to_string(hover_at.line) + " " +
                          std::to_string(hover_at.character) + " " + std::to_string(hover_count);
    // Stays at -1 when the driver gives no usable result, which no real duration can be.
    double driver_median = -1;
    double driver_p95 = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // Both values are reset together, since the first may have been read before the second
        // failed.
        if (std::fscanf(pipe, "%lf %lf", &driver_median, &driver_p95) != 2)
            driver_median = driver_p95 = -1;
        ::pclose(pipe);
    }
    state.counters["client_median_ms"] = percentile(client_ms, 0.5);
    state.counters["client_p95_ms"] = percentile(client_ms, 0.95);
    state.counters["driver_median_ms"] = driver_median;
    state.counters["driver_p95_ms"] = driver_p95;
    // With an error code, a failed removal does not throw out of the benchmark.
    std::error_code ignored;
    fs::remove_all(project.root, ignored);
}

// One iteration is fixed because the function repeats the hover itself; the library would
// otherwise choose the number of iterations.
BENCHMARK(client_hovers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
