// The keychain series of the vault list benchmark: the keychain view over 10,000 keys and 10,000 profiles.
#pragma once

namespace vault_lists_bench {

// Prints the keystroke and scroll series; true when every frame met the goal.
bool run_keychain_bench(bool quick, double goal_ms);

} // namespace vault_lists_bench
