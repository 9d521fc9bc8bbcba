// The rows a pane shows: its folder listing sorted (folders first, then the sort column), filtered by the pane's
// filter text and hidden-files rule at every level of the folder tree, with placeholders for entries that running
// transfers are bringing in, and the parent row "..".
#pragma once

#include "app/ssh/entries.h"

#include <map>
#include <set>

namespace vh::app {

enum class SortColumn : uint8_t { Name = 0, Modified = 1, Size = 2 };

struct SortState {
    SortColumn column = SortColumn::Name;
    bool descending = false;
    // A click on a column's header: the same column flips the direction; another starts ascending for names and
    // descending (newest, largest first) for dates and sizes.
    void click(SortColumn clicked);
};

// Stable: folders first in both directions, then the column (lower-case names as bytes, absent dates and sizes
// as 0), reversed when descending.
void sort_entries(std::vector<SftpEntry>& entries, SortState sort);

struct SftpPaneRow {
    SftpEntry entry;
    uint32_t depth = 0;
    bool expanded = false;
    bool is_parent_row = false;
};

struct RowInputs {
    std::string folder {};
    const std::vector<SftpEntry>* listing = nullptr;
    const std::map<std::string, std::vector<SftpEntry>>* children = nullptr; // listed folders by path
    const std::set<std::string>* expanded = nullptr;
    const std::map<std::string, bool>* incoming_entries = nullptr; // entries being transferred in: path → is folder
    std::string filter {};
    bool show_hidden = false;
    SortState sort {};
};

// Entries of one folder level kept by the filter and the hidden rule, with the incoming placeholders, sorted.
std::vector<SftpEntry> build_level_rows(const std::vector<SftpEntry>& entries, const std::string& folder,
                                        const RowInputs& inputs);
// Every row of the pane: the parent row when the folder has a parent, then the tree.
std::vector<SftpPaneRow> build_pane_rows(const RowInputs& inputs);

// One local folder in directory order, or the error text.
Result<std::vector<SftpEntry>> list_local_folder(const std::string& path);

} // namespace vh::app
