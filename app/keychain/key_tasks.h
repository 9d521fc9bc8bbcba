// The key dialog's three background pipelines: generating a key pair, previewing a pasted key, and saving the form
// as a key record. The work runs on the background executor; results are applied on the UI thread through
// KeyDialogUpdates, which the key dialog implements. A dialog that is gone by then gets nothing.
#pragma once

#include "app/keychain/key_operations.h"
#include "base/result.h"
#include "base/uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::app {

// Where key work runs: the UI framework's background executor and its queue of UI-thread updates. Jobs share its
// ownership: one still running when the app's globals go (a key generated as the program quits) posts its result
// through it afterwards.
class KeyTaskExecutor {
public:
    virtual ~KeyTaskExecutor() = default;
    virtual void run_in_background(std::function<void()> job) = 0;
    virtual void run_on_ui(std::function<void()> update) = 0;
};

struct KeyPreview {
    std::string public_key;
    std::string fingerprint;
    bool is_encrypted { false };
    SshKeyType key_type { SshKeyType::Ed25519 };

    friend bool operator==(const KeyPreview&, const KeyPreview&) = default;
};

// What the pipelines change in the key dialog and its form. Called on the UI thread only.
class KeyDialogUpdates {
public:
    virtual ~KeyDialogUpdates() = default;

    // Sets the private key field's text through the form controller, which also runs its change listener.
    virtual void set_private_key_text(std::string text) = 0;
    virtual void set_private_key_error(std::string message) = 0;
    // Clears the errors of the private key and key type fields.
    virtual void clear_key_errors() = 0;
    // Fills the preview, or empties it with nullopt.
    virtual void set_preview(std::optional<KeyPreview> preview) = 0;
    virtual void set_generating(bool generating) = 0;
    // The latest text of the private key field that a preview was started for.
    virtual const std::string& preview_source() const = 0;
    virtual void rerender() = 0;

    // The save: the message goes on the private key field and becomes the form's message; the submit ends.
    virtual void fail_submit(std::string message) = 0;
    // The item id of the key being edited, none when creating.
    virtual std::optional<Uuid> editing_id() const = 0;
    // Writes the record as one upsert of kind "ssh_key" (the key being edited, or a new one) and closes the dialog;
    // a failed write is logged and comes back, and the dialog stays open.
    virtual Result<void> save_key(const SshKey& key) = 0;
};

// Generates a pair of the chosen type (the caller has set `generating`) and puts it into the form and the preview.
void key_generate_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog,
                       SshKeyType type);

// Inspects the text of the private key field; the result is applied only while the field still holds that text.
void key_preview_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog,
                      std::string text);

struct KeySubmit {
    KeyFormValues values;
    bool import_mode { false };
};

// The form's submit: protects a generated key with the typed passphrase, inspects the key, writes the record and
// closes the dialog; a key that cannot be read or protected keeps the dialog open with the error.
void key_save_task(std::shared_ptr<KeyTaskExecutor> executor, std::weak_ptr<KeyDialogUpdates> dialog, KeySubmit submit);

} // namespace vh::app
