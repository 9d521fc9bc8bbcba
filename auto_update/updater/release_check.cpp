/*
 * Turns the configured release URL into one of three outcomes: an error, no value when nothing
 * newer exists, or a PendingUpdate for this machine. Data flows from the release JSON to two asset
 * URLs, then to raw manifest and signature bytes, and through verify_manifest before a manifest
 * field is read. The version rule runs next, and the platform lookup last. The mock path builds
 * its result from the configuration alone.
 */
#include "auto_update/updater/release_check.h"

#include "auto_update/updater/download.h"
#include "auto_update/updater/manifest.h"
#include "base/log.h"

#include <fmt/format.h>
#include <sys/utsname.h>

namespace vh::update {

std::string_view platform_key()
{
    // Built once, on the first call; later calls return a view of the same static string, so the
    // view stays valid after the function returns. A failed uname gives "linux-unknown", which
    // check_release reports as a missing platform unless the manifest lists that key.
    static const std::string key = [] {
        utsname name {};
        std::string machine = uname(&name) == 0 ? name.machine : "unknown";
        // Both spellings of the architecture have to reach one manifest key: "arm64" gives
        // "linux-aarch64".
        if (machine == "arm64")
            machine = "aarch64";
        return "linux-" + machine;
    }();
    return key;
}

PendingUpdate mock_pending_update(const AutoUpdaterConfig& config)
{
    // The caller must have set mock_version, since it is dereferenced without a test.
    const std::string& version = *config.mock_version;
    log::info(log_target, "MOCK enabled — faking new version {}", version);
    PendingUpdate pending {
        .version = version,
        .download_url = std::string(mock_download_url),
        .release_url = config.mock_release_url,
        .sha256 = {},
        .platform_key = std::string(platform_key()),
        .mock = true,
    };
    log::info(log_target, "MOCK update available v{}", version);
    return pending;
}

Result<std::optional<PendingUpdate>> check_release(const AutoUpdaterConfig& config, app::HttpClient* http)
{
    if (config.latest_release_url.empty())
        return fail("latest release URL is not configured", ErrorKind::InvalidInput);
    if (config.public_key_pem.empty())
        return fail("this build does not embed an update public key", ErrorKind::InvalidInput);
    if (!http)
        return fail("HTTP client is not installed", ErrorKind::Closed);
    app::HttpClient& client = *http;
    log::info(log_target, "checking {}", config.latest_release_url);

    auto body = fetch_bytes(config.latest_release_url, "release API", client);
    if (!body)
        return std::move(body).error();
    auto release = json::from_text<Release>(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    if (!release)
        return std::move(release).error().with_context("failed to parse release JSON");

    // Returns a pointer into release->assets, usable while release lives and its list is
    // unchanged. With duplicate names the first asset wins.
    auto find = [&](std::string_view name) -> const ReleaseAsset* {
        for (const auto& asset : release->assets)
            if (asset.name == name)
                return &asset;
        return nullptr;
    };
    const ReleaseAsset* manifest_asset = find(manifest_asset_name);
    if (!manifest_asset)
        return fail(fmt::format("release is missing {}", manifest_asset_name), ErrorKind::NotFound);
    const ReleaseAsset* signature_asset = find(signature_asset_name);
    if (!signature_asset)
        return fail(fmt::format("release is missing {}", signature_asset_name), ErrorKind::NotFound);

    // Kept as bytes, not parsed yet: the signature is checked against exactly what was downloaded.
    auto manifest_bytes = fetch_bytes(manifest_asset->browser_download_url, manifest_asset_name, client);
    if (!manifest_bytes)
        return std::move(manifest_bytes).error();
    auto signature_bytes = fetch_bytes(signature_asset->browser_download_url, signature_asset_name, client);
    if (!signature_bytes)
        return std::move(signature_bytes).error();

    // This must stay ahead of every use of the manifest, because the version, URLs and digest
    // below are taken from it.
    auto manifest = verify_manifest(*manifest_bytes, *signature_bytes, config.public_key_pem);
    if (!manifest)
        return std::move(manifest).error();

    auto version = SemVer::parse(manifest->version);
    if (!version)
        return fail(fmt::format("invalid manifest version: {}", manifest->version), ErrorKind::Parse);
    // An empty optional is a success that means "nothing to do", distinct from the errors around
    // it.
    if (!is_newer_release(config.current_version, config.build_id, *version, manifest->build_id))
        return std::optional<PendingUpdate> {};
    log::info(log_target, "update available: version {} (current {}), build {} -> {}", version->to_string(),
              config.current_version.to_string(), config.build_id, manifest->build_id);

    // Looked up after the version test, so a manifest without this platform is an error when it
    // offers something newer and goes unnoticed otherwise.
    auto platform = manifest->platforms.find(std::string(platform_key()));
    if (platform == manifest->platforms.end())
        return fail(fmt::format("manifest is missing platform '{}'", platform_key()), ErrorKind::NotFound);
    return std::optional<PendingUpdate> { PendingUpdate {
        .version = version->to_string(),
        .download_url = platform->second.url,
        .release_url = manifest->release_url,
        .sha256 = platform->second.sha256,
        .platform_key = std::string(platform_key()),
        .mock = false,
    } };
}

} // namespace vh::update
