// One copy on disk of each account picture, named by the SHA-256 of its avatar name, fetched in the background when
// missing and deleted when no longer wanted. Avatar names come from the server, so only plain file names are used.
#pragma once

#include "http/http_client.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

// A plain file name: not empty, no "/" or "\", not "." or "..", no control characters.
bool is_valid_avatar_name(std::string_view name);
// base + "/avatars/" + the name percent-encoded as one segment; none for an invalid name.
std::optional<std::string> avatar_download_url(std::string_view name);

// The folder of cached account pictures: "avatars" in the program's data folder; none when the platform gives no
// data folder (pictures then load from the server each run).
std::optional<std::filesystem::path> avatar_cache_dir();

// `dir` empty: no disk cache for the run.
std::optional<std::filesystem::path> cached_avatar_path(const std::filesystem::path& dir, std::string_view name);
// What the avatar element draws: the cached file, else the download URL (empty for an invalid name).
std::string avatar_image_source(const std::filesystem::path& dir, std::string_view name);
// Fetches and stores one avatar; failures are logged and leave the cache as it was.
Result<void> download_avatar(HttpClient& client, const std::filesystem::path& dir, std::string_view name);
// Starts a background download when there is no cached copy.
void ensure_avatar_cached(std::shared_ptr<HttpClient> client, const std::filesystem::path& dir, std::string_view name);
void forget_cached_avatar(const std::filesystem::path& dir, std::string_view name);
void sync_avatar_cache(std::shared_ptr<HttpClient> client, const std::filesystem::path& dir,
                       const std::optional<std::string>& old_name, const std::optional<std::string>& new_name);
// Forgets every remembered lookup; for tests that simulate a new process.
void reset_avatar_cache();

} // namespace vh::app
