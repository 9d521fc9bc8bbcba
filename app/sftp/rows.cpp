/*
 * Turns folder listings into the flat list of rows a pane draws, and reads local folders into the
 * same entry type that remote listings use. build_pane_rows puts the parent row first, then
 * append_tree walks the expanded folders depth first, calling build_level_rows to filter, complete
 * and sort one level at a time. The inputs are borrowed pointers, so the listing and maps must
 * outlive the call; the rows returned hold copies.
 */
#include "app/sftp/rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vh::app {

namespace {

std::string parent_folder(const std::string& path)
{
    // A trailing slash is stepped over: in "/a/b/" the search starts at index 3, finds the slash
    // at 2 and gives "/a", while "/a" gives "/".
    auto slash = path.find_last_of('/', path.size() > 1 && path.ends_with('/') ? path.size() - 2 : std::string::npos);
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool has_parent(const std::string& folder)
{
    auto name = final_name(folder);
    return name.has_value() && !parent_folder(folder).empty();
}

void append_tree(std::vector<SftpPaneRow>& rows, const std::vector<SftpEntry>& level, uint32_t depth,
                 const RowInputs& inputs)
{
    for (const auto& entry : level) {
        bool expanded = entry.is_folder && inputs.expanded && inputs.expanded->contains(entry.path);
        rows.push_back({ entry, depth, expanded, false });
        // The row stays marked expanded even when its children are not listed yet; they appear
        // once the map holds them.
        if (!expanded || !inputs.children)
            continue;
        auto children = inputs.children->find(entry.path);
        if (children == inputs.children->end())
            continue;
        append_tree(rows, build_level_rows(children->second, entry.path, inputs), depth + 1, inputs);
    }
}

} // namespace

void SortState::click(SortColumn clicked)
{
    if (clicked == column) {
        descending = !descending;
        return;
    }
    column = clicked;
    descending = clicked != SortColumn::Name;
}

void sort_entries(std::vector<SftpEntry>& entries, SortState sort)
{
    std::stable_sort(entries.begin(), entries.end(), [&](const SftpEntry& a, const SftpEntry& b) {
        if (a.is_folder != b.is_folder)
            return a.is_folder;
        // Swapping the operands, rather than negating the result, keeps the comparison strict, so
        // equal entries hold their order in both directions and folders stay above.
        const SftpEntry& x = sort.descending ? b : a;
        const SftpEntry& y = sort.descending ? a : b;
        switch (sort.column) {
        case SortColumn::Name: return x.name_key < y.name_key;
        case SortColumn::Modified: return x.modified.value_or(0) < y.modified.value_or(0);
        case SortColumn::Size: return x.size.value_or(0) < y.size.value_or(0);
        }
        return false;
    });
}

std::vector<SftpEntry> build_level_rows(const std::vector<SftpEntry>& entries, const std::string& folder,
                                        const RowInputs& inputs)
{
    // Matched against lower-case name keys, so it is lowered too; an empty needle lets every name
    // match.
    auto needle = lower_case(check_new_name(inputs.filter, "").name);
    auto matches = [&](const SftpEntry& e) { return needle.empty() || e.name_key.find(needle) != std::string::npos; };
    std::vector<SftpEntry> kept;
    for (const auto& entry : entries) {
        bool visible = inputs.show_hidden || entry.name.empty() || !entry.name.starts_with('.');
        if (visible && matches(entry))
            kept.push_back(entry);
    }
    if (inputs.incoming_entries) {
        for (const auto& [path, is_folder] : *inputs.incoming_entries) {
            if (!same_path(parent_folder(path), folder))
                continue;
            // A transfer that overwrites a listed entry keeps that entry's row, so the path does
            // not show twice.
            bool listed = std::any_of(kept.begin(), kept.end(), [&](const SftpEntry& e) { return same_path(e.path, path); });
            if (listed)
                continue;
            auto placeholder = make_entry(final_name(path).value_or(""), path, is_folder, std::nullopt, std::nullopt);
            if (matches(placeholder))
                kept.push_back(std::move(placeholder));
        }
    }
    sort_entries(kept, inputs.sort);
    return kept;
}

std::vector<SftpPaneRow> build_pane_rows(const RowInputs& inputs)
{
    std::vector<SftpPaneRow> rows;
    if (has_parent(inputs.folder)) {
        auto parent = make_entry("..", parent_folder(inputs.folder), true, std::nullopt, std::nullopt);
        parent.modified_text = "--";
        rows.push_back({ std::move(parent), 0, false, true });
    }
    if (inputs.listing)
        append_tree(rows, build_level_rows(*inputs.listing, inputs.folder, inputs), 0, inputs);
    return rows;
}

Result<std::vector<SftpEntry>> list_local_folder(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return fail(Error(std::strerror(errno), ErrorKind::Io, errno));
    std::vector<SftpEntry> entries;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        auto child = join_path(path, name);
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder; a dangling link is still
        // listed, without size, date or mode.
        bool known = ::stat(child.c_str(), &st) == 0;
        bool folder = known && S_ISDIR(st.st_mode);
        std::optional<uint64_t> modified;
        // A time before 1970 is left absent, since the unsigned cast would turn it into a far
        // future date.
        if (known && st.st_mtime >= 0)
            modified = uint64_t(st.st_mtime);
        auto entry = make_entry(name, child, folder, known ? std::optional<uint64_t>(uint64_t(st.st_size)) : std::nullopt,
                                modified);
        if (known) {
            // st_mode also holds the file type; permissions_initial_mode masks it off.
            entry.mode = st.st_mode;
            entry.owner_id = st.st_uid;
            entry.group_id = st.st_gid;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

} // namespace vh::app
