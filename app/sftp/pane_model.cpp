/*
 * Keeps the browsing state of a pane consistent while listings arrive late, out of order or not at
 * all. Moving through the history changes the folder, reset_listing then shows what is cached for
 * it, and apply_listing or apply_children later merges the reply if its generation or sequence
 * still matches. The shown listing and the cached copy of the same folder are separate vectors, so
 * each edit has to reach both. Changes to the folder, tree or entries raise the rows revision,
 * which tells a reader that rows built earlier are out of date.
 */
#include "app/sftp/pane_model.h"

#include <algorithm>

namespace vh::app {

namespace {

// Set elements cannot be changed in place, so the paths go into a new set, which also restores
// their order.
std::set<std::string> remapped(const std::set<std::string>& paths, const std::string& from, const std::string& to)
{
    std::set<std::string> out;
    for (const auto& p : paths)
        out.insert(remap_path_after_rename(p, from, to));
    return out;
}

void remap_entries(std::vector<SftpEntry>& entries, const std::string& from, const std::string& to)
{
    for (auto& e : entries) {
        if (!is_same_or_inside(e.path, from))
            continue;
        // Has to be read before the path is overwritten on the next line. Entries deeper down get
        // a new path but keep their own name.
        bool renamed_itself = same_path(e.path, from);
        e.path = remap_path_after_rename(e.path, from, to);
        if (renamed_itself) {
            auto name = final_name(to).value_or("");
            // Only the name and its sort key are taken from the fresh entry, so mode, owner and
            // group stay as they were.
            auto fresh = make_entry(name, e.path, e.is_folder, e.size, e.modified);
            e.name = fresh.name;
            e.name_key = fresh.name_key;
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SftpEntry& a, const SftpEntry& b) { return a.name_key < b.name_key; });
}

} // namespace

// m_history copies m_folder, not the parameter, which has been moved from by then. This relies on
// m_folder being declared before m_history.
SftpPaneModel::SftpPaneModel(std::string folder) : m_folder(std::move(folder)), m_history { m_folder } {}

void SftpPaneModel::clear_history()
{
    m_history.clear();
    m_history_index = 0;
}

void SftpPaneModel::navigate_to(const std::string& path)
{
    // Going to the path already current adds no step. Otherwise the forward steps are cut off
    // first: with A, B, C and the index on B, going to D leaves A, B, D and the index at 2. An
    // empty history simply gets its first entry.
    if (m_history_index >= m_history.size() || m_history[m_history_index] != path) {
        if (!m_history.empty())
            m_history.resize(std::min(m_history.size(), m_history_index + 1));
        m_history.push_back(path);
        m_history_index = m_history.size() - 1;
    }
    m_folder = path;
    clear_selection();
    touch();
}

std::optional<std::string> SftpPaneModel::go_back()
{
    if (m_history_index == 0 || m_history.empty())
        return std::nullopt;
    --m_history_index;
    m_folder = m_history[m_history_index];
    clear_selection();
    touch();
    return m_folder;
}

std::optional<std::string> SftpPaneModel::go_forward()
{
    // Written as index + 1 because size() - 1 would wrap around on an empty history.
    if (m_history_index + 1 >= m_history.size())
        return std::nullopt;
    ++m_history_index;
    m_folder = m_history[m_history_index];
    clear_selection();
    touch();
    return m_folder;
}

// Reads m_folder, so it has to run after the folder was changed. The expanded tree is dropped, but
// the cached children stay and can be shown again.
void SftpPaneModel::reset_listing()
{
    touch();
    m_expanded.clear();
    m_loading.clear();
    if (auto cached = m_children.find(m_folder); cached != m_children.end()) {
        m_listing = cached->second;
        m_listing_error.reset();
        return;
    }
    m_listing.clear();
    m_listing_error.reset();
    // While this is set, a failed reply replaces the empty listing with its error instead of
    // raising a toast.
    m_pending_folder = m_folder;
}

bool SftpPaneModel::toggle_expanded(const std::string& path)
{
    touch();
    if (m_expanded.erase(path)) {
        m_loading.erase(path);
        return false;
    }
    m_expanded.insert(path);
    return true;
}

// Like the other selection methods, this leaves the rows revision alone.
void SftpPaneModel::select_only(const std::string& path)
{
    m_selection = { path };
    m_anchor = path;
    m_focus = path;
}

void SftpPaneModel::toggle_selected(const std::string& path, const std::vector<SftpPaneRow>& rows)
{
    if (!m_selection.erase(path)) {
        m_selection.insert(path);
        m_anchor = path;
        m_focus = path;
        return;
    }
    if (m_focus == path) {
        m_focus.reset();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (!row->is_parent_row && m_selection.contains(row->entry.path)) {
                m_focus = row->entry.path;
                break;
            }
    }
    // Runs after the focus has moved, so the anchor takes the new focus, or becomes empty when
    // nothing is selected any more.
    if (m_anchor == path)
        m_anchor = m_focus;
}

// The anchor stays put, so repeated Shift-clicks pivot on it: with the anchor on row 4, row 1
// selects 1 to 4, and row 6 then selects 4 to 6. The earlier selection is replaced, not extended.
void SftpPaneModel::select_range(const std::string& path, const std::vector<SftpPaneRow>& rows)
{
    if (!m_anchor)
        m_anchor = path;
    auto at = [&](const std::string& p) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const SftpPaneRow& r) { return r.entry.path == p; });
        return it == rows.end() ? std::optional<size_t>() : std::optional<size_t>(size_t(it - rows.begin()));
    };
    auto from = at(*m_anchor);
    auto to = at(path);
    m_selection.clear();
    if (from && to) {
        for (size_t i = std::min(*from, *to); i <= std::max(*from, *to); ++i)
            m_selection.insert(rows[i].entry.path);
    } else {
        m_selection.insert(path);
    }
    m_focus = path;
}

