#include "app/accounts/avatar_cache.h"

#include "app/http/api.h"
#include "base/log.h"
#include "platform/paths/paths.h"
#include "vornhale_core/crypto/digest.h"

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace vh::app {

namespace {

constexpr std::string_view avatar_log_target = "vornhale::services::avatar_cache";

std::mutex g_mutex;
std::map<std::string, std::optional<std::filesystem::path>, std::less<>> g_entries;

std::filesystem::path cache_file(const std::filesystem::path& dir, std::string_view name)
{
    return dir / (core::sha256_hex(core::as_bytes(name)) + ".png");
}

void record(std::string_view name, std::optional<std::filesystem::path> entry)
{
    std::lock_guard lock(g_mutex);
    g_entries[std::string(name)] = std::move(entry);
}

} // namespace

bool is_valid_avatar_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || b < 0x20 || b == 0x7f;
    }) && name.find("..") == std::string_view::npos;
}

std::optional<std::string> avatar_download_url(std::string_view name)
{
    if (!is_valid_avatar_name(name))
        return std::nullopt;
    return api_base_url() + "/avatars/" + percent_encode_segment(name);
}

std::optional<std::filesystem::path> avatar_cache_dir()
{
    auto data = platform::data_dir();
    if (!data)
        return std::nullopt;
    return *data / "avatars";
}

std::optional<std::filesystem::path> cached_avatar_path(const std::filesystem::path& dir, std::string_view name)
{
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_entries.find(name); it != g_entries.end())
            return it->second;
    }
    if (dir.empty() || !is_valid_avatar_name(name))
        return std::nullopt;
    auto path = cache_file(dir, name);
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    std::optional<std::filesystem::path> answer;
    if (!ec && std::filesystem::is_regular_file(status))
        answer = path;
    record(name, answer);
    return answer;
}

std::string avatar_image_source(const std::filesystem::path& dir, std::string_view name)
{
    if (auto path = cached_avatar_path(dir, name))
        return path->string();
    return avatar_download_url(name).value_or(std::string());
}

Result<void> download_avatar(HttpClient& client, const std::filesystem::path& dir, std::string_view name)
{
    auto url = avatar_download_url(name);
    if (!url)
        return fail("Failed to download avatar: invalid avatar name", ErrorKind::InvalidInput);
    auto response = client.get(*url, true).get();
    if (!response)
        return std::move(response).error().with_context("Failed to download avatar");
    if (response->status < 200 || response->status >= 300)
        return fail(fmt::format("Failed to download avatar from {}: HTTP {}", *url, response->status), ErrorKind::Http,
                    response->status);
    if (dir.empty())
        return fail("could not resolve application data directory (missing APPDATA / HOME)", ErrorKind::NotFound);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return fail("Failed to cache avatar to disk: " + ec.message(), ErrorKind::Io, ec.value());
    auto path = cache_file(dir, name);
    auto temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(response->body.data()),
                  static_cast<std::streamsize>(response->body.size()));
        if (!out)
            return fail("Failed to cache avatar to disk: write failed", ErrorKind::Io);
    }
    std::filesystem::rename(temp, path, ec);
    if (ec)
        return fail("Failed to cache avatar to disk: " + ec.message(), ErrorKind::Io, ec.value());
    record(name, path);
    return ok();
}

void ensure_avatar_cached(std::shared_ptr<HttpClient> client, const std::filesystem::path& dir, std::string_view name)
{
    if (cached_avatar_path(dir, name) || !is_valid_avatar_name(name))
        return;
    std::thread([client = std::move(client), dir, name = std::string(name)] {
        if (auto r = download_avatar(*client, dir, name); !r)
            log::warn(avatar_log_target, "Failed to download avatar: {}", r.error().to_string());
    }).detach();
}

void forget_cached_avatar(const std::filesystem::path& dir, std::string_view name)
{
    auto path = cached_avatar_path(dir, name);
    record(name, std::nullopt);
    if (!path)
        return;
    std::error_code ec;
    if (!std::filesystem::remove(*path, ec) || ec)
        log::warn(avatar_log_target, "Failed to delete cached avatar {}: {}", path->string(),
                  ec ? ec.message() : std::string("No such file or directory"));
}

void sync_avatar_cache(std::shared_ptr<HttpClient> client, const std::filesystem::path& dir,
                       const std::optional<std::string>& old_name, const std::optional<std::string>& new_name)
{
    if (old_name == new_name)
        return;
    if (old_name)
        forget_cached_avatar(dir, *old_name);
    if (new_name)
        ensure_avatar_cached(std::move(client), dir, *new_name);
}

void reset_avatar_cache()
{
    std::lock_guard lock(g_mutex);
    g_entries.clear();
}

} // namespace vh::app
