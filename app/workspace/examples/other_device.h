// Another device of an account for the real-window tests: signs in as a new device and pushes vault items through
// the sync API, as another installation would. A host whose name the vault has already is changed at its current
// server version (so a device that changed it meanwhile meets a conflict); every other item is created.
#pragma once

#include "app/vault/payload.h"
#include "base/json.h"
#include "base/uuid.h"

#include <optional>
#include <string>
#include <vector>

struct OtherDeviceItem {
    vh::app::VaultItemKind kind;
    vh::json::Value content;
    std::optional<vh::Uuid> id; // none: a new one
    // Sealed with a key of its own, as a device on another key or a newer format would write it: the account's
    // other devices cannot read it.
    bool unreadable = false;
};

// 0 once every item is on the server (each host printed as "pushed NAME version N"); otherwise the failed step is on
// standard error.
int push_as_other_device(const std::string& base, const std::string& username, const std::string& password,
                         std::vector<OtherDeviceItem> items);
