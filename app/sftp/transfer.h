// Transfers of the browser: the records a plan produces, the batch worker that carries them out one after another
// on the background executor, and the planning step that names destinations and refuses copies into themselves.
#pragma once

#include "vornhale_core/ssh/session.h"

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vh::app {

using PaneIndex = uint8_t; // 0 left, 1 right

namespace route {
struct Upload {
    core::SshSessionHandle target;
    core::StrandedSink stranded {}; // the target host's record of temporaries left behind
};
struct Download {
    core::SshSessionHandle source;
};
struct Local {};
struct RemoteToRemote {
    core::SshSessionHandle source;
    core::SshSessionHandle target;
    core::StrandedSink stranded {}; // as Upload's, for the target
};
} // namespace route
using TransferRoute = std::variant<route::Upload, route::Download, route::Local, route::RemoteToRemote>;

struct SftpTransfer {
    std::string source;
    std::string destination;
    TransferRoute route;
    PaneIndex target_side = 0;
    bool is_folder = false;
    core::CancelFlag cancel_flag; // added when the batch starts
};

// Written by the worker and the engine's session thread, read by the toast at each redraw: every field is an
// atomic (relaxed: each is a counter on its own and orders no other data).
struct TransferProgress {
    explicit TransferProgress(uint64_t items) : total_items(items) {}
    const uint64_t total_items;
    std::atomic<uint64_t> completed_items { 0 };
    std::atomic<uint64_t> bytes_done { 0 };
    std::atomic<uint64_t> bytes_total { 0 };
};

// A file a cancelled upload left on the server: where it is, its size, and whether it is a hidden temporary the
// upload was still writing when it stopped (of the size the writes are known to have reached at most). A temporary
// that may be gone is one whose last request went out unanswered: every byte had landed, so the server may have
// renamed it onto its final name, or nothing was known written, so it may never have been made.
struct LeftFile {
    std::string folder;
    std::string name;
    uint64_t size = 0;
    bool temporary = false;
    bool may_be_gone = false;
    bool operator==(const LeftFile&) const = default;
};

// A cancelled transfer whose clean-up left something at its destination: folders holding what others put there, a
// file another program put in the place of the one written, an upload the server had finished, files it could not
// tell from others', files whose sources changed while they were sent, or, when the clean-up itself failed, what it
// could not remove. Any of them may come with the temporaries the upload could not remove.
struct CancelLeftover {
    std::string destination;
    std::optional<std::string> error {}; // the clean-up's failure
    bool replaced_file = false;       // the destination is a file that is no longer the one the transfer wrote
    bool finished = false;            // the upload had taken its final name before the cancel: it is whole
    bool unsure = false;              // files that may be the transfer's were kept: they could not be read back
    bool source_changed = false;      // files were kept: their sources changed while they were sent
    bool temporaries_only = false;    // nothing but `files_left`'s temporaries stayed
    // With `error`, of an upload: the files it wrote that are still on the server; and with or without, the
    // hidden temporaries it could not remove.
    std::vector<LeftFile> files_left {};
};

struct TransferBatchOutcome {
    std::string failure_title;
    std::optional<std::string> failure_message;
    uint64_t uploads = 0;
    uint64_t downloads = 0;
    uint64_t copies = 0;
    std::set<PaneIndex> sides_to_refresh;
    std::vector<CancelLeftover> left_after_cancel;
    std::vector<std::string> finished; // the destinations of the transfers that completed
};

// The sentence the result toast adds for what cancelled transfers left behind; empty when they left nothing.
std::string cancel_leftover_message(const std::vector<CancelLeftover>& left);
// The files left, by folder in the order met: "a.txt and the partly sent .b.txt.x1y2z3.part in /srv/up; c.txt in
// /srv/up/sub".
std::string left_files_text(const std::vector<LeftFile>& files);
// The files surely left: all but the temporaries that may be gone.
std::vector<LeftFile> surely_left(const std::vector<LeftFile>& files);
// The sentence for the temporaries among `files` that may be gone, each list followed by `where` (" on host"): "It
// may also have left .b.txt.x1y2z3.part in /srv/up." after another sentence about `name`, else "b.txt may have
// left …"; empty when there are none.
std::string maybe_left_sentence(const std::string& name, const std::vector<LeftFile>& files, bool after_another,
                                const std::string& where = {});
uint64_t left_bytes(const std::vector<LeftFile>& files);
// The folder of a remote path whose final component is `name`, as a listing asks for it ("." for a bare name).
std::string folder_holding(const std::string& path, const std::string& name);

// Runs every transfer in order; never called on the UI thread. A cancelled transfer's clean-up removes only what
// that transfer made itself: an entry that was at the destination before always stays; of any transfer
// only the files it wrote go while each is still the file it wrote, and the folders it made once they are empty.
TransferBatchOutcome run_transfer_batch(std::vector<SftpTransfer> transfers, const std::shared_ptr<TransferProgress>& progress);

// A private staging folder (0700) for a copy between two hosts: ".tmp" and six letters or digits under $TMPDIR
// or /tmp.
Result<std::string> make_staging_folder();

// ---- planning ----

struct PlanInput {
    std::string path;
    bool is_folder = false;
};
struct TransferPlan {
    std::vector<SftpTransfer> transfers;
    bool refused_into_itself = false; // at least one input was a copy into itself
};
// Destinations are the target folder joined with each source's final name; sources without one are skipped.
TransferPlan plan_transfers(const std::vector<PlanInput>& inputs, PaneIndex target_side, const std::string& target_folder,
                            const TransferRoute& route, bool check_into_itself);
// False when `source` has no final name or placing it into `folder` would be a copy into itself.
bool can_place_into(const std::string& source, const std::string& folder);

namespace transfer_titles {
inline constexpr const char* upload = "Could not upload";
inline constexpr const char* download = "Could not download";
inline constexpr const char* copy = "Could not copy";
inline constexpr const char* transfer = "Could not transfer";
} // namespace transfer_titles

} // namespace vh::app
