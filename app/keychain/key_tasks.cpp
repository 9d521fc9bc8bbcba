/*
 * Runs the key dialog's slow work in the background and brings the results back to the UI thread.
 * Each task queues a job that holds the executor strongly and the dialog weakly, computes a result
 * from copied input, and passes it to deliver, which applies it if the dialog is still alive.
 * Dialog methods are therefore called only on the UI thread, including the one read key_save_task
 * makes before it queues its job.
 */
#include "app/keychain/key_tasks.h"

#include <string_view>

namespace vh::app {
namespace {

// Pasted keys often carry blank lines around them: "\n KEY \n" becomes "KEY". Text made of white
// space alone becomes an empty string.
std::string trim(std::string_view s)
{
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(space) - first + 1));
}

// Moves a background result to the UI thread and applies it while the dialog still exists.
template<typename T, typename Apply>
void deliver(KeyTaskExecutor& executor, std::weak_ptr<KeyDialogUpdates> dialog, T result, Apply apply)
{
    // The weak pointer is locked inside the UI update, not in the background job, so the dialog is
    // neither used nor kept alive off the UI thread. The update is stored in a std::function, so
    // the result and everything apply captures must be copyable.
    executor.run_on_ui([dialog = std::move(dialog), result = std::move(result), apply = std::move(apply)]() mutable {
        if (auto d = dialog.lock())
            apply(*d, std::move(result));
    });
}

// Keeps the text to be stored next to the inspection made from exactly that text.
struct SaveOutcome {
    std::string private_key;
    Result<KeyInspection> inspection;
};

} // namespace

void key_generate_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog,
                       SshKeyType type)
{
    executor->run_in_background([executor, dialog = std::move(dialog), type]() mutable {
        // The pair is generated while the arguments are evaluated, which is still on the
        // background thread; only the lambda runs on the UI thread.
        deliver(*executor, std::move(dialog), generate_key_pair(type),
                [type](KeyDialogUpdates& d, Result<GeneratedKeyPair> pair) {
                    if (!pair) {
                        d.set_private_key_error("Failed to generate key pair: " + pair.error().to_string());
                    } else {
                        // Setting the text also runs the field's change listener, so the errors
                        // are cleared and the preview is filled after it.
                        d.set_private_key_text(pair->private_key);
                        d.clear_key_errors();
                        d.set_preview(KeyPreview { pair->public_key, pair->fingerprint, false, type });
                    }
                    // Done for success and failure alike, otherwise a failed run would leave the
                    // dialog in its generating state.
                    d.set_generating(false);
                    d.rerender();
                });
    });
}

void key_preview_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog,
                      std::string text)
{
    executor->run_in_background([executor, dialog = std::move(dialog), text = std::move(text)]() mutable {
        // Only the inspection sees trimmed text. The original is kept for the comparison below,
        // which is against the field's untrimmed content.
        auto inspection = inspect_private_key(trim(text));
        deliver(*executor, std::move(dialog), std::move(inspection),
                [text = std::move(text)](KeyDialogUpdates& d, Result<KeyInspection> result) {
                    if (d.preview_source() != text)
                        return; // a newer edit owns the preview
                    if (result)
                        d.set_preview(KeyPreview { result->public_key, result->fingerprint, result->is_encrypted,
                                                  result->key_type });
                    else
                        d.set_preview(std::nullopt);
                    d.rerender();
                });
    });
}

void key_save_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog, KeySubmit submit)
{
    auto locked = dialog.lock();
    if (!locked)
        return;
    // A saved key being edited is stored as entered, like an import.
    const bool encrypt = !submit.import_mode && !locked->editing_id().has_value() && !submit.values.passphrase.empty();
    // Gives up the strong reference before the job is queued, so pending work does not keep a
    // closed dialog alive.
    locked.reset();

    executor->run_in_background([executor, dialog = std::move(dialog), submit = std::move(submit), encrypt]() mutable {
        std::string private_key = trim(submit.values.private_key);
        std::optional<Error> failure;
        if (encrypt) {
            auto encrypted = encrypt_private_key(private_key, submit.values.passphrase);
            if (encrypted)
                private_key = std::move(*encrypted);
            else
                failure = std::move(encrypted).error();
        }
        // Inspection follows encryption, so the record describes the stored text: a new key saved
        // with a passphrase has is_encrypted set and a public line without a comment. An
        // encryption error takes the place of the inspection and reaches the dialog by the same
        // path.
        auto inspection = failure ? Result<KeyInspection>(std::move(*failure)) : inspect_private_key(private_key);
        SaveOutcome outcome { std::move(private_key), std::move(inspection) };
        deliver(*executor, std::move(dialog), std::move(outcome),
                [values = std::move(submit.values)](KeyDialogUpdates& d, SaveOutcome outcome) {
                    if (!outcome.inspection) {
                        d.fail_submit(outcome.inspection.error().message());
                        return;
                    }
                    const SshKey key = key_form_submit_values(values, std::move(outcome.private_key),
                                                              *outcome.inspection);
                    // A failed write keeps the dialog open with what was typed; only a stored key closes it.
                    if (auto saved = d.save_key(key); !saved)
                        d.fail_submit(saved.error().message());
                });
    });
}

} // namespace vh::app
