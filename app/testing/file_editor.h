// The editor window a journey opened on a remote file, found by the file's path as the program keeps its windows.
#pragma once

#include "app/sftp_editor/editor_window.h"

#include <optional>
#include <string>

namespace vh::app::testing {

inline std::optional<ui::WindowHandle<FileEditorWindow>> editor_for(ui::App& app, const std::string& path)
{
    if (!app.has_global<OpenFileEditors>())
        return std::nullopt;
    for (const auto& [key, handle] : app.global<OpenFileEditors>().windows)
        if (key.path == path && key.host_id && handle.window(app))
            return handle;
    return std::nullopt;
}

// The text of the window's save status, none when it shows none.
inline std::optional<std::string> editor_status(ui::App& app, const ui::WindowHandle<FileEditorWindow>& e)
{
    auto label = e.root_entity()->read(app).status_label(app);
    return label ? std::optional(label->text) : std::nullopt;
}

} // namespace vh::app::testing
