/*
 * Keeps the workspace's view constructors as an app global, created empty on first access, and
 * runs one of them with a blank view as the fallback.
 */
#include "app/context/workspace_views.h"

namespace vh::app {

namespace {

struct EmptyView {
    ui::AnyElement render(ui::Window&, ui::Context<EmptyView>&) { return ui::AnyElement(""); }
};

} // namespace

WorkspaceViewConstructors& workspace_view_constructors(ui::App& app)
{
    if (!app.has_global<WorkspaceViewConstructors>())
        app.set_global(WorkspaceViewConstructors {});
    return app.global<WorkspaceViewConstructors>();
}

ui::AnyView construct_workspace_view(const WorkspaceViewConstructor& ctor, ui::Window& window, ui::App& app)
{
    // Two cases reach the fallback: no constructor is set, or the constructor returned an empty
    // view.
    if (ctor)
        if (ui::AnyView view = ctor(window, app))
            return view;
    return ui::AnyView(app.new_entity<EmptyView>([] { return EmptyView {}; }));
}

} // namespace vh::app
