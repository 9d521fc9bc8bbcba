#include "primitives/overlay/front_owner_edits.h"

#include "ui/window.h"

namespace vh::primitives {

namespace {
struct FrontOwnerDragEnd {};
} // namespace

void end_drags_with_front_owner(ui::App& app)
{
    if (app.has_global<FrontOwnerDragEnd>())
        return;
    app.set_global(FrontOwnerDragEnd {});
    app.observe_global<FrontOwner>([](ui::App& a) {
           // The pill that follows the pointer shows what the leaving owner dragged: it goes with the owner.
           for (ui::Window* window : a.windows())
               window->stop_active_drag();
       })
        .detach();
}

} // namespace vh::primitives
