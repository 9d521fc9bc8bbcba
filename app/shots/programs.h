// The application's example programs, built into the one executable app_shots instead of one each: every one of
// them links most of the application, and the sanitized build held a copy of it per program. Each keeps its old
// name, under which main.cpp runs it.
#pragma once

int components_gallery_main(int argc, char** argv);
int dialogs_shot_main(int argc, char** argv);
int double_click_shot_main(int argc, char** argv);
int editor_shot_main(int argc, char** argv);
int editor_window_shot_main(int argc, char** argv);
int find_bar_shot_main(int argc, char** argv);
int hosts_window_shot_main(int argc, char** argv);
int snippet_package_shot_main(int argc, char** argv);
int list_page_shot_main(int argc, char** argv);
int other_device_main(int argc, char** argv);
int palette_shot_main(int argc, char** argv);
int permissions_dialog_shot_main(int argc, char** argv);
int register_account_main(int argc, char** argv);
int screen_png_main(int argc, char** argv);
int settings_shot_main(int argc, char** argv);
int small_window_shot_main(int argc, char** argv);
int sftp_browser_shot_main(int argc, char** argv);
int sftp_rows_shot_main(int argc, char** argv);
int startup_error_shot_main(int argc, char** argv);
int ssh_peers_main(int argc, char** argv);
int tab_bar_shots_main(int argc, char** argv);
int terminal_tab_shot_main(int argc, char** argv);
int workspace_window_shot_main(int argc, char** argv);
