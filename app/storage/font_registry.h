// Which of the program's nine embedded font families have been handed to the text system. A family is loaded the
// first time something names it (start-up, a settings change, a new terminal) and at most once per run; names that
// are not built in (system fonts, typos) load nothing. The asset source and the text system come from the caller;
// the application keeps one registry as a typed global of the UI application, over its assets and text system.
#pragma once

#include "base/result.h"
#include "ui/asset_bytes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {
class App;
}

namespace vh::app {

struct BuiltInFontFamily {
    std::string_view name;
    std::vector<std::string_view> files; // asset paths, in load order
};

const std::vector<BuiltInFontFamily>& built_in_font_families();
// Exact match (bytes and length; no trimming or case folding).
const BuiltInFontFamily* find_built_in_font_family(std::string_view name);

// The bytes of an embedded asset, nothing when absent, or an error. Bytes travel in the form of both the asset
// source and the text system, so that no font file is copied on the way.
using FontAssetLoader = std::function<Result<std::optional<ui::AssetBytes>>(std::string_view path)>;
// Hands a family's files to the text system in one call.
using FontInstaller = std::function<Result<void>(std::vector<ui::AssetBytes> files)>;

class FontRegistryState {
public:
    FontRegistryState(FontAssetLoader load_asset, FontInstaller install_fonts);

    Result<void> load_font_family(std::string_view family);
    bool is_loaded(std::string_view family) const;

private:
    struct Loaded {
        // Guards the set only; never held while assets are read or the text system works.
        std::mutex mutex;
        std::set<std::string, std::less<>> names;
    };

    FontAssetLoader m_load_asset;
    FontInstaller m_install_fonts;
    std::unique_ptr<Loaded> m_loaded; // apart, so that the registry can move into the application's global
};

// Installs an empty registry over the application's asset source and text system, unless one is installed.
void init_font_registry(ui::App& app);
// Loads a built-in family through the global, installing the registry first when there is none; a name that is
// not built in loads nothing and succeeds.
Result<void> load_font_family(ui::App& app, std::string_view family);

} // namespace vh::app
