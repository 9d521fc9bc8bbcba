#include "app/main/app_main.h"

#include "app/assets/app_assets.h"
#include "app/main/crash_reporting.h"
#include "app/main/logging.h"
#include "base/log.h"

namespace vh::app {

void app_main()
{
    init_logging();
    init_crash_reporting();
    // The UI application takes the asset source once the UI framework is in; until then the program stops here.
    AppAssets assets;
    log::info("vornhale::main", "no UI framework yet ({} embedded assets); exiting", assets.list("").size());
    shutdown_crash_reporting();
}

} // namespace vh::app
