// The content of the workspace's fixed "Vault" tab: a sidebar with the vault's four sections, each with a badge
// counting the items a sync conflict blocks, and the selected section's view beside it. Every selection builds
// a fresh section view from the constructors the program's set-up installed.
#pragma once

#include "app/vault/payload.h"
#include "base/uuid.h"
#include "ui/window.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vh::app {

struct VaultConflicts;

struct VaultSection {
    std::string_view label;
    std::string_view icon;
    std::vector<VaultItemKind> kinds;
};

// "Hosts", "Known hosts", "Keychain", "Snippets".
const std::array<VaultSection, 4>& vault_sections();

// How many conflicts block an item of the section (user preferences belong to no section).
size_t section_conflict_count(const VaultSection& section, const VaultConflicts& conflicts);

// Wider than this the sidebar shows labels and its footer.
inline constexpr float vault_sidebar_wide_above = 650;

// The Vault tab as an account that left the front had it: its section's view (its open dialogs with what was typed
// into them) and which section it was.
struct ParkedVaultSection {
    ui::AnyView view;
    size_t index { 0 };
    std::optional<Uuid> vault_id;
};

class VaultView {
public:
    // Starts on "Hosts" with a new view of it.
    VaultView(ui::Window& window, ui::Context<VaultView>& cx);

    // Replaces the section's view with a new one, also when it is already the selected section.
    void select_section(size_t index, ui::Window& window, ui::Context<VaultView>& cx);

    // Sets aside the section's view of the vault it was made for, in its place a new one that belongs to no vault
    // until the next selection; none when the view belongs to no vault (set aside already).
    std::optional<ParkedVaultSection> park_section(ui::Window& window, ui::Context<VaultView>& cx);
    // Brings a set-aside section back in front, as it was.
    void restore_section(ParkedVaultSection parked, ui::Context<VaultView>& cx);

    size_t active_section() const { return m_active_section; }
    const ui::AnyView& section_view() const { return m_section_view; }

    ui::AnyElement render(ui::Window& window, ui::Context<VaultView>& cx);

private:
    ui::AnyView m_section_view;
    std::optional<Uuid> m_section_vault; // the vault open when the section's view was made
    ui::Subscription m_conflicts_subscription;
    size_t m_active_section { 0 };
};

} // namespace vh::app
