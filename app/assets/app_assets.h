// The program's embedded asset source: fonts, icons and images that the UI framework loads by path, plus the folder
// of theme documents the theme model reads. Everything is built into the executable; nothing is read from disk.
#pragma once

#include "app/assets/embedded_file.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::embedded {
std::span<const EmbeddedFile> app_assets();   // fonts/, icons/
std::span<const EmbeddedFile> themes();       // theme documents by file name
} // namespace vh::embedded

namespace vh::app {

// Every backslash becomes "/"; nothing else changes (no case folding, no "./" removal).
std::string normalize_asset_path(std::string_view path);

// Stateless: the tables are constant for the life of the process, so it may be used from any thread.
class AppAssets {
public:
    // The file at that path in the application's table, else in the widget library's; nothing when absent.
    std::optional<std::span<const uint8_t>> load(std::string_view path) const;

    // Every path beginning with the prefix: the application's in table order, then the widget library's icons.
    std::vector<std::string> list(std::string_view prefix) const;
};

// A theme document of the embedded theme folder by file name ("nord-dark.json"); nothing when absent or not UTF-8.
std::optional<std::string_view> embedded_theme_files(std::string_view name);

} // namespace vh::app
