// One pane's browsing state without its views: the folder and its history, the listing and the cache of listed
// folders, the expanded tree, the selection, and the generations that decide which listing replies still count.
// UI thread only; the view owns two of these with their connections.
#pragma once

#include "app/sftp/remote_ops.h"
#include "app/sftp/rows.h"

#include <map>
#include <set>

namespace vh::app {

enum class SftpPaneStatus : uint8_t { Connecting, AwaitingHostKey, LoadingFiles, Ready, Failed };

// The connection half that listing replies are checked against.
struct PaneConnectionState {
    SftpPaneStatus status = SftpPaneStatus::Connecting;
    std::string failure; // with Failed
    uint64_t request_sequence = 0;
};

// A listing reply handed back from the background executor.
struct ListingReply {
    std::string folder;
    Result<std::vector<SftpEntry>> entries;
    std::optional<uint64_t> generation; // none for the first listing (the remote home)
    uint64_t sequence = 0;              // the connection's sequence when the request started
};

class SftpPaneModel {
public:
    explicit SftpPaneModel(std::string folder);

    const std::string& folder() const { return m_folder; }
    const std::vector<std::string>& history() const { return m_history; }
    size_t history_index() const { return m_history_index; }
    const std::vector<SftpEntry>& folder_listing() const { return m_listing; }
    const std::optional<std::string>& listing_error() const { return m_listing_error; }
    const std::optional<std::string>& pending_folder() const { return m_pending_folder; }
    const std::map<std::string, std::vector<SftpEntry>>& children_cache() const { return m_children; }
    const std::set<std::string>& expanded_folders() const { return m_expanded; }
    const std::set<std::string>& loading_folders() const { return m_loading; }
    const std::set<std::string>& selection() const { return m_selection; }
    const std::optional<std::string>& focus() const { return m_focus; }
    const std::optional<std::string>& anchor() const { return m_anchor; }
    uint64_t rows_revision() const { return m_rows_revision; }

    // An empty history: the first listing seeds it (a reset pane).
    void clear_history();
    void navigate_to(const std::string& path);
    // One step back or forward; the folder to list, or none at either end.
    std::optional<std::string> go_back();
    std::optional<std::string> go_forward();
    // Shows the cached listing of the folder at once, or marks it pending ("Opening…").
    void reset_listing();
    bool toggle_expanded(const std::string& path);
    void mark_loading(const std::string& path) { m_loading.insert(path); }

    void select_only(const std::string& path);
    // The focus moves; the selection stays (a context menu then acts on all of it).
    void focus_on(const std::string& path) { m_focus = path; }
    void clear_selection();
    // Control-click: in or out of the selection. Leaving it, a focus on it moves to the last selected row (never
    // the parent row) and an anchor on it follows the focus.
    void toggle_selected(const std::string& path, const std::vector<SftpPaneRow>& rows);
    // Shift-click: every row from the anchor to `path`; `path` alone when either is not among the rows.
    void select_range(const std::string& path, const std::vector<SftpPaneRow>& rows);
    // Every row but the parent row; the anchor stays (else the first), the focus goes to the last.
    void select_all(const std::vector<SftpPaneRow>& rows);
    // Rows depend on something outside the model (transfer marks): they are built again.
    void touch_rows() { touch(); }

    uint64_t next_request_generation(const std::string& path);
    // Applies a reply if it still counts; what the view must show besides.
    struct Applied {
        bool applied = false;
        std::optional<std::string> toast_error; // "Could not open folder" with this text
    };
    Applied apply_listing(ListingReply reply, PaneConnectionState& connection);
    // A children listing of an expanded folder; an error collapses a folder never listed.
    Applied apply_children(ListingReply reply);

    // Every kept path at or below `from` moves to `to`.
    void apply_rename(const std::string& from, const std::string& to);
    void apply_permission_change(const std::string& path, const PermissionChange& change);
    // A created entry at the end of the folder's listing (and of its cached copy); the rows order it.
    void add_entry(SftpEntry entry);
    // A deleted entry: it and everything below it leave the selection, the tree and the cache.
    void forget_path(const std::string& path);

private:
    void touch() { ++m_rows_revision; }

    std::string m_folder;
    std::vector<std::string> m_history;
    size_t m_history_index = 0;
    std::vector<SftpEntry> m_listing;
    std::optional<std::string> m_listing_error;
    std::optional<std::string> m_pending_folder;
    std::map<std::string, std::vector<SftpEntry>> m_children;
    std::set<std::string> m_expanded;
    std::set<std::string> m_loading;
    std::set<std::string> m_selection;
    std::optional<std::string> m_anchor;
    std::optional<std::string> m_focus;
    std::map<std::string, uint64_t> m_generations;
    uint64_t m_generation_counter = 0;
    uint64_t m_rows_revision = 0;
};

} // namespace vh::app
