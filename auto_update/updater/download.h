// Moving release bytes to this machine: small assets into memory, the installer streamed into a new temporary
// folder and refused unless its SHA-256 matches the signed manifest. Blocking calls, run off the UI thread.
#pragma once

#include "base/result.h"
#include "http/http_client.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vh::update {

Result<std::vector<uint8_t>> fetch_bytes(const std::string& url, std::string_view label, app::HttpClient& client);

// An installer is tens of megabytes; a body past this is no installer of ours, and must not fill the disk.
constexpr uint64_t max_installer_bytes = uint64_t(2) << 30;

struct DownloadRequest {
    std::string url;
    std::string expected_sha256; // as the manifest writes it
    std::string name;            // the platform key: names the asset in messages, fallback file name
    app::HttpClient* client = nullptr; // unused in mock mode
    bool mock = false;
    // The bounds of a real download: its size, how long it may go without a byte, and how long it may take in all,
    // redirects and headers included (a server trickling a byte just inside the idle limit would otherwise hold it
    // for ever).
    uint64_t max_bytes = max_installer_bytes;
    std::chrono::seconds idle_limit { 120 };
    std::chrono::seconds total_limit { 6 * 3600 };
};

Result<std::filesystem::path> download_asset(const DownloadRequest& request);

Result<void> verify_checksum(std::string_view expected, std::string_view actual_hex, std::string_view name);

// Removes the file, then its folder when that is empty; never fails.
void remove_downloaded_installer(const std::filesystem::path& path);

// The part of the URL after its last slash (query kept), the whole URL without a slash, or `name` when empty.
std::string download_file_name(std::string_view url, std::string_view name);

} // namespace vh::update
