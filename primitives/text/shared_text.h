// The text of a field: an immutable UTF-8 string shared by reference, so the undo history and the layout keep a
// copy of it for the price of a reference count. Every edit builds a new one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vh::primitives {

class SharedText {
public:
    SharedText() : m_text(empty_text()) {}
    SharedText(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    std::string_view view() const { return *m_text; }
    const std::string& str() const { return *m_text; }
    size_t size() const { return m_text->size(); }
    bool empty() const { return m_text->empty(); }
    // Same buffer: a cheap way to tell that nothing changed.
    bool same_buffer(const SharedText& o) const { return m_text == o.m_text; }
    bool operator==(const SharedText& o) const { return m_text == o.m_text || *m_text == *o.m_text; }

private:
    static const std::shared_ptr<const std::string>& empty_text()
    {
        static const auto empty = std::make_shared<const std::string>();
        return empty;
    }
    std::shared_ptr<const std::string> m_text;
};

} // namespace vh::primitives
