// The browser's keyboard actions and their default bindings in the key context "SftpFiles", which each pane puts
// around its listing.
#pragma once

#include "app/actions/action_types.h"
#include "ui/keymap.h"

#include <vector>

namespace vh::app::sftp {

using actions::CollapseEntry;
struct SelectPrev : ui::ActionOf<SelectPrev> {
    static constexpr std::string_view action_name = "sftp::SelectPrev";
};
struct SelectNext : ui::ActionOf<SelectNext> {
    static constexpr std::string_view action_name = "sftp::SelectNext";
};
struct ExpandEntry : ui::ActionOf<ExpandEntry> {
    static constexpr std::string_view action_name = "sftp::ExpandEntry";
};
struct OpenEntry : ui::ActionOf<OpenEntry> {
    static constexpr std::string_view action_name = "sftp::OpenEntry";
};
struct RenameEntry : ui::ActionOf<RenameEntry> {
    static constexpr std::string_view action_name = "sftp::RenameEntry";
};
struct DeleteEntry : ui::ActionOf<DeleteEntry> {
    static constexpr std::string_view action_name = "sftp::DeleteEntry";
};
struct SelectAll : ui::ActionOf<SelectAll> {
    static constexpr std::string_view action_name = "sftp::SelectAll";
};
struct Cancel : ui::ActionOf<Cancel> {
    static constexpr std::string_view action_name = "sftp::Cancel";
};

inline constexpr std::string_view key_context = "SftpFiles";

// Registers the actions by name (once per process) and returns the twelve default bindings.
std::vector<ui::KeyBinding> key_bindings();

} // namespace vh::app::sftp
