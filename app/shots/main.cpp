// Runs the example program named by the base name of argv[0]: the build makes a link of each program's name to this
// executable, where the program's own executable was, so the tests and scripts that run it are unchanged.
#include "app/shots/programs.h"
#include "base/program_by_name.h"

namespace {

constexpr vh::NamedProgram programs[] = {
    { "components_gallery", components_gallery_main },
    { "dialogs_shot", dialogs_shot_main },
    { "snippet_package_shot", snippet_package_shot_main },
    { "double_click_shot", double_click_shot_main },
    { "editor_shot", editor_shot_main },
    { "editor_window_shot", editor_window_shot_main },
    { "find_bar_shot", find_bar_shot_main },
    { "hosts_window_shot", hosts_window_shot_main },
    { "list_page_shot", list_page_shot_main },
    { "other_device", other_device_main },
    { "palette_shot", palette_shot_main },
    { "permissions_dialog_shot", permissions_dialog_shot_main },
    { "register_account", register_account_main },
    { "screen_png", screen_png_main },
    { "settings_shot", settings_shot_main },
    { "small_window_shot", small_window_shot_main },
    { "sftp_browser_shot", sftp_browser_shot_main },
    { "sftp_rows_shot", sftp_rows_shot_main },
    { "startup_error_shot", startup_error_shot_main },
    { "ssh_peers", ssh_peers_main },
    { "tab_bar_shots", tab_bar_shots_main },
    { "terminal_tab_shot", terminal_tab_shot_main },
    { "workspace_window_shot", workspace_window_shot_main },
};

} // namespace

int main(int argc, char** argv)
{
    return vh::run_program_named(programs, "app_shots", argc, argv);
}
