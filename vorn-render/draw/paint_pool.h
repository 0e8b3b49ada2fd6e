#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vorn::render {

/// A small process-wide pool of paint threads ("vorn-paint") that run numbered jobs together
/// with the calling thread. Only the event-loop thread posts jobs; a second poster (or a job
/// that posts again) runs its jobs inline instead of waiting.
class PaintPool;

/// The pool, started on first use; null when the machine has fewer than two hardware threads.
PaintPool* paint_pool_get();

/// Worker threads of the pool (0 without a pool).
std::size_t paint_pool_worker_count();

/// Workers started for `hardware_threads` usable hardware threads: min(n - 1, 3), 0 below 2.
std::size_t paint_pool_workers_for(std::size_t hardware_threads);

using PaintJob = void (*)(const void* closure, std::size_t index);

/// Calls job(closure, i) once for every i in 0..count-1 on the pool and the calling thread,
/// and returns after every call has returned. The closure must tolerate concurrent calls with
/// different indices.
void paint_pool_run(std::size_t count, const void* closure, PaintJob job);

/// `paint_pool_run` over a callable taking the index.
template <typename Fn>
void paint_pool_run(std::size_t count, const Fn& fn)
{
    paint_pool_run(count, &fn, [](const void* closure, std::size_t index) {
        (*static_cast<const Fn*>(closure))(index);
    });
}

/// Splits `rows` rows into `bands` bands of equal height (the last one takes what is left) and
/// calls `band_rows(first_row, row_count)` for each non-empty band on the pool; with fewer than
/// two bands, calls it once for all rows on the calling thread.
template <typename Fn>
void paint_pool_run_row_bands(std::uint64_t rows, std::uint64_t bands, const Fn& band_rows)
{
    if (bands < 2) {
        band_rows(std::uint64_t(0), rows);
        return;
    }
    std::uint64_t per_band = (rows + bands - 1) / bands;
    paint_pool_run(std::size_t(bands), [&](std::size_t band) {
        std::uint64_t first = band * per_band;
        if (first >= rows)
            return;
        std::uint64_t last = band + 1 == bands ? rows : std::min(rows, first + per_band);
        band_rows(first, last - first);
    });
}

/// How many row bands a frame of `area` pixels may use: a configured count other than 0 is
/// returned as it is; automatic (0) gives 1 up to 2,097,151 pixels, else the pool's workers
/// plus the calling thread.
std::uint64_t paint_thread_budget(std::uint64_t configured, std::uint64_t area);

} // namespace vorn::render
