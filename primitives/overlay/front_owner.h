// The account in front, as the overlay layers see it: an opaque id, empty while none is (the device's own
// screens). The application gives the source once, so every reader gets the answer of this very moment, and says
// when the answer may have changed; observers of `FrontOwner` then hear of each real change. Toasts and dialogs
// of an owner that is not in front wait unseen.
#pragma once

#include <functional>
#include <string>

namespace vh::ui {
class App;
}

namespace vh::primitives {

using FrontOwnerSource = std::function<std::string(ui::App&)>;

struct FrontOwner {
    FrontOwnerSource source;
    std::string heard; // the answer the observers last heard of
};

// The owner in front now; empty without a source.
std::string front_owner(ui::App& app);
// Replaces the source and tells the observers when the answer changed with it.
void set_front_owner_source(FrontOwnerSource source, ui::App& app);
// Asks the source again; the observers of `FrontOwner` hear of it (after the update) when the answer changed.
void front_owner_changed(ui::App& app);

} // namespace vh::primitives
