#include "ui/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace vh::ui::unicode {

namespace {

// ICU iterates UTF-16; map its offsets back to UTF-8 bytes.
std::vector<size_t> boundaries(std::string_view utf8, bool words)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                                                 : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<size_t> out;
    if (U_FAILURE(status))
        return { 0, utf8.size() };
    it->setText(u);
    // UTF-16 index → UTF-8 byte offset.
    std::vector<size_t> byte_at(size_t(u.length()) + 1, utf8.size());
    size_t byte = 0;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        byte_at[size_t(i)] = byte;
        int32_t units = U16_LENGTH(c);
        if (units == 2)
            byte_at[size_t(i) + 1] = byte;
        byte += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += units;
    }
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        out.push_back(byte_at[size_t(p)]);
    return out;
}

} // namespace

std::vector<size_t> grapheme_boundaries(std::string_view utf8) { return boundaries(utf8, false); }
std::vector<size_t> word_boundaries(std::string_view utf8) { return boundaries(utf8, true); }

std::string to_lower(std::string_view utf8)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_white_space(uint32_t cp) { return u_isUWhiteSpace(UChar32(cp)); }

} // namespace vh::ui::unicode
