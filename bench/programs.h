// The benchmarks, built into the one executable bench-build/benchmarks instead of one each: the compiler then reads
// the headers they share once a batch, not once a benchmark. Each keeps its old name and path (a link under bench/),
// under which main.cpp runs it.
#pragma once

int app_startup_main(int argc, char** argv);
int cmdk_filter_main(int argc, char** argv);
int editor_highlight_main(int argc, char** argv);
int editor_large_file_main(int argc, char** argv);
int kdf_cost_main(int argc, char** argv);
int key_latency_main(int argc, char** argv);
int outside_input_main(int argc, char** argv);
int overlay_frames_main(int argc, char** argv);
int sftp_browser_main(int argc, char** argv);
int sftp_transfer_main(int argc, char** argv);
int ssh_tab_cat_main(int argc, char** argv);
int sync_first_pull_main(int argc, char** argv);
int tab_bar_frame_main(int argc, char** argv);
int term_flood_memory_main(int argc, char** argv);
int term_throughput_main(int argc, char** argv);
int term_view_cat_main(int argc, char** argv);
int term_view_frame_main(int argc, char** argv);
int term_view_memory_main(int argc, char** argv);
int text_area_typing_main(int argc, char** argv);
int ui_frame_main(int argc, char** argv);
int ui_text_main(int argc, char** argv);
int vault_lists_main(int argc, char** argv);
int vault_load_main(int argc, char** argv);
