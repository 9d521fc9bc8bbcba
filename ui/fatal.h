// Misuse of the UI framework (a nested update, a missing global, a state type clash) stops the program with a
// message that names the types involved, demangled.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace vh::ui {

[[noreturn]] void fatal(std::string_view message);

std::string demangle(const std::type_info& type);
std::string demangle_name(const char* mangled);

template<typename T>
std::string type_name() { return demangle(typeid(T)); }

} // namespace vh::ui
