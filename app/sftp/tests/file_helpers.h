// Reading and writing whole test files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace vh::app::test {

inline std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace vh::app::test
