/*
 * Turns a drop of entries into either a transfer route or a list of renames. For a drop between
 * panes, route_between picks the route from which sides are saved hosts. For a drop within a pane,
 * plan_move works out source and destination pairs without touching the file system, and
 * move_local or move_remote then carries them out in order.
 */
#include "app/sftp/moves.h"

#include "app/sftp/local_ops.h"

namespace vh::app {

Result<RouteChoice> route_between(const PaneSide& from, const PaneSide& to)
{
    auto disconnected = [] { return fail(sftp_texts::session_disconnected, ErrorKind::Closed); };
    bool from_remote = from.source == SftpPaneSource::SavedHost;
    bool to_remote = to.source == SftpPaneSource::SavedHost;
    if (!from_remote && !to_remote)
        return RouteChoice { route::Local {}, true };
    if (!from_remote) {
        if (!to.session)
            return disconnected();
        return RouteChoice { route::Upload { *to.session }, false };
    }
    if (!to_remote) {
        if (!from.session)
            return disconnected();
        return RouteChoice { route::Download { *from.session }, false };
    }
    if (!from.session || !to.session)
        return disconnected();
    // The same host on both sides (two panes that record no host count as the same): a copy into the folder
    // that holds the entry would be a copy into itself.
    return RouteChoice { route::RemoteToRemote { *from.session, *to.session }, from.host_id == to.host_id };
}

MovePlan plan_move(const std::vector<SftpItem>& entries, const std::string& target_folder,
                   const std::function<bool(const std::string&)>& taken)
{
    MovePlan plan;
    for (const auto& entry : entries) {
        auto name = final_name(entry.path);
        if (!name)
            continue;
        auto destination = join_path(target_folder, *name);
        // Dropping an entry on the folder that holds it is a silent no-op. This test comes first
        // because the same path would also pass the inside test below and be reported as a move
        // into itself.
        if (same_path(destination, entry.path))
            continue;
        // Example: /a/b dropped on /a/b/c would go to /a/b/c/b, below itself. Only this entry is
        // left out; the others are still planned.
        if (is_same_or_inside(destination, entry.path)) {
            plan.into_itself = true;
            continue;
        }
        // Pairs already planned are dropped too, so a clash on the third entry moves none of the
        // first two.
        if (taken(destination)) {
            plan.clash = true;
            plan.pairs.clear();
            return plan;
        }
        plan.pairs.push_back({ entry.path, std::move(destination) });
    }
    return plan;
}

Result<void> move_local(const std::vector<MovePair>& pairs)
{
    for (const auto& pair : pairs) {
        auto moved = rename_local(pair.from, pair.to);
        if (!moved.has_value())
            return moved;
    }
    return ok();
}

Result<void> move_remote(const core::SshSessionHandle& session, const std::vector<MovePair>& pairs)
{
    for (const auto& pair : pairs) {
        auto moved = remote_rename(session, pair.from, pair.to);
        if (!moved.has_value())
            return moved;
    }
    return ok();
}

} // namespace vh::app
