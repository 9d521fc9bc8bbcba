// Whose an open dialog is. Every opening carries the owner in front at that moment (front_owner.h) and acts for
// that owner or for nothing: while another owner is in front it is set aside (not drawn, unreachable by keys and
// pointer, kept as it was, back when its owner is in front again) or cancelled as its Cancel would (its dismiss
// handler runs, the view is dropped at once), as its anchor chose. A dialog opened with no owner in front, or
// marked the device's, has no owner and stays whoever is in front.
#pragma once

#include "ui/entity.h"
#include "ui/focus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {
class App;
class Window;
}

namespace vh::primitives {

enum class DialogOwnership : uint8_t {
    SetAside, // kept unseen while its owner is not in front
    Cancel,   // cancelled when its owner leaves the front: what it asks about does not outlive that
    Device,   // nobody's: belongs to the device and stays
};

// The live dialogs of one handle: the one drawn (the front owner's, or one of no owner) and those set aside.
// The typed cell (dialog_handle.h) gives the three steps that need the view's type.
class DialogCellCore {
public:
    struct Slot {
        std::string owner; // empty: nobody's
        DialogOwnership ownership { DialogOwnership::SetAside };
        ui::AnyEntity view;
        ui::FocusHandle focus { nullptr }; // the view's own
        uint64_t window_id { 0 };
        uint64_t opening { 0 }; // which opening of its handle it is (dialog_handle.h)
    };

    DialogCellCore() = default;
    DialogCellCore(const DialogCellCore&) = delete;
    DialogCellCore& operator=(const DialogCellCore&) = delete;
    virtual ~DialogCellCore();

    std::optional<Slot> shown;
    std::vector<Slot> aside;
    bool tracked { false };

    // The live slot of one opening, drawn or set aside; none once it has ended.
    const Slot* find_opening(uint64_t opening) const;

    // Runs the view's dismiss handler as its Cancel would (nothing when it is leaving already).
    virtual void cancel_view(const ui::AnyEntity& view, ui::App& app) = 0;
    virtual bool view_closing(const ui::AnyEntity& view, ui::App& app) const = 0;
    // The view is drawn again: its content takes the focus back, then `target` (what had it when it was set
    // aside) once the view is drawn.
    virtual void view_back(const ui::AnyEntity& view, std::optional<ui::FocusId> target, ui::App& app) = 0;
};

// How many frames a dialog back on screen tries to put the focus back where it was (its screen may still be
// coming in, its fields not yet focusable) before its content keeps the focus instead.
inline constexpr int focus_back_frames = 30;
// Run once the dialog is drawn again: each frame until `target` has the focus inside `dialog` (it may refuse it
// while its screen is still coming in). A target that takes the focus but is not drawn inside the dialog (a
// button's focus lives in its element state and is a new one now) leaves the focus to `content`. Stops once the
// dialog is not drawn.
void focus_back_in_frames(ui::FocusHandle dialog, ui::FocusId target, ui::FocusHandle content, ui::Window& window,
                          int frames_left = focus_back_frames);

// The owner an opening with this ownership carries now.
std::string dialog_owner_now(DialogOwnership ownership, ui::App& app);
// Puts a fresh opening in the cell as the one drawn, and keeps the cell in step with the owner in front from now.
void place_dialog(const std::shared_ptr<DialogCellCore>& cell, DialogCellCore::Slot slot, ui::App& app);
// Whether the drawn dialog may be drawn now (its owner is in front, or it has none).
bool dialog_drawn_now(const DialogCellCore& cell, ui::App& app);
// Brings every cell in step with the owner in front: the leaving owner's dialogs are set aside or cancelled, the
// new one's come back. Runs by itself when the owner in front changes.
void settle_dialog_owners(ui::App& app);
// Ends one opening that is set aside, as its Cancel would (its dismiss handler runs, the view is dropped at once:
// nothing of it is drawn to leave). Returns whether that opening was set aside.
bool end_set_aside(const std::shared_ptr<DialogCellCore>& cell, uint64_t opening, ui::App& app);
// Owners that left the device for good: every dialog of theirs, drawn or set aside, is cancelled and dropped.
void end_dialogs_of(const std::function<bool(const std::string& owner)>& gone, ui::App& app);

} // namespace vh::primitives
