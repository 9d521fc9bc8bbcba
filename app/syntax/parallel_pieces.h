// Runs independent jobs of one large request (pieces of a file to parse or highlight) on a few threads at once. Every
// thread has its own tree-sitter parser and query cursors (thread-local engines); queries are only read.
#pragma once

#include <cstddef>
#include <functional>

namespace vh::app {

// Calls `job(i)` once for every i in [0, count), on the calling thread and up to seven more (no more than the
// machine's cores), and returns when all are done. Jobs must not share anything they write.
void run_pieces_in_parallel(size_t count, const std::function<void(size_t)>& job);

} // namespace vh::app
