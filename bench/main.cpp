// Runs the benchmark named by the base name of argv[0]: the build makes a link of each benchmark's name to this
// executable at the path its own executable had, so the scripts that run it are unchanged.
#include "bench/programs.h"
#include "base/program_by_name.h"

namespace {

constexpr vh::NamedProgram programs[] = {
    { "app_startup", app_startup_main },
    { "cmdk_filter", cmdk_filter_main },
    { "editor_highlight", editor_highlight_main },
    { "editor_large_file", editor_large_file_main },
    { "kdf_cost", kdf_cost_main },
    { "key_latency", key_latency_main },
    { "outside_input", outside_input_main },
    { "overlay_frames", overlay_frames_main },
    { "sftp_browser", sftp_browser_main },
    { "sftp_transfer", sftp_transfer_main },
    { "ssh_tab_cat", ssh_tab_cat_main },
    { "sync_first_pull", sync_first_pull_main },
    { "tab_bar_frame", tab_bar_frame_main },
    { "term_flood_memory", term_flood_memory_main },
    { "term_throughput", term_throughput_main },
    { "term_view_cat", term_view_cat_main },
    { "term_view_frame", term_view_frame_main },
    { "term_view_memory", term_view_memory_main },
    { "text_area_typing", text_area_typing_main },
    { "ui_frame", ui_frame_main },
    { "ui_text", ui_text_main },
    { "vault_lists", vault_lists_main },
    { "vault_load", vault_load_main },
};

} // namespace

int main(int argc, char** argv)
{
    return vh::run_program_named(programs, "benchmarks", argc, argv);
}
