// Entries dropped on a folder: between panes a transfer by the route rule, within a pane a move. A move never
// replaces an entry: a taken destination abandons the whole drop, and the renames themselves refuse to replace.
#pragma once

#include "app/sftp/remote_ops.h"
#include "app/sftp/transfer.h"

#include <functional>

namespace vh::app {

enum class SftpPaneSource : uint8_t { ThisComputer, ChoosingHost, SavedHost };

// What a pane offers a transfer: its source, its live session and the saved host it shows.
struct PaneSide {
    SftpPaneSource source = SftpPaneSource::ThisComputer;
    std::optional<core::SshSessionHandle> session {};
    std::optional<std::string> host_id {};
};

struct RouteChoice {
    TransferRoute route;
    bool check_into_itself = false;
};
// The route from pane `from` to pane `to`; fails with "The remote session is disconnected." when a session the
// route needs is missing.
Result<RouteChoice> route_between(const PaneSide& from, const PaneSide& to);

struct MovePair {
    std::string from;
    std::string to;
};
struct MovePlan {
    std::vector<MovePair> pairs;
    bool into_itself = false; // an entry would have moved into itself
    bool clash = false;       // a destination is taken: nothing moves
};
// `taken` answers whether something is known to be at a destination.
MovePlan plan_move(const std::vector<SftpItem>& entries, const std::string& target_folder,
                   const std::function<bool(const std::string&)>& taken);

// Renames pair by pair, stopping at the first failure; earlier renames stay done.
Result<void> move_local(const std::vector<MovePair>& pairs);
Result<void> move_remote(const core::SshSessionHandle& session, const std::vector<MovePair>& pairs);

namespace move_texts {
inline constexpr const char* title = "Could not move";
inline constexpr const char* into_itself = "Could not move into itself.";
} // namespace move_texts

} // namespace vh::app
