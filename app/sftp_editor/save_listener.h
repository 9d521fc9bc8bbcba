// Told of each save an editor window finished well, so a listing of the file's folder can show what was written.
#pragma once

#include <functional>

namespace vh::ui {
class App;
}

namespace vh::app {

struct EditorKey;

// Application global, UI thread only; the browser sets it.
struct EditorSaveListener {
    std::function<void(const EditorKey& key, ui::App&)> saved;
};

} // namespace vh::app
