#include "primitives/dialog/dialog_owner.h"

#include "primitives/dialog/dialog_focus_chain.h"
#include "primitives/overlay/front_owner.h"
#include "ui/app.h"
#include "ui/window.h"

#include <algorithm>
#include <map>

namespace vh::primitives {

namespace {

// Every cell that ever held a dialog, so a change of owner reaches the dialogs of views that are not drawn now.
struct DialogOwnerCells {
    std::vector<std::weak_ptr<DialogCellCore>> cells;
    // Where the focus was inside each dialog set aside that held it (by view), to put the caret back there.
    std::map<ui::EntityId, ui::FocusId> focus_kept;
};

std::vector<std::shared_ptr<DialogCellCore>> live_cells(ui::App& app)
{
    std::vector<std::shared_ptr<DialogCellCore>> live;
    auto* registry = app.try_global<DialogOwnerCells>();
    if (!registry)
        return live;
    std::erase_if(registry->cells, [](const std::weak_ptr<DialogCellCore>& c) { return c.expired(); });
    std::erase_if(registry->focus_kept, [&](const auto& kept) { return !app.entity_exists(kept.first); });
    for (const auto& weak : registry->cells)
        if (auto cell = weak.lock())
            live.push_back(std::move(cell));
    return live;
}

void refresh_window(const DialogCellCore::Slot& slot, ui::App& app)
{
    if (ui::Window* window = app.window_by_id(slot.window_id))
        window->refresh();
}

// A dialog taken off the screen keeps no key: what is typed next is meant for what is in front. Where the focus was
// is noted for a dialog that comes back.
void give_up_focus(const DialogCellCore::Slot& slot, ui::App& app, bool note = false)
{
    ui::Window* window = app.window_by_id(slot.window_id);
    if (!window || !slot.focus.contains_focused(*window))
        return;
    if (std::optional<ui::FocusId> focused = window->focused(); note && focused)
        app.global<DialogOwnerCells>().focus_kept[slot.view.id()] = *focused;
    window->blur();
}

// Back on screen, the dialog's content takes the focus when it is drawn, then the element that had it takes it
// back; a modal dialog on screen holds the keyboard.
void take_focus_back(const std::shared_ptr<DialogCellCore>& cell, const DialogCellCore::Slot& slot, ui::App& app)
{
    std::optional<ui::FocusId> target;
    auto& kept = app.global<DialogOwnerCells>().focus_kept;
    if (auto it = kept.find(slot.view.id()); it != kept.end()) {
        target = it->second;
        kept.erase(it);
    }
    cell->view_back(slot.view, target, app);
}

// The slot is out of its cell already: a handler that opens another dialog on the same handle finds it free.
void cancel_slot(DialogCellCore& cell, DialogCellCore::Slot slot, ui::App& app)
{
    give_up_focus(slot, app);
    app.global<DialogOwnerCells>().focus_kept.erase(slot.view.id());
    refresh_window(slot, app);
    forget_dialog_focus_target(slot.focus.id(), app);
    cell.cancel_view(slot.view, app);
}

// The drawn dialog of an owner no longer in front is set aside or cancelled.
void take_off_leaving(DialogCellCore& cell, const std::string& front, ui::App& app)
{
    if (cell.shown && !cell.shown->owner.empty() && cell.shown->owner != front) {
        DialogCellCore::Slot slot = std::move(*cell.shown);
        cell.shown.reset();
        // One already leaving has answered; it is not kept for later.
        if (slot.ownership == DialogOwnership::Cancel || cell.view_closing(slot.view, app)) {
            cancel_slot(cell, std::move(slot), app);
        } else {
            give_up_focus(slot, app, true);
            refresh_window(slot, app);
            cell.aside.push_back(std::move(slot));
        }
    }
}

void settle_cell(const std::shared_ptr<DialogCellCore>& cell, const std::string& front, ui::App& app)
{
    take_off_leaving(*cell, front, app);
    if (cell->shown || front.empty())
        return;
    auto back = std::find_if(cell->aside.begin(), cell->aside.end(), [&](const auto& s) { return s.owner == front; });
    if (back == cell->aside.end())
        return;
    cell->shown = std::move(*back);
    cell->aside.erase(back);
    refresh_window(*cell->shown, app);
    take_focus_back(cell, *cell->shown, app);
}

} // namespace

DialogCellCore::~DialogCellCore() = default;

const DialogCellCore::Slot* DialogCellCore::find_opening(uint64_t opening) const
{
    if (shown && shown->opening == opening)
        return &*shown;
    auto it = std::find_if(aside.begin(), aside.end(), [&](const Slot& s) { return s.opening == opening; });
    return it == aside.end() ? nullptr : &*it;
}

void focus_back_in_frames(ui::FocusHandle dialog, ui::FocusId target, ui::FocusHandle content, ui::Window& window,
                          int frames_left)
{
    window.on_next_frame([dialog, target, content, frames_left](ui::Window& w, ui::App&) {
        if (!w.is_rendered(dialog))
            return;
        if (w.focused() == target && dialog.contains_focused(w))
            return;
        if (w.focused() != target && frames_left > 0) {
            w.focus_id(target);
            focus_back_in_frames(dialog, target, content, w, frames_left - 1);
            return;
        }
        if (!dialog.contains_focused(w))
            content.focus(w);
    });
}

std::string dialog_owner_now(DialogOwnership ownership, ui::App& app)
{
    return ownership == DialogOwnership::Device ? std::string() : front_owner(app);
}

void place_dialog(const std::shared_ptr<DialogCellCore>& cell, DialogCellCore::Slot slot, ui::App& app)
{
    // Opened in the update that changed the owner in front, before the cells heard of it: the leaving owner's
    // dialog is not replaced, it is set aside first.
    if (cell->tracked)
        take_off_leaving(*cell, front_owner(app), app);
    cell->shown = std::move(slot);
    if (cell->tracked)
        return;
    cell->tracked = true;
    if (!app.has_global<DialogOwnerCells>()) {
        app.set_global(DialogOwnerCells {});
        app.observe_global<FrontOwner>([](ui::App& a) { settle_dialog_owners(a); }).detach();
    }
    app.global<DialogOwnerCells>().cells.push_back(cell);
}

bool dialog_drawn_now(const DialogCellCore& cell, ui::App& app)
{
    return cell.shown && (cell.shown->owner.empty() || cell.shown->owner == front_owner(app));
}

void settle_dialog_owners(ui::App& app)
{
    const std::string front = front_owner(app);
    for (const auto& cell : live_cells(app))
        settle_cell(cell, front, app);
}

bool end_set_aside(const std::shared_ptr<DialogCellCore>& cell, uint64_t opening, ui::App& app)
{
    auto it = std::find_if(cell->aside.begin(), cell->aside.end(), [&](const auto& s) { return s.opening == opening; });
    if (it == cell->aside.end())
        return false;
    DialogCellCore::Slot slot = std::move(*it);
    cell->aside.erase(it);
    cancel_slot(*cell, std::move(slot), app);
    return true;
}

void end_dialogs_of(const std::function<bool(const std::string& owner)>& gone, ui::App& app)
{
    auto ends = [&](const DialogCellCore::Slot& s) { return !s.owner.empty() && gone(s.owner); };
    for (const auto& cell : live_cells(app)) {
        std::vector<DialogCellCore::Slot> ending;
        for (auto it = cell->aside.begin(); it != cell->aside.end();) {
            if (ends(*it)) {
                ending.push_back(std::move(*it));
                it = cell->aside.erase(it);
            } else {
                ++it;
            }
        }
        if (cell->shown && ends(*cell->shown)) {
            ending.push_back(std::move(*cell->shown));
            cell->shown.reset();
        }
        for (auto& slot : ending)
            cancel_slot(*cell, std::move(slot), app);
    }
}

} // namespace vh::primitives
