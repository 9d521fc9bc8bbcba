// The application's own actions: unit actions named "app::…", the two window actions of the Window menu, and the
// actions of later screens that menus and key bindings name before those screens exist (the file editor's save,
// the SFTP browser's collapse). Registered by name once per process so key bindings and menus can build them.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::app {

namespace actions {

struct Quit : ui::ActionOf<Quit> {
    static constexpr std::string_view action_name = "app::Quit";
};
struct OpenSettings : ui::ActionOf<OpenSettings> {
    static constexpr std::string_view action_name = "app::OpenSettings";
};
struct LockAccount : ui::ActionOf<LockAccount> {
    static constexpr std::string_view action_name = "app::LockAccount";
};
struct CloseTab : ui::ActionOf<CloseTab> {
    static constexpr std::string_view action_name = "app::CloseTab";
};
struct NextTab : ui::ActionOf<NextTab> {
    static constexpr std::string_view action_name = "app::NextTab";
};
struct PrevTab : ui::ActionOf<PrevTab> {
    static constexpr std::string_view action_name = "app::PrevTab";
};
struct OpenThemeSelector : ui::ActionOf<OpenThemeSelector> {
    static constexpr std::string_view action_name = "app::OpenThemeSelector";
};
struct OpenLocalTerminal : ui::ActionOf<OpenLocalTerminal> {
    static constexpr std::string_view action_name = "app::OpenLocalTerminal";
};
struct OpenHostsCmdk : ui::ActionOf<OpenHostsCmdk> {
    static constexpr std::string_view action_name = "app::OpenHostsCmdk";
};
struct OpenSnippetsCmdk : ui::ActionOf<OpenSnippetsCmdk> {
    static constexpr std::string_view action_name = "app::OpenSnippetsCmdk";
};
struct RevealLogs : ui::ActionOf<RevealLogs> {
    static constexpr std::string_view action_name = "app::RevealLogs";
};
struct JoinDiscord : ui::ActionOf<JoinDiscord> {
    static constexpr std::string_view action_name = "app::JoinDiscord";
};

struct WindowMinimize : ui::ActionOf<WindowMinimize> {
    static constexpr std::string_view action_name = "window::Minimize";
};
struct WindowZoom : ui::ActionOf<WindowZoom> {
    static constexpr std::string_view action_name = "window::Zoom";
};

struct SaveFile : ui::ActionOf<SaveFile> {
    static constexpr std::string_view action_name = "file_editor::SaveFile";
};
struct CollapseEntry : ui::ActionOf<CollapseEntry> {
    static constexpr std::string_view action_name = "sftp::CollapseEntry";
};

} // namespace actions

// Enters the actions above into the framework's registry; later calls change nothing.
void register_app_actions();

} // namespace vh::app
