// One SFTP operation as the browser and the editor send it to a session, its reply, the entries of a folder
// listing and the two controls a transfer shares with its requester. The session thread owns the work.
#pragma once

#include "base/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::core {

using Bytes = std::vector<uint8_t>;

// Shared between requester and engine; the engine only reads it (relaxed: it orders no other data).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Called on the session thread with (done bytes, total bytes); must be thread-safe.
using ProgressCallback = std::shared_ptr<std::function<void(uint64_t done, uint64_t total)>>;

// Set by the engine once a transfer has made its target (the folder, or the file under its final name), so that
// the clean-up after a cancel removes only what the transfer itself made, never an entry that was there before.
using CreatedFlag = std::shared_ptr<std::atomic<bool>>;

// A hidden temporary the engine wrote and could not remove, with what tells it from a file someone else put at
// that path later: its size (a range when the channel died with writes unanswered) and, when the server could
// still be asked, its modification time.
struct StrandedFile {
    std::string path;
    uint64_t size_min = 0;
    uint64_t size_max = 0;
    std::optional<uint32_t> modified;
};

// Called on the session thread with each hidden temporary the engine wrote and could not remove (a dead channel, a
// refused removal), so the requester can remove it later; must be thread-safe.
using StrandedSink = std::shared_ptr<std::function<void(const StrandedFile& file)>>;

// What an upload put on the server: the folders it made, in the order it made them, and the files it wrote (each
// by its folder, its name, its size and, when the server told it, its modification time once written), so that
// the clean-up after a cancel removes that and nothing else.
// Filled on the session thread; the requester reads it once the reply came.
struct UploadWritten {
    struct File {
        std::string folder;
        std::string name;
        uint64_t size = 0;
        std::optional<uint32_t> modified;
    };
    std::mutex lock;
    std::vector<std::string> folders;
    std::vector<File> files;
};
using UploadLog = std::shared_ptr<UploadWritten>;

// What a download (or a copy on this computer) put on this computer: the folders it made, in the order it made them, and the files it wrote,
// each with what tells it from a file another program put there since (its device and inode, size and
// modification time once written). Filled on the session thread; the requester reads it once the reply came.
struct LocalWritten {
    struct File {
        std::string path;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modified_ns = 0;
    };
    std::mutex lock;
    std::vector<std::string> folders;
    std::vector<File> files;
};
using LocalLog = std::shared_ptr<LocalWritten>;

namespace sftp {

struct ListDir { std::string path; };
struct CreateDir { std::string path; };
struct Rename {
    std::string from;
    std::string to;
    // Put `from` in the place of an existing `to` in one step (the server's posix-rename): the plain rename of
    // the protocol never replaces an entry. Fails with sftp_text::no_posix_rename where the server lacks it.
    bool replace = false;
};
struct RemoveDir {
    std::string path;
    bool recursive = true; // false: only an empty folder goes
};
struct RemoveFile { std::string path; };
struct Canonicalize { std::string path; };
struct Upload {
    std::string local_path;
    std::string remote_path;
    CancelFlag cancel = make_cancel_flag();
    ProgressCallback progress;
    CreatedFlag created {};
    StrandedSink stranded {};
    UploadLog written {};
};
struct Download {
    std::string remote_path;
    std::string local_path;
    CancelFlag cancel = make_cancel_flag();
    ProgressCallback progress;
    CreatedFlag created {};
    LocalLog written {};
};
struct ReadFile { std::string path; uint64_t max_bytes = 0; };
struct WriteFile {
    std::string path;
    Bytes data;
    // Create the file and fail when the name is taken ("A file with that name already exists."), so a stale
    // listing never truncates a file; false writes the whole content of the file, creating it when needed.
    bool exclusive = false;
    // Write a hidden temporary beside the file (through a link, beside its target) with the file's mode, and
    // put it in the file's place only once every byte is written and the handle closed, so a failure half-way
    // leaves the file as it was. Written in place where that is impossible or would change the file: no
    // posix-rename on the server, the folder refuses the temporary, or the temporary gets another owner.
    bool replace = false;
    StrandedSink stranded {};
};
struct SetAttributes {
    std::string path;
    std::optional<uint32_t> permissions;
    std::optional<uint32_t> uid;
    std::optional<uint32_t> gid;
};

} // namespace sftp

// The variant index is the request's kind number (0 ListDir ... 10 SetAttributes).
using SftpRequest = std::variant<sftp::ListDir, sftp::CreateDir, sftp::Rename, sftp::RemoveDir, sftp::RemoveFile,
                                 sftp::Canonicalize, sftp::Upload, sftp::Download, sftp::ReadFile, sftp::WriteFile,
                                 sftp::SetAttributes>;

struct SftpEntry {
    std::string name;
    bool is_dir = false;
    std::optional<uint64_t> size;
    std::optional<uint64_t> modified;
    std::optional<uint32_t> permissions;
    std::optional<uint32_t> uid;
    std::optional<uint32_t> gid;
    std::optional<std::string> owner;
    std::optional<std::string> group;
};

namespace sftp {
struct Entries { std::vector<SftpEntry> entries; };
struct Path { std::string path; };
struct FileBytes { Bytes bytes; };
struct Done {};
} // namespace sftp

// Variant index is the reply kind (0 Entries, 1 Path, 2 Bytes, 3 Done).
using SftpResponse = std::variant<sftp::Entries, sftp::Path, sftp::FileBytes, sftp::Done>;

// A reply: the response, or an error whose message() is the text shown to the user.
using SftpReply = Result<SftpResponse>;

// The engine's own failure texts.
namespace sftp_text {
inline constexpr const char* cannot_delete_folder = "This folder cannot be deleted.";
inline constexpr const char* already_exists = "A file with that name already exists.";
inline constexpr const char* cannot_edit_folder = "Can't edit a folder.";
inline constexpr const char* too_large_to_edit = "This file is too large to edit.";
inline constexpr const char* cancelled = "cancelled";
inline constexpr const char* unavailable = "SFTP session is unavailable";
inline constexpr const char* unexpected_response = "unexpected SFTP response";
inline constexpr const char* invalid_remote_name = "the server sent an invalid file name";
// Limits that keep a hostile server from exhausting memory or stack through listings and folder walks.
inline constexpr const char* too_many_entries = "too many entries in remote folder";
inline constexpr const char* tree_too_many_entries = "too many entries in remote folder tree";
inline constexpr const char* tree_too_deep = "remote folder tree too deep";
// A download never writes through a symbolic link planted where its target should be.
inline constexpr const char* target_is_link = "A symbolic link with that name already exists.";
// Transfers copy regular files and folders only (links followed to those): a FIFO, a device or a socket would hang
// the session or never end. Shown after the path it names.
inline constexpr const char* not_file_or_folder = "not a regular file or folder";
inline constexpr const char* no_posix_rename = "the server cannot replace a file in one step";
inline constexpr const char* no_answer = "the SFTP server did not answer in time";
} // namespace sftp_text

// The requester's side of the reply-kind contract: the reply kind a request expects, or "unexpected SFTP response".
template<typename Expected>
Result<Expected> expect_response(SftpReply reply)
{
    if (!reply.has_value())
        return std::move(reply).error();
    if (auto* wanted = std::get_if<Expected>(&*reply))
        return std::move(*wanted);
    return fail(sftp_text::unexpected_response, ErrorKind::InvalidInput);
}

} // namespace vh::core
