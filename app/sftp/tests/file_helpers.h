// Reading and writing whole test files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vh::app::test {

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates an existing file; the parent folder must exist, and a failed write goes unreported.
inline void put(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vh::app::test
