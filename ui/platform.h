// Desktop services the App reaches through one interface: clipboard, URLs, the file manager, path prompts and the
// system appearance. The Qt implementation is the default; tests install a recording fake.
#pragma once

#include "ui/expected.h"
#include "ui/task.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

class App;

enum class Appearance : uint8_t { Light, VibrantLight, Dark, VibrantDark };

inline bool is_dark(Appearance a) { return a == Appearance::Dark || a == Appearance::VibrantDark; }

struct PathPromptOptions {
    bool files { true };
    bool directories { false };
    bool multiple { false };
    std::string prompt;
};

struct PromptError {
    std::string message;
};

// nullopt = the user cancelled.
using PathPromptResult = Expected<std::optional<std::vector<std::string>>, PromptError>;

class Platform {
public:
    virtual ~Platform() = default;

    // One plain-text entry without metadata; "" clears the clipboard.
    virtual void write_clipboard(const std::string& text) = 0;
    virtual std::optional<std::string> read_clipboard() = 0;
    virtual void open_url(const std::string& url) = 0;
    // Shows the file selected in the file manager, else opens its folder. Returns at once: the file manager is asked
    // without waiting for its answer.
    virtual void reveal_path(const std::string& path) = 0;
    // Opens the folder itself in the desktop's file manager (its default "open"); returns at once.
    virtual void open_folder(const std::string& path) = 0;
    virtual void prompt_for_paths(PathPromptOptions options, UniqueFunction<void(PathPromptResult)> done) = 0;
    virtual Appearance appearance() = 0;
    virtual void set_appearance_observer(std::function<void(Appearance)> observer) = 0;
    virtual void activate(bool ignoring_other_apps) = 0;
    // Starts `path` with no arguments once this process has exited.
    virtual void start_after_exit(const std::string& path) = 0;
    // The desktop's emoji and symbol picker. Linux desktops have none, so the default does nothing.
    virtual void show_character_palette() {}
};

// The Qt-backed platform (QClipboard, QDesktopServices, D-Bus FileManager1, QFileDialog).
std::unique_ptr<Platform> make_qt_platform();

// Once the Qt application exists: Qt's pooled threads wait for work until the process ends instead of ending on
// their own after 30 s idle, which could fall while the process exits, when a thread still ending crashes the leak
// checker's stop of the threads.
void keep_qt_pooled_threads();

// Asks the platform for paths; the task finishes on the UI thread with the answer (nullopt: cancelled). Dropping the
// task before the answer throws the answer away.
Task<PathPromptResult> prompt_for_paths(App& app, PathPromptOptions options);

} // namespace vh::ui
