/*
 * Serves the regular files of one folder as a single release tagged "latest". The listing gives
 * every asset an address under /releases/download, that route answers with a 302 to
 * /releases/files, and the last route sends the bytes. The folder is read anew for each listing,
 * so files may be added or removed while the server runs. The listing and the file route each hold
 * their own copy of the folder's path; nothing else is shared.
 */
#include "devserver/server/release_routes.h"

#include "devserver/server/dev_server.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace vh::devserver {
namespace {

// Asset names are plain file names of the folder; anything that could leave it is not an asset.
bool is_asset_name(const std::string& name)
{
    // Only the exact names "." and ".." are refused, so "a..b" is still an asset. The listing and
    // the file route both ask here, so they agree on what counts as one.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string base_address(const httplib::Request& req)
{
    // Host carries the port the client used, so the addresses lead back to this server whichever
    // port it was bound to.
    std::string host = req.get_header_value("Host");
    return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

} // namespace

void register_release_routes(DevServer& server, std::filesystem::path releases_dir)
{
    server.get("/releases/latest", Access::Public, [releases_dir](const httplib::Request& req, const DeviceContext*) {
        std::error_code ec;
        if (!std::filesystem::is_directory(releases_dir, ec))
            return error_reply(404, "not_found", "no release is published");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(releases_dir, ec))
            if (entry.is_regular_file(ec) && is_asset_name(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        if (names.empty())
            return error_reply(404, "not_found", "no release is published");
        // Directory order is unspecified; sorting gives the same listing for the same files.
        std::sort(names.begin(), names.end());
        Reply reply;
        json::Value assets = json::Value::array();
        for (const auto& name : names) {
            auto size = std::filesystem::file_size(releases_dir / name, ec);
            assets.push_back({ { "name", name },
                               { "browser_download_url", base_address(req) + "/releases/download/" + name },
                               { "size", ec ? 0 : size },
                               { "content_type", "application/octet-stream" } });
        }
        reply.body = { { "tag_name", "latest" }, { "assets", std::move(assets) } };
        return reply;
    });

    server.http().Get(R"(/releases/download/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/releases/files/" + req.matches[1].str(), 302);
    });

    server.http().Get(R"(/releases/files/([^/]+))", [releases_dir](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1].str();
        std::error_code ec;
        // The name is checked before the path is built, so a refused name never reaches the file
        // system.
        if (!is_asset_name(name) || !std::filesystem::is_regular_file(releases_dir / name, ec)) {
            res.status = 404;
            res.set_content(R"({"code":"not_found","message":"no such asset"})", "application/json");
            return;
        }
        std::ifstream file(releases_dir / name, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        res.set_content(bytes.str(), "application/octet-stream");
    });
}

} // namespace vh::devserver
