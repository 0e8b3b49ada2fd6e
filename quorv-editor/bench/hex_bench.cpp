#include "quorv-editor/hex/hex_view.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

// Rows of 16 bytes read at random offsets of a sparse 4 GiB file through the hex view's page
// cache, and rows read in order as scrolling does.

namespace quorv::editor {
namespace {

std::string& sparse_path()
{
    static std::string path;
    return path;
}

void remove_sparse()
{
    if (!sparse_path().empty())
        ::unlink(sparse_path().c_str());
}

const std::string& sparse_file()
{
    if (!sparse_path().empty())
        return sparse_path();
    char name[] = "/tmp/quorv-hex-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::ftruncate(fd, off_t(4ull << 30)) != 0)
        std::abort();
    ::close(fd);
    sparse_path() = name;
    std::atexit(remove_sparse);
    return sparse_path();
}

void BM_HexRandomRows(benchmark::State& state)
{
    HexView view = hex_view_open(sparse_file(), nullptr);
    std::mt19937_64 rng(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(hex_read_range(view, (rng() % (view.size / 16)) * 16, 16));
    state.counters["cached_pages"] = double(view.cache.size());
}
BENCHMARK(BM_HexRandomRows);

void BM_HexScrollRows(benchmark::State& state)
{
    HexView view = hex_view_open(sparse_file(), nullptr);
    std::uint64_t row = 0;
    for (auto _ : state) {
        // One screen of 60 rows.
        for (int i = 0; i < 60; ++i, ++row)
            benchmark::DoNotOptimize(hex_read_range(view, (row * 16) % view.size, 16));
    }
}
BENCHMARK(BM_HexScrollRows);

} // namespace
} // namespace quorv::editor
