#include "quorv-backend/fs/local_save.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Replacing an existing 100 MB file: our atomic save next to the bare system calls of a copy
// made safe by hand (one write of the whole content, fsync, rename over the old file, fsync of
// the folder), both in the same folder.

namespace quorv::backend {
namespace {

constexpr std::size_t file_size = 100'000'000;

const std::string& content()
{
    static const std::string bytes = [] {
        std::string out(file_size, '\0');
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (char& c : out) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            c = static_cast<char>(state >> 56);
        }
        return out;
    }();
    return bytes;
}

std::filesystem::path bench_folder()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorv-save-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// Puts an old file of the full size in place, on disk before anything is timed.
void make_old_file(const std::filesystem::path& target)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, content().data(), content().size()) < 0 || ::fsync(fd) != 0)
        std::fprintf(stderr, "cannot make %s\n", target.c_str());
    ::close(fd);
}

bool peer_save(const std::filesystem::path& target)
{
    std::filesystem::path temp = target.parent_path() / ".peer.tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::string_view left = content();
    while (!left.empty()) {
        ssize_t done = ::write(fd, left.data(), left.size());
        if (done <= 0 && errno != EINTR)
            break;
        if (done > 0)
            left.remove_prefix(static_cast<std::size_t>(done));
    }
    bool ok = left.empty() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    return ok;
}

double seconds_of(const std::function<bool()>& save, bool& ok)
{
    auto start = std::chrono::steady_clock::now();
    ok = save() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first argument is the size of the pieces the producer hands over: 0 for the whole
// content in one piece, a few kilobytes for the pieces of a rope. The second is 1 when an old
// file of the same size is replaced, 0 when the file is new. The benchmark's time is ours; the
// peer's mean time and the ratio are counters. Ours and the peer take turns, each going first
// every other time, so that a slow spell of the disk hits both alike.
void ReplaceHundredMegabytes(benchmark::State& state)
{
    std::filesystem::path ours = bench_folder() / "ours.bin";
    std::filesystem::path peer = bench_folder() / "peer.bin";
    bool replaces = state.range(1) != 0;
    auto piece_size = static_cast<std::size_t>(state.range(0));
    ContentProducer producer = [piece_size](ByteSink& sink) -> IoResult<void> {
        if (piece_size == 0)
            return sink.write(content());
        std::string_view left = content();
        while (!left.empty()) {
            std::string_view piece = left.substr(0, piece_size);
            QUORV_TRY_VOID(sink.write(piece));
            left.remove_prefix(piece.size());
        }
        return {};
    };
    auto save_ours = [&] {
        return local_save_atomic(ours, {}, producer).ok();
    };
    auto save_peer = [&] {
        return peer_save(peer);
    };
    double peer_total = 0;
    double ours_total = 0;
    bool ok = true;
    bool ours_first = true;
    // Each save leaves the old file of the next one.
    for (const std::filesystem::path& target : {ours, peer}) {
        if (replaces)
            make_old_file(target);
    }
    for (auto _ : state) {
        if (!replaces) {
            std::filesystem::remove(ours);
            std::filesystem::remove(peer);
        }
        double mine = 0;
        if (ours_first) {
            mine = seconds_of(save_ours, ok);
            peer_total += seconds_of(save_peer, ok);
        } else {
            peer_total += seconds_of(save_peer, ok);
            mine = seconds_of(save_ours, ok);
        }
        ours_first = !ours_first;
        ours_total += mine;
        state.SetIterationTime(mine);
    }
    if (!ok)
        state.SkipWithError("a save failed");
    auto count = static_cast<double>(state.iterations());
    state.counters["peer_ms"] = peer_total / count * 1000;
    state.counters["ours_per_peer"] = ours_total / peer_total;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    std::filesystem::remove(ours);
    std::filesystem::remove(peer);
}
BENCHMARK(ReplaceHundredMegabytes)
    ->Args({0, 1})
    ->Args({4000, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
} // namespace quorv::backend
