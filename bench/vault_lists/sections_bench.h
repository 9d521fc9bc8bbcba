// The hosts, known hosts and snippets series of the vault list benchmark: each section's own view over its
// 10,000 items.
#pragma once

namespace vault_lists_bench {

// Prints the keystroke and scroll series of each view; true when every frame met the goal.
bool run_sections_bench(bool quick, double goal_ms);

} // namespace vault_lists_bench
