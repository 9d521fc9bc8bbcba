// Pieces of the browser's view that need no view state: the progress toast's fill and texts, the result toast,
// and the short name the delete question shows.
#pragma once

#include "app/components/toast_card.h"
#include "app/sftp/transfer.h"
#include "app/storage/stranded_temporaries.h"
#include "ui/entity.h"
#include "ui/window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

class SftpView;

// The toast's fill: the batch's counters read once and measured by the shared transfer progress rule.
float transfer_progress_fraction(const TransferProgress& progress);

// "Uploading", "Downloading", "Copying" when every transfer is of that kind, else "Transferring"; the result
// toast's "Uploaded", "Downloaded", "Copied", "Transferred" likewise.
std::string transfer_toast_title(uint64_t uploads, uint64_t downloads, uint64_t copies, bool finished);

// The name cut to its first 48 characters followed by "..." when longer.
std::string delete_name_label(std::string_view name);

// How much of a name the rename box selects when it opens (bytes from the start), as file managers do: a file's
// name up to its last extension, a folder's whole name, and a name whose only dot leads it (".bashrc") whole.
size_t rename_selection_end(std::string_view name, bool is_folder);

// The outcome of a batch: an error toast with its failure, a success toast with the count, or none at all; in
// `window`, the one that shows the progress toast (none: the active window).
void show_transfer_result_toast(const TransferBatchOutcome& outcome, ui::App& app, ui::Window* window = nullptr);

// What a switch to another account did to an account's transfers, told once it is back in front: the names of
// those it stopped and of those that had finished, and a sentence for each thing the stopped ones left behind.
struct SwitchedTransfers {
    std::vector<std::string> stopped;
    std::vector<std::string> finished;
    std::vector<std::string> left;
};
// A toast's title and message.
struct NoteText {
    std::string title;
    std::string message;
};
NoteText switched_transfers_text(const SwitchedTransfers& switched);
// The sentence for what a transfer stopped by the switch left at its destination on `host` (the saved host's
// name): the files its cut clean-up could not remove, or why the clean-up kept what is there.
std::string switched_leftover_sentence(const CancelLeftover& left, const std::string& host);

// The toast for the temporaries a sweep found on `host` (the saved host's name) and could not tell from another
// file: each by its name and folder, kept.
NoteText kept_temporaries_text(const std::vector<StrandedTemporary>& kept, const std::string& host);

// The left pane's width for a divider dragged to `x` across a split `width` wide: each pane keeps 240 px (the left
// bound wins); none when the split is too narrow for two such panes.
std::optional<float> split_width_for_drag(float width, float x);

// The progress toast's "Cancel" button: stops every running transfer of the view.
ToastActions sftp_transfer_toast_cancel(ui::WeakEntity<SftpView> view);

} // namespace vh::app
