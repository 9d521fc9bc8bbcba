// Actions: unit types named "namespace::Name" (`editor::MoveLeft`), registered once by name so key bindings and
// menus can build them from text. Dispatch goes along the focused path, then to the app's global handlers.
#pragma once

#include "base/result.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace vh::ui {

class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<Action> clone() const = 0;
    virtual std::type_index type() const = 0;
    // Actions are equal when they are of one type (they carry no data).
    bool equals(const Action& other) const { return type() == other.type(); }
};

// `struct MoveLeft : ActionOf<MoveLeft> { static constexpr std::string_view action_name = "editor::MoveLeft"; };`
template<typename T>
class ActionOf : public Action {
public:
    std::string_view name() const override { return T::action_name; }
    std::unique_ptr<Action> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
    std::type_index type() const override { return typeid(T); }
};

// name → builder. Builders ignore the JSON data (our actions carry none).
class ActionRegistry {
public:
    static ActionRegistry& instance();

    template<typename T>
    void register_action(std::vector<std::string> aliases = {})
    {
        add(std::string(T::action_name), typeid(T), [] { return std::unique_ptr<Action>(std::make_unique<T>()); },
            std::move(aliases));
    }
    vh::Result<std::unique_ptr<Action>> build(std::string_view name, std::string_view json_data = "null") const;
    bool is_registered(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    void add(std::string name, std::type_index type, std::unique_ptr<Action> (*build)(), std::vector<std::string> aliases);
    struct Entry {
        std::string name;
        std::type_index type;
        std::unique_ptr<Action> (*build)();
    };
    std::vector<Entry> m_entries;
    std::vector<std::pair<std::string, size_t>> m_aliases;
};

} // namespace vh::ui
