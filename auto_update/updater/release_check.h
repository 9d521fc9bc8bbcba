// One release check: the latest-release record, its two manifest assets, the signature, the version comparison and
// this machine's installer. Blocking; the updater runs it off the UI thread and records the outcome itself.
#pragma once

#include "auto_update/updater/types.h"
#include "base/json.h"
#include "base/result.h"
#include "http/http_client.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::update {

struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
};

struct Release {
    std::vector<ReleaseAsset> assets;
};

inline constexpr std::string_view manifest_asset_name = "update-manifest.json";
inline constexpr std::string_view signature_asset_name = "update-manifest.sig";
inline constexpr std::string_view mock_download_url = "mock://vornhale/update-mock.bin";

// The pending update of a mock check: no request, no comparison.
PendingUpdate mock_pending_update(const AutoUpdaterConfig& config);

// No value: no newer release.
// `client` may be absent (no HTTP client installed); the configuration is checked before it is needed.
Result<std::optional<PendingUpdate>> check_release(const AutoUpdaterConfig& config, app::HttpClient* client);

} // namespace vh::update

template<>
struct vh::json::JsonRecord<vh::update::ReleaseAsset> {
    using R = vh::update::ReleaseAsset;
    static constexpr std::string_view name = "ReleaseAsset";
    static constexpr auto fields = std::make_tuple(field("name", &R::name),
                                                   field("browser_download_url", &R::browser_download_url));
};

template<>
struct vh::json::JsonRecord<vh::update::Release> {
    using R = vh::update::Release;
    static constexpr std::string_view name = "Release";
    static constexpr auto fields = std::make_tuple(field("assets", &R::assets, Missing::Default));
};
