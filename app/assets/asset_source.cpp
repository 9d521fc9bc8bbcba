#include "app/assets/asset_source.h"

#include "app/assets/app_assets.h"
#include "ui/app.h"

namespace vh::app {

void install_app_asset_source(ui::App& app)
{
    app.set_asset_source({ [](std::string_view path) -> std::optional<ui::AssetBytes> {
                              auto bytes = AppAssets().load(path);
                              if (!bytes)
                                  return std::nullopt;
                              return ui::AssetBytes::built_in(*bytes);
                          },
                           [](std::string_view prefix) { return AppAssets().list(prefix); } });
}

} // namespace vh::app
