/*
 * Turns transfer counts, outcomes, leftovers and names into the numbers, labels and toasts the
 * browser shows, taking everything as arguments and keeping nothing between calls. A finished
 * batch goes through the result toast, which picks one of four endings and takes its title from
 * the same wording as a running one. The texts for a switch of accounts and for kept temporaries
 * only build strings and leave the showing to their caller. The remaining functions settle small
 * sums, such as a divider's bounds or the part of a name to select.
 */
#include "app/sftp/sftp_view_parts.h"

#include "app/components/app_button.h"
#include "app/components/keyed_toast.h"
#include "app/components/shared_helpers.h"
#include "app/sftp/sftp_view.h"
#include "app/ssh/entries.h"
#include "base/utf8.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

float transfer_progress_fraction(const TransferProgress& progress)
{
    // The three loads are relaxed and separate, so their values need not belong to the same
    // instant. That is enough for a fill, but not for deciding that a batch has ended.
    return file_transfers::transfer_progress({ progress.total_items,
                                               progress.completed_items.load(std::memory_order_relaxed),
                                               progress.bytes_done.load(std::memory_order_relaxed),
                                               progress.bytes_total.load(std::memory_order_relaxed) });
}

std::string transfer_toast_title(uint64_t uploads, uint64_t downloads, uint64_t copies, bool finished)
{
    uint64_t n = uploads + downloads + copies;
    // With no transfers at all n is 0 and this first test holds, giving the upload wording. Two
    // uploads and one download make n 3, which no single kind equals, so the title falls through
    // to the mixed one.
    if (uploads == n)
        return finished ? "Uploaded" : "Uploading";
    if (downloads == n)
        return finished ? "Downloaded" : "Downloading";
    if (copies == n)
        return finished ? "Copied" : "Copying";
    return finished ? "Transferred" : "Transferring";
}

std::string delete_name_label(std::string_view name) { return truncate_with_ellipsis(name, 48); }

void show_transfer_result_toast(const TransferBatchOutcome& outcome, ui::App& app, ui::Window* window)
{
    if (!window)
        window = app.active_window();
    AppToast toast;
    toast.key = primitives::ToastKey(std::string(sftp_transfer_toast_key));
    // What a cancel left behind is said after whatever else the toast says.
    auto left = cancel_leftover_message(outcome.left_after_cancel);
    auto with_left = [&](std::string text) { return left.empty() ? text : text.empty() ? left : text + " " + left; };
    if (!outcome.failure_title.empty()) {
        toast.kind = ToastKind::Error;
        toast.title = outcome.failure_title;
        // Without leftovers the optional message is passed on as it is, so none stays none; with
        // them, a missing message counts as empty and the leftovers stand alone.
        toast.message = left.empty() ? outcome.failure_message : with_left(outcome.failure_message.value_or(""));
        (void)show_app_toast(app, std::move(toast), window);
        return;
    }
    uint64_t n = outcome.uploads + outcome.downloads + outcome.copies;
    // Nothing was transferred but the cancel left something behind. This has to come before the
    // plain n == 0 case, which shows no toast at all.
    if (n == 0 && !left.empty()) {
        toast.kind = ToastKind::Info;
        toast.title = "Transfer cancelled";
        toast.message = left;
        (void)show_app_toast(app, std::move(toast), window);
        return;
    }
    if (n == 0) {
        if (window)
            dismiss_keyed_toast(*window, sftp_transfer_toast_key, app);
        return;
    }
    toast.kind = ToastKind::Success;
    toast.title = transfer_toast_title(outcome.uploads, outcome.downloads, outcome.copies, true);
    toast.message = with_left(n == 1 ? std::string("1 item") : std::to_string(n) + " items");
    (void)show_app_toast(app, std::move(toast), window);
}

ToastActions sftp_transfer_toast_cancel(ui::WeakEntity<SftpView> view)
{
    return [view](const primitives::ToastRenderContext&, ui::Window& window, ui::App& app) -> ui::AnyElement {
        auto look = ui::div()
                        .text_size(ui::rems(0.75f))
                        .h(ui::rems(1.5f))
                        .px(ui::rems(0.5f))
                        .rounded(6)
                        .on_click([view](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                            w.stop_propagation();
                            (void)view.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.cancel_all_transfers(w, cx); });
                        })
                        .child(ui::text("Cancel"));
        return app_button(with_pointer_cursor(std::move(look), app), "sftp-transfer-cancel", ButtonVariant::Outline, app)
            .render(window, app);
    };
}

