#include "app/syntax/parallel_pieces.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vh::app {

namespace {

// A burst of a fifth of a second on the cores there are; more threads than eight gain little on 2 KB pieces.
constexpr unsigned max_threads = 8;

} // namespace

void run_pieces_in_parallel(size_t count, const std::function<void(size_t)>& job)
{
    if (count == 0)
        return;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, max_threads);
    threads = static_cast<unsigned>(std::min<size_t>(threads, count));
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            job(i);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}

} // namespace vh::app
