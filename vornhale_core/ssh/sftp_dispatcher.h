// Performs one SFTP request on the session's SFTP channel, opening the channel on first use and keeping it.
// Session thread only. While a request waits on the network it calls `serve_others`, through which the session
// answers other commands (SFTP ones on a second channel) instead of making them wait for the server.
#pragma once

#include "vornhale_core/ssh/sftp_client.h"

namespace vh::core {

// Empty until the first request; emptied after a cancelled transfer or a channel that cannot be used again (dead,
// silent, or cut off inside a request) so the next request opens a fresh one.
struct SftpSessionSlot {
    std::unique_ptr<SftpClient> client;
    std::chrono::milliseconds reply_timeout { default_sftp_reply_timeout };
};

// `serve_others` runs whenever the request waits for the server (see the header comment).
SftpReply run_sftp_request(SshConnection& connection, SftpSessionSlot& slot, SftpRequest request,
                           SftpClient::IdleHook serve_others = nullptr);

// The request on a client already open: what run_sftp_request does once the slot holds one.
SftpReply perform_sftp_request(SftpClient& client, const SftpRequest& request);

// Uploads and downloads: the requests that may run for long.
bool is_transfer(const SftpRequest& request);

// The child path rule of the remote walks: the name alone under "", parent + name under ".../", else parent/name.
std::string remote_child_path(std::string_view parent, std::string_view name);
// The upload rule: "/" + name under "" or "/", parent + name under ".../", else parent/name.
std::string join_remote_path(std::string_view parent, std::string_view name);
// A name from the server that may be joined onto a local folder: no separator, no NUL, not "." or "..".
bool is_safe_remote_name(std::string_view name);

} // namespace vh::core
