// An asset's bytes: either built into the program, which live for the whole run and are used where they are, or a
// string of their own. Fonts are megabytes each; copying the built-in ones, and taking the copies' page faults,
// held up the first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vh::ui {

class AssetBytes {
public:
    AssetBytes(std::string owned) : m_owned(std::move(owned)) {}
    // The bytes must outlive every use: data built into the executable.
    static AssetBytes built_in(std::span<const uint8_t> bytes)
    {
        AssetBytes out { std::string() };
        out.m_built_in = reinterpret_cast<const char*>(bytes.data());
        out.m_built_in_size = bytes.size();
        return out;
    }

    // Stable while this object lives and is not moved from (a moved string may carry its bytes inline).
    const char* data() const { return m_built_in ? m_built_in : m_owned.data(); }
    size_t size() const { return m_built_in ? m_built_in_size : m_owned.size(); }
    std::string_view view() const { return { data(), size() }; }

private:
    std::string m_owned;
    const char* m_built_in { nullptr };
    size_t m_built_in_size { 0 };
};

} // namespace vh::ui