void SftpPaneModel::select_all(const std::vector<SftpPaneRow>& rows)
{
    m_selection.clear();
    for (const auto& row : rows)
        if (!row.is_parent_row)
            m_selection.insert(row.entry.path);
    if (m_selection.empty())
        return;
    // A selection that is not empty proves that such a row exists, so `first` can be dereferenced.
    auto first = std::find_if(rows.begin(), rows.end(), [](const SftpPaneRow& r) { return !r.is_parent_row; });
    if (!m_anchor)
        m_anchor = first->entry.path;
    m_focus = rows.back().entry.path;
}

void SftpPaneModel::clear_selection()
{
    m_selection.clear();
    m_anchor.reset();
    m_focus.reset();
}

uint64_t SftpPaneModel::next_request_generation(const std::string& path)
{
    // One counter serves all folders, and the map keeps the latest number of each. If /a gets 1,
    // /b gets 2 and /a is asked for again as 3, the late reply 1 is dropped while 2 still counts.
    m_generations[path] = ++m_generation_counter;
    return m_generation_counter;
}

SftpPaneModel::Applied SftpPaneModel::apply_listing(ListingReply reply, PaneConnectionState& connection)
{
    if (reply.generation) {
        auto recorded = m_generations.find(reply.folder);
        if (recorded == m_generations.end() || recorded->second != *reply.generation)
            return {};
    } else if (connection.request_sequence != reply.sequence) {
        return {};
    }
    // A reply admitted by its generation may come from an older sequence. It still updates the
    // listing and cache, but not the connection status.
    const bool current = connection.request_sequence == reply.sequence;
    // The first listing of a host pane (its home, asked for without a generation) seeds an empty history; a
    // local pane's history fills on its first navigation.
    if (current && !reply.generation && m_history.empty()) {
        m_history = { reply.folder };
        m_history_index = 0;
        m_folder = reply.folder;
    }
    Applied applied { true, std::nullopt };
    if (reply.entries.has_value()) {
        // A reply for a folder the user has left only fills the cache. The shown listing is copied
        // first because the entries are moved into the cache below.
        if (reply.folder == m_folder) {
            m_listing = *reply.entries;
            m_listing_error.reset();
            m_pending_folder.reset();
        }
        m_loading.erase(reply.folder);
        m_children[reply.folder] = std::move(*reply.entries);
        touch();
    } else if (reply.folder == m_folder) {
        // With nothing earlier to show, the error takes the place of the listing. If a cached
        // listing is on screen, it stays and the error goes out as a toast.
        if (m_pending_folder == reply.folder || !m_children.contains(reply.folder)) {
            m_listing.clear();
            m_listing_error = reply.entries.error().message();
            m_pending_folder.reset();
            touch();
        } else {
            applied.toast_error = reply.entries.error().message();
        }
    }
    if (current)
        connection.status = SftpPaneStatus::Ready;
    return applied;
}

