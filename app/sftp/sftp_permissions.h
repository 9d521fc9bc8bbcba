// The browser's permissions dialog: the handle it keeps and the request waiting for the dialog to open.
#pragma once

#include "app/sftp_editor/permissions_dialog.h"

#include <memory>
#include <optional>

namespace vh::app {

struct SftpPermissionsSlot {
    std::shared_ptr<const primitives::DialogHandle<PermissionsDialog>> dialog =
        std::make_shared<const primitives::DialogHandle<PermissionsDialog>>();
    std::shared_ptr<std::optional<PermissionsRequest>> pending = std::make_shared<std::optional<PermissionsRequest>>();
};

} // namespace vh::app
