// The signed update manifest: "update-manifest.json" is trusted only when "update-manifest.sig" (Base64 of a DER
// ECDSA P-256 signature over its exact bytes) verifies under the build's update key. The root of the updater's trust.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vh::update {

// release_check.cpp logs under this name, and the filter in installer_test.cpp selects it by its
// text, so a rename has to change both.
inline constexpr std::string_view log_target = "auto_update";

struct ManifestPlatformAsset {
    std::string url;
    // check_release copies this into PendingUpdate beside the URL, so the digest comes from the
    // signed text and not from the release record.
    std::string sha256;
};

struct SignedUpdateManifest {
    // Has to parse as a semantic version; check_release turns other text into a Parse error.
    std::string version;
    std::string release_url;
    // May be absent from the JSON. An empty value switches off the build comparison in
    // is_newer_release.
    std::string build_id;
    // Keyed by platform_key() text, for example "linux-aarch64".
    std::map<std::string, ManifestPlatformAsset> platforms;
};

// Takes the raw bytes because the signature covers them exactly; a manifest parsed and written out
// again could differ in spacing or field order.
Result<SignedUpdateManifest> verify_manifest(std::span<const uint8_t> manifest_bytes,
                                             std::span<const uint8_t> signature_bytes, std::string_view public_key_pem);

enum class LabelsMatch : uint8_t { Yes, No, Unknown };

struct PemDiagnostics {
    std::optional<std::string> begin_label;
    std::optional<std::string> end_label;
    // Starts as Unknown, so a default record claims neither a match nor a mismatch.
    LabelsMatch labels_match = LabelsMatch::Unknown;
    bool first_line_has_surrounding_whitespace = false;
    uint64_t byte_len = 0;
    uint64_t block_count = 0;

    std::string to_string() const;
};

PemDiagnostics pem_diagnostics(std::string_view key_text);

} // namespace vh::update

template<>
struct vh::json::JsonRecord<vh::update::ManifestPlatformAsset> {
    using R = vh::update::ManifestPlatformAsset;
    static constexpr std::string_view name = "ManifestPlatformAsset";
    static constexpr auto fields = std::make_tuple(field("url", &R::url), field("sha256", &R::sha256));
};

template<>
struct vh::json::JsonRecord<vh::update::SignedUpdateManifest> {
    using R = vh::update::SignedUpdateManifest;
    static constexpr std::string_view name = "SignedUpdateManifest";
    static constexpr auto fields = std::make_tuple(field("version", &R::version), field("release_url", &R::release_url),
                                                   field("build_id", &R::build_id, Missing::Default),
                                                   field("platforms", &R::platforms));
};
