// The compact rounded pill the title bar's status items (sync indicator, update chip) share.
#pragma once

#include "ui/div.h"

namespace vh::app {

ui::Div titlebar_pill(ui::App& app);

} // namespace vh::app
