#include "primitives/focus/focus_trap_manager.h"

#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "ui/app.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::primitives {

namespace {

class FocusTrapElement final : public ui::Element {
public:
    FocusTrapElement(ui::ElementId id, ui::FocusHandle handle, ui::AnyElement child)
        : m_id(std::move(id)), m_handle(std::move(handle)), m_child(std::move(child))
    {
    }
    std::optional<ui::ElementId> id() const override { return m_id; }
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override
    {
        FocusTrapManager::register_trap(window.current_global_id(), m_handle.downgrade(), app);
        return m_child.request_layout(window, app);
    }
    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override { m_child.prepaint(window, app); }
    void paint(ui::Bounds, ui::Window& window, ui::App& app) override { m_child.paint(window, app); }

private:
    ui::ElementId m_id;
    ui::FocusHandle m_handle;
    ui::AnyElement m_child;
};

void step_tab_focus(ui::App& app, bool forward)
{
    ui::Window* window = app.active_window();
    if (!window)
        return;
    cycle_focus(*window, FocusTrapManager::active_trap(*window, app), forward);
}

} // namespace

void FocusTrapManager::register_trap(const ui::GlobalElementId& key, ui::WeakFocusHandle handle, ui::App& app)
{
    auto& traps = app.global<FocusTrapManager>().m_traps;
    auto it = std::find_if(traps.begin(), traps.end(), [&](const Trap& t) { return t.key == key; });
    if (it != traps.end())
        it->handle = std::move(handle);
    else
        traps.push_back({ key, std::move(handle) });
    std::erase_if(traps, [](const Trap& t) { return !t.handle.upgrade(); });
}

std::optional<ui::FocusHandle> FocusTrapManager::active_trap(ui::Window& window, ui::App& app)
{
    const auto& traps = app.global<FocusTrapManager>().m_traps;
    std::optional<ui::FocusHandle> best;
    size_t depth = 0;
    for (const auto& t : traps) {
        auto h = t.handle.upgrade();
        if (!h || !h->contains_focused(window))
            continue;
        // The deeper element path is the inner trap.
        if (!best || t.key.path.size() > depth) {
            best = *h;
            depth = t.key.path.size();
        }
    }
    return best;
}

void install_tab_focus(ui::App& app)
{
    if (!app.has_global<FocusTrapManager>())
        app.set_global(FocusTrapManager {});
    app.on_action<TabNext>([](const TabNext&, ui::App& a) { step_tab_focus(a, true); }).detach();
    app.on_action<TabPrev>([](const TabPrev&, ui::App& a) { step_tab_focus(a, false); }).detach();
}

ui::AnyElement focus_trap(ui::ElementId id, ui::FocusHandle handle, ui::AnyElement child)
{
    return FocusTrapElement(std::move(id), std::move(handle), std::move(child));
}

void register_toggle_cmdk_listener(ui::App& app, std::function<void(ui::App&)> listener)
{
    app.on_action<ToggleCmdk>([listener = std::move(listener)](const ToggleCmdk&, ui::App& a) { listener(a); }).detach();
}

} // namespace vh::primitives