SftpPaneModel::Applied SftpPaneModel::apply_children(ListingReply reply)
{
    auto recorded = m_generations.find(reply.folder);
    // Unlike apply_listing, a reply without a generation is refused here.
    if (!reply.generation || recorded == m_generations.end() || recorded->second != *reply.generation)
        return {};
    if (reply.entries.has_value()) {
        if (reply.folder == m_folder) {
            m_listing = *reply.entries;
            m_listing_error.reset();
            m_pending_folder.reset();
        }
        m_loading.erase(reply.folder);
        m_children[reply.folder] = std::move(*reply.entries);
        touch();
        return { true, std::nullopt };
    }
    m_loading.erase(reply.folder);
    // A folder with cached children stays expanded and keeps showing them after a failed refresh.
    if (!m_children.contains(reply.folder))
        m_expanded.erase(reply.folder);
    touch();
    return { true, reply.entries.error().message() };
}

void SftpPaneModel::apply_rename(const std::string& from, const std::string& to)
{
    m_expanded = remapped(m_expanded, from, to);
    m_selection = remapped(m_selection, from, to);
    if (m_anchor)
        m_anchor = remap_path_after_rename(*m_anchor, from, to);
    if (m_focus)
        m_focus = remap_path_after_rename(*m_focus, from, to);
    // Map keys are constant, so the cache is rebuilt under the new paths. The entries are remapped
    // before they are moved across.
    std::map<std::string, std::vector<SftpEntry>> children;
    for (auto& [folder, entries] : m_children) {
        remap_entries(entries, from, to);
        children[remap_path_after_rename(folder, from, to)] = std::move(entries);
    }
    m_children = std::move(children);
    remap_entries(m_listing, from, to);
    // The current listing again, as a fresh listing of the folder.
    m_children[m_folder] = m_listing;
    m_listing_error.reset();
    m_pending_folder.reset();
    touch();
}

void SftpPaneModel::apply_permission_change(const std::string& path, const PermissionChange& change)
{
    auto apply = [&](std::vector<SftpEntry>& entries) {
        for (auto& e : entries) {
            if (!same_path(e.path, path))
                continue;
            e.mode = change.mode;
            // The mode is set each time, while owner and group change only when the request
            // carried an id for them.
            if (change.owner_id) {
                e.owner_id = change.owner_id;
                e.owner_name = change.owner_name;
            }
            if (change.group_id) {
                e.group_id = change.group_id;
                e.group_name = change.group_name;
            }
        }
    };
    apply(m_listing);
    for (auto& [folder, entries] : m_children)
        apply(entries);
    touch();
}

void SftpPaneModel::add_entry(SftpEntry entry)
{
    // Removes an older entry at the same path so it is not listed twice. This has to come before
    // the move, since the comparison reads the new entry's path.
    std::erase_if(m_listing, [&](const SftpEntry& e) { return same_path(e.path, entry.path); });
    m_listing.push_back(std::move(entry));
    m_children[m_folder] = m_listing;
    touch();
}

void SftpPaneModel::forget_path(const std::string& path)
{
    // The selection is pruned before the focus is replaced, so the new focus cannot be a removed
    // path. The replacement is the first in path order, which may differ from row order. Cached
    // folders below the path go entirely; those that remain lose only the matching entries.
    auto below = [&](const std::string& p) { return is_same_or_inside(p, path); };
    std::erase_if(m_selection, below);
    std::erase_if(m_expanded, below);
    std::erase_if(m_loading, below);
    std::erase_if(m_children, [&](const auto& item) { return below(item.first); });
    std::erase_if(m_listing, [&](const SftpEntry& e) { return below(e.path); });
    for (auto& [folder, entries] : m_children)
        std::erase_if(entries, [&](const SftpEntry& e) { return below(e.path); });
    // The focus moves to an entry still marked rather than being lost, and a removed anchor follows it.
    if (m_focus && below(*m_focus))
        m_focus = m_selection.empty() ? std::nullopt : std::optional<std::string>(*m_selection.begin());
    if (m_anchor && below(*m_anchor))
        m_anchor = m_focus;
    touch();
}

} // namespace vh::app