std::optional<float> split_width_for_drag(float width, float x)
{
    constexpr float min_pane = 240;
    if (width - min_pane <= min_pane)
        return std::nullopt;
    // Past the check above, width - 240 is more than 240, so the bounds cannot cross. In a split
    // of 700, a drag to 600 gives 460 and one to 100 gives 240; a split of exactly 480 has already
    // returned none.
    return std::max(std::min(x, width - min_pane), min_pane);
}

size_t rename_selection_end(std::string_view name, bool is_folder)
{
    size_t dot = name.rfind('.');
    if (is_folder || dot == std::string_view::npos || dot == 0)
        return name.size();
    // "notes.tar.gz" has its last dot at byte 9, so "notes.tar" is selected and ".gz" is left
    // alone.
    return dot;
}

NoteText switched_transfers_text(const SwitchedTransfers& switched)
{
    auto items = [](const std::vector<std::string>& names, const char* one, const char* many) {
        return names.size() == 1 ? names.front() + one : std::to_string(names.size()) + many;
    };
    NoteText text;
    const size_t count = switched.stopped.size() + switched.finished.size();
    // A stopped transfer decides the title, while the count covers both lists: one stopped and one
    // finished give "Transfers stopped", with a sentence for each below.
    if (!switched.stopped.empty())
        text.title = count == 1 ? "Transfer stopped" : "Transfers stopped";
    else
        text.title = count == 1 ? "Transfer finished" : "Transfers finished";
    std::vector<std::string> sentences;
    if (!switched.stopped.empty())
        sentences.push_back(items(switched.stopped, " was", " items were") + " stopped when you switched accounts.");
    if (!switched.finished.empty())
        sentences.push_back(items(switched.finished, " had", " items had") + " finished when you switched accounts.");
    sentences.insert(sentences.end(), switched.left.begin(), switched.left.end());
    for (const auto& sentence : sentences)
        text.message += (text.message.empty() ? "" : " ") + sentence;
    return text;
}

std::string switched_leftover_sentence(const CancelLeftover& left, const std::string& host)
{
    auto name = display_name(final_name(left.destination).value_or(left.destination));
    const std::string on = " on " + host;
    if (!left.error) {
        // Why the clean-up kept what is there, then each temporary it could not remove and where.
        CancelLeftover kept = left;
        // The copy loses its file list, so the shared message gets only the rest; the files are
        // told below together with the host's name.
        kept.files_left.clear();
        std::string text = left.temporaries_only ? std::string() : cancel_leftover_message({ kept });
        auto sure = surely_left(left.files_left);
        if (!sure.empty())
            text += (text.empty() ? name + " left " : " It also left ") + left_files_text(sure) + on + ".";
        auto maybe = maybe_left_sentence(name, left.files_left, !text.empty(), on);
        return maybe.empty() ? text : text.empty() ? maybe : text + " " + maybe;
    }
    if (left.files_left.empty())
        return name + " left what it had written in " + display_name(left.destination) + on + ".";
    // Counted and sized: only what is surely there.
    auto sure = surely_left(left.files_left);
    std::string text;
    if (!sure.empty())
        text = name + " left " + std::to_string(sure.size()) + (sure.size() == 1 ? " file (" : " files (")
            + size_text(false, left_bytes(sure)) + ")" + on + ": " + left_files_text(sure) + ".";
    auto maybe = maybe_left_sentence(name, left.files_left, !text.empty(), on);
    return maybe.empty() ? text : text.empty() ? maybe : text + " " + maybe;
}

NoteText kept_temporaries_text(const std::vector<StrandedTemporary>& kept, const std::string& host)
{
    std::vector<LeftFile> files;
    for (const auto& record : kept) {
        // A path without a last part is used whole as its own name.
        auto name = final_name(record.path).value_or(record.path);
        files.push_back(LeftFile { folder_holding(record.path, name), name, 0, true });
    }
    NoteText text;
    text.title = kept.size() == 1 ? "Partly sent file kept" : "Partly sent files kept";
    text.message = "An earlier transfer left " + left_files_text(files) + " on " + host
        + (kept.size() == 1 ? ". It was kept: it could not be told from another file."
                            : ". They were kept: they could not be told from other files.");
    return text;
}

} // namespace vh::app
