/*
 * Asks the application's source for the owner on each read and remembers only the answer last
 * announced, so observers are told of changes alone.
 */
#include "primitives/overlay/front_owner.h"

#include "ui/app.h"

namespace vh::primitives {

std::string front_owner(ui::App& app)
{
    const FrontOwner* front = app.try_global<FrontOwner>();
    return front && front->source ? front->source(app) : std::string();
}

void set_front_owner_source(FrontOwnerSource source, ui::App& app)
{
    // Created once and then kept, so replacing the source does not lose `heard`.
    if (!app.has_global<FrontOwner>())
        app.set_global(FrontOwner {});
    app.global<FrontOwner>().source = std::move(source);
    front_owner_changed(app);
}

void front_owner_changed(ui::App& app)
{
    if (!app.has_global<FrontOwner>())
        return;
    std::string now = front_owner(app);
    FrontOwner& front = app.global<FrontOwner>();
    if (now == front.heard)
        return;
    // Stored before notifying, so asking again with the same answer stays silent.
    front.heard = std::move(now);
    app.notify_global<FrontOwner>();
}

} // namespace vh::primitives
