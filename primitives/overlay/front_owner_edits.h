// Edits in place (a name typed into a listing's row, a tab's title) and drags in progress act for the owner in
// front when they began. When that owner changes (a lock, a switch, an account that leaves the device) an edit
// ends as its Escape would, never as its Enter, and a drag ends as a cancel. The change is heard in the update that
// made it, before the next frame takes the focus from the box, so the blur that follows finds nothing to commit;
// the user's own move of the focus elsewhere still commits. The owner of the boxes joins once; the application
// installs the end of drags once.
#pragma once

#include "primitives/overlay/front_owner.h"
#include "ui/app.h"

#include <utility>

namespace vh::primitives {

// For the life of the view: `cancel(V&, Context<V>&)` ends the view's open edits as Escape does whenever the owner
// in front changes (nothing open: it does nothing).
template<typename V, typename F>
void end_edits_with_front_owner(ui::Context<V>& cx, F cancel)
{
    cx.template observe_global<FrontOwner>([cancel = std::move(cancel)](V& view, ui::Context<V>& c) mutable {
          cancel(view, c);
          return true;
      })
        .detach();
}

// Every window's drag in progress stops, as a cancel, whenever the owner in front changes. Once per application.
void end_drags_with_front_owner(ui::App& app);

} // namespace vh::primitives
