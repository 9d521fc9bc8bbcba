#include "primitives/dialog/dialog_focus_chain.h"

#include "ui/app.h"
#include "ui/window.h"

#include <algorithm>
#include <vector>

namespace vh::primitives {

namespace {

struct DialogFocusEntry {
    ui::FocusId dialog_focus;
    ui::WeakFocusHandle handle; // a dialog dropped without finishing leaves an entry that expires with it
    std::optional<ui::FocusId> target;
};

struct DialogFocusChain {
    std::vector<DialogFocusEntry> entries;
};

DialogFocusChain& chain(ui::App& app)
{
    if (!app.has_global<DialogFocusChain>())
        app.set_global(DialogFocusChain {});
    return app.global<DialogFocusChain>();
}

} // namespace

std::optional<ui::FocusId> dialog_focus_target(ui::Window& window, ui::App& app)
{
    auto& entries = chain(app).entries;
    std::erase_if(entries, [](const DialogFocusEntry& e) { return !e.handle.upgrade(); });
    for (const auto& e : entries)
        if (window.contains_focused(e.dialog_focus))
            return e.target;
    return window.focused();
}

void remember_dialog_focus_target(const ui::FocusHandle& dialog_focus, std::optional<ui::FocusId> target, ui::App& app)
{
    chain(app).entries.push_back({ dialog_focus.id(), dialog_focus.downgrade(), target });
}

void forget_dialog_focus_target(ui::FocusId dialog_focus, ui::App& app)
{
    std::erase_if(chain(app).entries, [&](const DialogFocusEntry& e) { return e.dialog_focus == dialog_focus; });
}

} // namespace vh::primitives
