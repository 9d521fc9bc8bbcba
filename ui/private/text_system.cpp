// Shaping with HarfBuzz (cluster values are UTF-8 byte offsets), font lookup and fallback through fontconfig, and
// drawing with QRawFont loaded from the very same font bytes, so glyph ids always match.
#include "ui/text_system.h"
#include "ui/font_configuration.h"
#include "ui/private/window_state.h"

#include "base/log.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::ui {

namespace {

// The width of M when there is no font or the font has no M. It is a fixed pixel count and does
// not grow with the font size.
constexpr Pixels missing_m_advance = 9.0f;

// A font's bytes: data handed to us (built into the program, or a string of its own), or a read-only mapping of a
// font file, whose pages come in only as the tables and glyphs in them are used (a CJK fallback file is megabytes;
// reading it whole stalled the first frame that needed it).
class FontData {
public:
    explicit FontData(AssetBytes bytes) : m_given(std::move(bytes)) {}
    // Returns null when the file cannot be opened, is empty or cannot be mapped, so callers test
    // the pointer before building a face on it.
    static std::shared_ptr<const FontData> map_file(const std::string& path)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        void* mapped = MAP_FAILED;
        // mmap refuses a length of zero, so an empty file keeps the MAP_FAILED default and takes
        // the failure path. The descriptor can be closed straight after, as the mapping does not
        // depend on it.
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            return nullptr;
        auto out = std::shared_ptr<FontData>(new FontData(AssetBytes(std::string())));
        out->m_mapped = mapped;
        out->m_mapped_size = size_t(st.st_size);
        return out;
    }
    // A copy would hold the same mapping and unmap it a second time in its destructor.
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
    ~FontData()
    {
        if (m_mapped)
            ::munmap(m_mapped, m_mapped_size);
    }
    // data() and size() choose by the same test, so the pointer and the length belong to the same
    // source.
    const char* data() const { return m_mapped ? static_cast<const char*>(m_mapped) : m_given.data(); }
    size_t size() const { return m_mapped ? m_mapped_size : m_given.size(); }

private:
    AssetBytes m_given;
    void* m_mapped { nullptr };
    size_t m_mapped_size { 0 };
};

// One font face seen through two libraries: HarfBuzz objects for shaping and QRawFont objects for
// drawing, both reading the memory held by `bytes`. Because `bytes` is declared first it is
// destroyed last, after the destructor body has released the HarfBuzz objects and after `raw` is
// gone.
struct Face {
    std::shared_ptr<const FontData> bytes;
    hb_blob_t* blob { nullptr };
    hb_face_t* face { nullptr };
    hb_font_t* font { nullptr };
    unsigned upem { 1000 };
    std::string family;
    int weight { 400 };
    bool italic { false };
    std::map<int, QRawFont> raw; // by pixel size × 64

    ~Face()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            hb_face_destroy(face);
        if (blob)
            hb_blob_destroy(blob);
    }
    bool covers(uint32_t cp) const
    {
        // Glyph 0 is the font's missing-glyph box, so a mapping to it counts as not covered.
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(font, cp, &g) && g != 0;
    }
    const QRawFont& raw_font(Pixels size)
    {
        // Sizes are rounded to 1/64 px for the lookup: 13.5 gives key 864, and a size that rounds
        // to the same key gets the font made for the first one. References into a std::map stay
        // valid as more sizes are added.
        int key = int(std::lround(size * 64));
        auto it = raw.find(key);
        if (it == raw.end()) {
            wait_for_font_configuration(); // Qt's font engine reads it for its rendering options
            // fromRawData does not copy, so the QRawFont reads the memory of `bytes` directly;
            // that memory must outlive it.
            QRawFont f(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())), size);
            it = raw.emplace(key, std::move(f)).first;
        }
        return it->second;
    }
};

std::string lower(std::string s)
{
    // tolower needs a value in the unsigned char range; a negative char from a UTF-8 name would be
    // undefined behaviour without the cast.
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string read_name(hb_face_t* face, hb_ot_name_id_t id)
{
    unsigned len = 0;
    // Called without a buffer, HarfBuzz returns the length of the name in bytes, terminator not
    // counted.
    len = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
    if (len == 0)
        return {};
    std::string out(len + 1, '\0');
    // `size` goes in as the buffer's capacity, terminator included, and comes back as the number
    // of bytes written without it, so the resize trims the NUL.
    unsigned size = len + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, out.data());
    out.resize(size);
    return out;
}

// Builds blob, face and font over the given bytes, then reads the family, weight and slant that
// resolve later compares. `index` picks the face inside a collection file.
std::unique_ptr<Face> make_face(std::shared_ptr<const FontData> bytes, unsigned index)
{
    auto f = std::make_unique<Face>();
    f->bytes = std::move(bytes);
    // HarfBuzz gets a read-only view and no destroy callback, so ownership stays with f->bytes.
    // That is why the shared pointer is stored in the Face first.
    f->blob = hb_blob_create(f->bytes->data(), unsigned(f->bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f->face = hb_face_create(f->blob, index);
    // hb_face_create does not return null for data it cannot read; it gives an empty face, which
    // shows up here as zero glyphs.
    if (hb_face_get_glyph_count(f->face) == 0)
        return nullptr;
    f->upem = hb_face_get_upem(f->face);
    f->font = hb_font_create(f->face);
    // With the scale equal to the units per em, positions come back in font units and one HarfBuzz
    // font serves different pixel sizes: 600 units at 1000 per em and 16 px is 600 × 16 / 1000 =
    // 9.6 px.
    hb_font_set_scale(f->font, int(f->upem), int(f->upem));
    // The typographic family groups weights under one name, where the older family name may carry
    // the weight in it. It is tried first so that resolve can choose among the weights of one
    // family.
    f->family = read_name(f->face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (f->family.empty())
        f->family = read_name(f->face, HB_OT_NAME_ID_FONT_FAMILY);
    f->weight = int(hb_style_get_value(f->font, HB_STYLE_TAG_WEIGHT));
    f->italic = hb_style_get_value(f->font, HB_STYLE_TAG_ITALIC) > 0;
    return f;
}

// Decodes one code point; invalid bytes become U+FFFD of length 1.
uint32_t decode_utf8(std::string_view s, size_t i, size_t& len)
{
    auto b = static_cast<unsigned char>(s[i]);
    // Tests the bounds before reading, so a sequence cut off by the end of the text fails here and
    // falls through to the one-byte result.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (b < 0x80) {
        len = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0 && cont(1)) {
        len = 2;
        return ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        // E2 82 AC, the euro sign, gives 0x2000 | 0x80 | 0x2C = U+20AC.
        return ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    }
    if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        return ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    }
    // A length of 1 keeps callers moving: they add `len` to their position and would loop for ever
    // on 0.
    len = 1;
    return 0xFFFD;
}

// Code points that continue the cluster before them (marks, joiners, selectors, skin tones).
bool continues_cluster(uint32_t cp)
{
    // These are listed because the category test below does not catch them all: the joiner is a
    // format character and the skin tones are symbols, not marks.
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0100 && cp <= 0xE01EF))
        return true;
    int8_t cat = u_charType(UChar32(cp));
    return cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK;
}

// Cells taken in a line with a forced advance: 2 for East Asian wide and fullwidth characters, 1
// for the rest, ambiguous ones included. is_cjk reuses it, so a change here also moves line
// breaks.
int cell_width(uint32_t cp)
{
    int ea = u_getIntPropertyValue(UChar32(cp), UCHAR_EAST_ASIAN_WIDTH);
    return (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
}

} // namespace

// The faces and the lookups that lead to them. Faces are appended and not removed, so an id stays
// good for the life of the system, and 0 is left free to mean no font.
struct TextSystem::Impl {
    std::vector<std::unique_ptr<Face>> faces; // FontId = index + 1
    std::vector<uint32_t> registered;         // faces added from memory
    std::map<std::tuple<std::string, int, bool>, FontId> resolved;
    std::unordered_map<std::string, FontId> by_path;
    std::unordered_map<std::string, std::shared_ptr<const FontData>> mapped_files;
    std::unordered_map<uint32_t, FontId> system_fallback;
    std::optional<std::string> symbol_family;
    // A change in this number tells LineLayoutCache that its shaped lines are stale.
    uint64_t fonts_generation { 0 };
    bool fc_ready { false };

    // Needs a real id: for 0 the index wraps round to a huge value and at() throws.
    Face& face(FontId id) { return *faces.at(id.value - 1); }

    FontId add_face(std::unique_ptr<Face> f)
    {
        // Pushed first, so that the new size is the index plus one, which is the id.
        faces.push_back(std::move(f));
        return FontId { uint32_t(faces.size()) };
    }

    FontId load_path(const std::string& path, unsigned index)
    {
        // The face index is part of the key: two faces of one collection are separate entries,
        // `path#0` and `path#1`, with their own ids.
        std::string key = path + "#" + std::to_string(index);
        if (auto it = by_path.find(key); it != by_path.end())
            return it->second;
        // The faces of one collection file share its mapping.
        std::shared_ptr<const FontData> bytes;
        if (auto it = mapped_files.find(path); it != mapped_files.end())
            bytes = it->second;
        else if ((bytes = FontData::map_file(path)))
            mapped_files.emplace(path, bytes);
        if (!bytes)
            return {};
        auto f = make_face(std::move(bytes), index);
        if (!f)
            return {};
        FontId id = add_face(std::move(f));
        by_path[key] = id;
        return id;
    }

    void init_fc()
    {
        if (!fc_ready) {
            wait_for_font_configuration();
            fc_ready = true;
        }
    }

    // Asks fontconfig for its closest font. The match need not have the family or the characters
    // asked for, so fallback_for checks coverage itself.
    FontId match_fc(const std::string& family, int weight, bool italic, FcCharSet* charset)
    {
        init_fc();
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // FC_WEIGHT uses fontconfig's own scale, so an OpenType weight is converted first: 400
        // becomes 80.
        FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (charset)
            FcPatternAddCharSet(pat, FC_CHARSET, charset);
        // FcFontMatch expects a pattern that has been through both substitutions: the first
        // applies configured rules such as aliases, the second fills in defaults.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pat, &result);
        FontId id;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                // `file` points into `match`, so the face is loaded before the pattern is
                // destroyed.
                id = load_path(reinterpret_cast<const char*>(file), unsigned(index));
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
        return id;
    }

    // Looks in three places in turn: fonts registered from memory, the fontconfig match for the
    // family, then the match for sans-serif. The result is still id 0 when none of them gives a
    // face.
    FontId resolve(const std::string& family, int weight, bool italic)
    {
        auto key = std::tuple { lower(family), weight, italic };
        if (auto it = resolved.find(key); it != resolved.end())
            return it->second;
        FontId best;
        int best_score = 1 << 30;
        for (uint32_t idx : registered) {
            Face& f = *faces[idx];
            if (lower(f.family) != std::get<0>(key))
                continue;
            // Slant outweighs weight: for upright 700, a 400 upright face scores 300 and a 700
            // italic one 1000, so the upright face wins. A tie keeps the face registered first.
            int score = std::abs(f.weight - weight) + (f.italic != italic ? 1000 : 0);
            if (score < best_score) {
                best_score = score;
                best = FontId { idx + 1 };
            }
        }
        if (best.value == 0)
            best = match_fc(family, weight, italic, nullptr);
        if (best.value == 0)
            best = match_fc("sans-serif", weight, italic, nullptr);
        // An empty result is remembered as well; add_fonts clears the map so that such names are
        // tried again.
        resolved[key] = best;
        return best;
    }

    FontId fallback_for(uint32_t cp, int weight, bool italic)
    {
        // Id 0 is kept like a found font, so a character without a fallback is not searched for
        // again.
        if (auto it = system_fallback.find(cp); it != system_fallback.end())
            return it->second;
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, cp);
        FontId id = match_fc("sans-serif", weight, italic, cs);
        FcCharSetDestroy(cs);
        // Without this test shape_line would leave the primary font for one that lacks the
        // character too.
        if (id.value && !face(id).covers(cp))
            id = {};
        system_fallback[cp] = id;
        return id;
    }

    // The font chain of a run: its font, its fallbacks, the symbol font.
    std::vector<FontId> chain(const Font& font)
    {
        bool italic = font.style == FontStyle::Italic;
        // The first entry is present even when it is id 0; shape_line relies on that when it takes
        // front() as the primary font. Order is priority: the first font that covers a character
        // gets it.
        std::vector<FontId> out { resolve(font.family, font.weight, italic) };
        for (auto& fb : font.fallbacks)
            out.push_back(resolve(fb, font.weight, italic));
        if (symbol_family)
            out.push_back(resolve(*symbol_family, font.weight, italic));
        return out;
    }

    FontMetrics metrics(FontId id, Pixels size)
    {
        FontMetrics m;
        // Without a font the line still gets a height: at 20 px, an ascent of 16 and a descent of
        // 4.
        if (id.value == 0)
            return { size * 0.8f, size * 0.2f, 0, missing_m_advance };
        Face& f = face(id);
        float scale = size / float(f.upem);
        hb_font_extents_t ext {};
        hb_font_get_h_extents(f.font, &ext);
        m.ascent = ext.ascender * scale;
        // HarfBuzz gives the descender as a negative number below the baseline; descent here is a
        // positive distance.
        m.descent = -ext.descender * scale;
        m.line_gap = ext.line_gap * scale;
        hb_codepoint_t g = 0;
        if (hb_font_get_nominal_glyph(f.font, 'M', &g) && g != 0)
            m.advance_m = hb_font_get_glyph_h_advance(f.font, g) * scale;
        else
            m.advance_m = missing_m_advance;
        return m;
    }
};

TextSystem::TextSystem() : m_impl(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

TextSystem& TextSystem::instance()
{
    static TextSystem* system = new TextSystem(); // lives for the process: QRawFonts reference its bytes
    return *system;
}

vh::Result<void> TextSystem::add_fonts(std::vector<AssetBytes> fonts)
{
    for (size_t i = 0; i < fonts.size(); ++i) {
        auto f = make_face(std::make_shared<const FontData>(std::move(fonts[i])), 0);
        if (!f)
            return vh::fail("font " + std::to_string(i) + " is not a font file", vh::ErrorKind::InvalidInput);
        // Read before add_face appends, so it is the position the new face will take.
        m_impl->registered.push_back(uint32_t(m_impl->faces.size()));
        m_impl->add_face(std::move(f));
    }
    m_impl->resolved.clear(); // new families may now match
    ++m_impl->fonts_generation;
    return vh::ok();
}

void TextSystem::set_symbol_font(std::string family)
{
    m_impl->symbol_family = std::move(family);
    // `resolved` can stay, since it is keyed by family and the chain looks the symbol family up by
    // name. Shaped lines cannot, so the generation moves.
    ++m_impl->fonts_generation;
}

uint64_t TextSystem::fonts_generation() const { return m_impl->fonts_generation; }

FontId TextSystem::resolve_font(const Font& font)
{
    return m_impl->resolve(font.family, font.weight, font.style == FontStyle::Italic);
}

std::string TextSystem::family_of(FontId id) const
{
    // face() would throw on id 0, so an unresolved font gives an empty name.
    return id.value ? m_impl->face(id).family : std::string();
}

FontMetrics TextSystem::metrics(FontId id, Pixels size) { return m_impl->metrics(id, size); }

// Builds a cell map if an advance is forced, then splits the runs into items of one font and has
// HarfBuzz shape them. Glyph indexes are byte offsets into the whole `text`, which x_for_index and
// the cell map depend on. Newlines are not split here; shape_text does that.
ShapedLine TextSystem::shape_line(std::string_view text, Pixels size, std::span<const TextRun> runs,
                                  std::optional<Pixels> force_advance)
{
    auto& impl = *m_impl;
    ShapedLine line;
    line.len = text.size();
    line.font_size = size;

    // Cells for the forced advance: each cluster starts at the cell after the previous cluster's cells.
    std::vector<uint32_t> cell_of_byte;
    uint32_t total_cells = 0;
    if (force_advance) {
        // One slot more than the text, for the position after the last byte.
        cell_of_byte.assign(text.size() + 1, 0);
        uint32_t cell = 0;
        int last_width = 0;
        for (size_t i = 0; i < text.size();) {
            size_t len = 1;
            uint32_t cp = decode_utf8(text, i, len);
            // A mark takes the cell of the cluster it continues, hence the step back by that
            // cluster's width. At the start of the text there is none to join, so it gets a cell
            // of its own.
            if (i > 0 && continues_cluster(cp)) {
                for (size_t k = 0; k < len; ++k)
                    cell_of_byte[i + k] = cell - last_width;
            } else {
                // For `a漢b` the bytes map to cells 0, 1 1 1, 3 and the total is 4; with an advance
                // of 8 px, b starts at 24 and the line is 32 wide.
                last_width = cell_width(cp);
                for (size_t k = 0; k < len; ++k)
                    cell_of_byte[i + k] = cell;
                cell += last_width;
            }
            i += len;
        }
        cell_of_byte[text.size()] = cell;
        total_cells = cell;
    }

    Pixels pen = 0;
    size_t run_start = 0;
    // Points into `padded`, which must not grow once the loop over it has begun.
    std::vector<std::pair<size_t, const TextRun*>> run_at; // start byte of each run
    // Runs that do not cover the text are extended with the last run's style.
    std::vector<TextRun> padded(runs.begin(), runs.end());
    size_t covered = 0;
    for (auto& r : padded)
        covered += r.len;
    if (padded.empty())
        padded.push_back(TextRun { text.size(), Font { .family = "sans-serif", .features = {}, .fallbacks = {} }, black(), {}, {}, {} });
    else if (covered < text.size())
        padded.back().len += text.size() - covered;

    for (const TextRun& run : padded) {
        size_t run_end = std::min(text.size(), run_start + run.len);
        run_at.push_back({ run_start, &run });
        std::vector<FontId> chain = impl.chain(run.font);
        FontId primary = chain.front();
        {
            // The primary font counts towards the height even if no glyph comes from it, so an
            // empty run still gives the line a height.
            FontMetrics m = impl.metrics(primary, size);
            line.ascent = std::max(line.ascent, m.ascent);
            line.descent = std::max(line.descent, m.descent);
        }
        // Itemise by font.
        size_t i = run_start;
        while (i < run_end) {
            FontId item_font;
            size_t item_start = i;
            while (i < run_end) {
                size_t len = 1;
                uint32_t cp = decode_utf8(text, i, len);
                FontId f;
                // A mark or joiner stays with its base's font; split into two items, the pair
                // could not be composed by HarfBuzz.
                if (i > item_start && continues_cluster(cp)) {
                    f = item_font;
                } else {
                    for (FontId c : chain)
                        if (c.value && impl.face(c).covers(cp)) {
                            f = c;
                            break;
                        }
                    // Spaces and control characters that the chain lacks do not start a system
                    // search; they fall to the primary font.
                    if (f.value == 0 && cp > 0x20) {
                        f = impl.fallback_for(cp, run.font.weight, run.font.style == FontStyle::Italic);
                    }
                    if (f.value == 0)
                        f = primary;
                }
                // The first code point sets the item's font and is consumed, so each pass of the
                // outer loop moves on. A different font ends the item with `i` still on the new
                // character.
                if (i == item_start)
                    item_font = f;
                else if (!(f == item_font))
                    break;
                i += len;
            }
            // No font at all: the bytes are passed over without glyphs, `i` being past them
            // already.
            if (item_font.value == 0)
                continue;
            Face& face = impl.face(item_font);
            if (!(item_font == primary)) {
                FontMetrics m = impl.metrics(item_font, size);
                line.ascent = std::max(line.ascent, m.ascent);
                line.descent = std::max(line.descent, m.descent);
            }
            hb_buffer_t* buf = hb_buffer_create();
            // HarfBuzz is given the whole text with the item marked in it. Cluster values then
            // count from the start of the line, and the neighbouring characters are seen as
            // context, which joining scripts need.
            hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(item_start), int(i - item_start));
            // Works out script and direction from the item's own characters; hb_shape needs them
            // set.
            hb_buffer_guess_segment_properties(buf);
            std::vector<hb_feature_t> features;
            for (auto& feat : run.font.features) {
                // An OpenType tag is four bytes, so a name of another length is ignored. The range
                // from 0 to unsigned(-1) applies a feature to the whole buffer.
                if (feat.tag.size() != 4)
                    continue;
                features.push_back({ hb_tag_from_string(feat.tag.data(), 4), feat.value, 0, unsigned(-1) });
            }
            hb_shape(face.font, buf, features.data(), unsigned(features.size()));
            unsigned count = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
            float scale = size / float(face.upem);
            for (unsigned g = 0; g < count; ++g) {
                ShapedGlyph glyph;
                glyph.id = info[g].codepoint;
                glyph.font = item_font;
                glyph.index = info[g].cluster;
                // HarfBuzz's y axis points up and the painter's down, hence the minus.
                glyph.y_offset = -pos[g].y_offset * scale;
                glyph.advance = pos[g].x_advance * scale;
                // A forced advance places the glyph by its cell and ignores the pen, so a fallback
                // font with other widths cannot shift the columns. The font's own x_offset still
                // applies.
                if (force_advance)
                    glyph.x = cell_of_byte[glyph.index] * *force_advance + pos[g].x_offset * scale;
                else
                    glyph.x = pen + pos[g].x_offset * scale;
                pen += pos[g].x_advance * scale;
                line.glyphs.push_back(glyph);
                line.glyph_colors.push_back(run.color);
            }
            hb_buffer_destroy(buf);
        }
        run_start = run_end;
    }
    // Set before the decorations, since x_for_index answers with the width at the end of the text.
    line.width = force_advance ? total_cells * *force_advance : pen;

    // Decorations per run.
    for (auto& [start, run] : run_at) {
        if (!run->background && !run->underline && !run->strikethrough)
            continue;
        size_t end = std::min(text.size(), start + run->len);
        line.decorations.push_back({ line.x_for_index(start), line.x_for_index(end), run->color, run->background,
                                     run->underline, run->strikethrough });
    }
    if (line.glyphs.empty() && line.ascent == 0) {
        FontMetrics m = impl.metrics(impl.resolve("sans-serif", 400, false), size);
        line.ascent = m.ascent;
        line.descent = m.descent;
    }
    return line;
}

// Finds the glyph with the smallest index at or after `index`, so an offset inside a cluster gives
// the start of the next one: with a ligature over bytes 0 to 2, index 1 gives the x of the glyph
// at 3. Glyphs sharing a cluster answer with the first in glyph order.
Pixels ShapedLine::x_for_index(size_t index) const
{
    if (index >= len)
        return width;
    Pixels best = width;
    size_t best_index = len;
    for (auto& g : glyphs)
        if (g.index >= index && g.index < best_index) {
            best_index = g.index;
            best = g.x;
        }
    return best;
}

// Takes the rightmost glyph that starts at or before x. With glyphs at 0, 10 and 20 and a width of
// 30, 14 gives the second glyph's index and 30 gives nothing, as the right edge is outside.
std::optional<size_t> ShapedLine::index_for_x(Pixels x) const
{
    if (x < 0 || x >= width || glyphs.empty())
        return std::nullopt;
    std::optional<size_t> found;
    Pixels found_x = -1;
    for (auto& g : glyphs)
        if (g.x <= x && g.x >= found_x) {
            found_x = g.x;
            found = g.index;
        }
    return found;
}

// Compares x with the glyph starts and the line end, and so has an answer outside the line too.
// With starts at 0, 10 and 20 and a width of 30, 14 gives the second glyph and 26 gives `len`; at
// 15 the tie stays with the earlier glyph.
size_t ShapedLine::closest_index_for_x(Pixels x) const
{
    size_t best = 0;
    Pixels best_d = std::abs(x - 0);
    for (auto& g : glyphs) {
        Pixels d = std::abs(x - g.x);
        if (d < best_d) {
            best_d = d;
            best = g.index;
        }
    }
    if (std::abs(x - width) < best_d)
        best = len;
    return best;
}

void ShapedLine::paint(Point origin, Pixels line_height, Window& window) const { window.paint_glyphs(*this, origin, line_height); }

namespace {
QColor qcolor(Hsla c)
{
    // Clamped because a channel outside 0..1 would not give QColor a plain RGB colour.
    Rgba r = c.to_rgba();
    return QColor::fromRgbF(std::clamp(r.r, 0.0f, 1.0f), std::clamp(r.g, 0.0f, 1.0f), std::clamp(r.b, 0.0f, 1.0f),
                            std::clamp(r.a, 0.0f, 1.0f));
}
} // namespace

namespace {

// How far a glyph's ink may reach past its pen position and line box: italics, tall marks, wavy underlines.
Pixels ink_margin(const ShapedLine& line, Pixels line_height)
{
    // Shared by the viewport test, the scene parts and the damage test: ink beyond it could be
    // missed by a partial repaint. A 20 px line box, a 14 px font and 17 px of ascent plus descent
    // give 20.
    return std::max({ line_height, line.font_size, line.ascent + line.descent });
}

// The area glyph `i` can touch: its advance and the line box, and the margin around them.
QRectF glyph_reach(const ShapedLine& line, size_t i, Point origin, Pixels line_height, Pixels margin)
{
    const ShapedGlyph& g = line.glyphs[i];
    // A glyph at x 30 with advance 8 and margin 20 reaches from 10 to 58, relative to the origin.
    // A negative advance counts as 0, so it does not shrink the box.
    const Pixels lo = g.x - margin, hi = g.x + std::max(0.0f, g.advance) + margin;
    const Pixels top = std::min(0.0f, g.y_offset) - margin, bottom = line_height + std::max(0.0f, g.y_offset) + margin;
    return QRectF(origin.x + lo, origin.y + top, hi - lo, bottom - top);
}

// Draws in layers: backgrounds, glyphs, then underlines and strikethroughs on top. It is called
// directly when there is no scene, and otherwise through the callback that paint_glyphs hands to
// the scene.
void paint_glyphs_now(detail::PaintContext& cx, const ShapedLine& line, Point origin, Pixels line_height)
{
    QPainter& p = *cx.painter;
    auto& impl = TextSystem::instance().impl();
    // Centres ascent plus descent in the line box, then rounds: a 20 px box with ascent 12 and
    // descent 4 puts the baseline 2 + 12 = 14 below the origin. Underlines and strikethroughs are
    // placed from it too.
    Pixels baseline = std::round(origin.y + (line_height - (line.ascent + line.descent)) / 2 + line.ascent);
    for (auto& d : line.decorations)
        if (d.background)
            p.fillRect(QRectF(origin.x + d.x0, origin.y, d.x1 - d.x0, line_height), qcolor(*d.background));
    // Repainting a part of the frame: the glyphs that cannot reach it are left out (the clip would drop their pixels).
    const QRegion* damage = cx.damage;
    // Glyph boxes are in the painter's coordinates and go through its full transform before they
    // are compared with the damage.
    const QTransform device = p.combinedTransform();
    const Pixels margin = damage ? ink_margin(line, line_height) : 0;
    auto shown = [&](size_t k) {
        return !damage || damage->intersects(device.mapRect(glyph_reach(line, k, origin, line_height, margin)).toAlignedRect());
    };
    // Whole device pixels need a transform of scale and offset only; others draw the glyphs where they are.
    const bool align = line.pixel_aligned && device.type() <= QTransform::TxScale && device.m11() > 0;
    // At scale 1.5 with no offset, a glyph at 3 lands on 4.5, is rounded to 5 and drawn at 5 / 1.5
    // = 3.33. The test that m11 is positive keeps this division defined.
    auto glyph_x = [&](const ShapedGlyph& g) {
        if (!align)
            return g.x;
        const qreal on_device = (origin.x + g.x) * device.m11() + device.dx();
        return Pixels((std::round(on_device) - device.dx()) / device.m11() - origin.x);
    };
    size_t i = 0;
    while (i < line.glyphs.size()) {
        size_t j = i;
        QList<quint32> ids;
        QList<QPointF> positions;
        // A QGlyphRun has one font and is drawn with one pen, so neighbours are gathered until the
        // font or colour changes. Glyphs left out by `shown` still extend the batch, and `i = j`
        // steps over them.
        while (j < line.glyphs.size() && line.glyphs[j].font == line.glyphs[i].font
               && line.glyph_colors[j] == line.glyph_colors[i]) {
            if (shown(j)) {
                ids.push_back(line.glyphs[j].id);
                positions.push_back(QPointF(glyph_x(line.glyphs[j]), line.glyphs[j].y_offset));
            }
            ++j;
        }
        // A batch is empty when the damage touches none of its glyphs.
        if (line.glyphs[i].font.value && !ids.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(impl.face(line.glyphs[i].font).raw_font(line.font_size));
            run.setGlyphIndexes(ids);
            run.setPositions(positions);
            p.setPen(qcolor(line.glyph_colors[i]));
            p.drawGlyphRun(QPointF(origin.x, baseline), run);
        }
        i = j;
    }
    for (auto& d : line.decorations) {
        if (d.underline) {
            Pixels t = std::max(1.0f, d.underline->thickness);
            Pixels y = baseline + std::max(1.0f, line.descent * 0.4f);
            // A transparent decoration colour means the text's own colour.
            QColor c = qcolor(d.underline->color.is_transparent() ? d.color : d.underline->color);
            if (d.underline->wavy) {
                // A wave of half-periods of 2 × thickness + 2 px, amplitude thickness + 0.5 px.
                Pixels half = 2 * t + 2, amp = t + 0.5f;
                QPainterPath wave;
                Pixels x = origin.x + d.x0;
                wave.moveTo(x, y);
                bool up = true;
                while (x < origin.x + d.x1) {
                    // The last half-period is shortened to end at the decoration's right edge.
                    Pixels nx = std::min(x + half, origin.x + d.x1);
                    // A quadratic curve rises half as far as its control point, hence twice the
                    // amplitude: at thickness 1 a control point 3 px away gives a wave of 1.5 px.
                    wave.quadTo((x + nx) / 2, y + (up ? -amp : amp) * 2, nx, y);
                    x = nx;
                    up = !up;
                }
                p.strokePath(wave, QPen(c, t));
            } else {
                p.fillRect(QRectF(origin.x + d.x0, y, d.x1 - d.x0, t), c);
            }
        }
        if (d.strikethrough) {
            Pixels t = std::max(1.0f, d.strikethrough->thickness);
            QColor c = qcolor(d.strikethrough->color.is_transparent() ? d.color : d.strikethrough->color);
            // Centred 0.3 of the ascent above the baseline: 3.6 px for an ascent of 12.
            p.fillRect(QRectF(origin.x + d.x0, baseline - line.ascent * 0.3f - t / 2, d.x1 - d.x0, t), c);
        }
    }
}

detail::SceneKey& add_optional(detail::SceneKey& k, const std::optional<Hsla>& c)
{
    // The presence flag goes in first, so an absent colour and a present one feed different data
    // into the key.
    k.add(uint64_t(c.has_value()));
    return c ? k.add(*c) : k;
}

} // namespace

void Window::paint_glyphs(const ShapedLine& line, Point origin, Pixels line_height)
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    // Lines of a list's rows kept above and below the viewport are clipped away whole: skip their glyphs. The
    // margin takes in glyphs that reach past the line box (italics, tall marks, wavy underlines).
    const Pixels margin = ink_margin(line, line_height);
    const Bounds reach { { origin.x - margin, origin.y - margin },
                         { std::max(0.0f, line.width) + 2 * margin, line_height + 2 * margin } };
    if (!cx->may_show(reach))
        return;
    if (!cx->scene) {
        paint_glyphs_now(*cx, line, origin, line_height);
        return;
    }
    // Each glyph and decoration is a part of its own, so a changed letter repaints around that letter, not the line.
    // Every part's key holds what places the line (the baseline comes from its box and metrics).
    detail::SceneKey line_key(detail::SceneCall::Glyphs);
    // Values that move or resize the line belong here, as a change in one of them must give new
    // keys to its parts. A property that alters the pixels but is in no key would not cause a
    // repaint.
    line_key.add(origin).add(line_height).add(line.ascent).add(line.descent).add(line.font_size);
    line_key.add(uint64_t(line.pixel_aligned));
    auto& parts = m_state->scene_parts;
    parts.clear();
    for (const ShapedDecoration& d : line.decorations) {
        detail::SceneKey key(line_key.value());
        key.add(d.x0).add(d.x1).add(d.color);
        add_optional(key, d.background);
        // Two flags in one number: underline alone is 1, strikethrough alone 2, both 3.
        key.add(uint64_t(d.underline.has_value()) | uint64_t(d.strikethrough.has_value()) << 1);
        if (d.underline)
            key.add(d.underline->color).add(d.underline->thickness).add(uint64_t(d.underline->wavy));
        if (d.strikethrough)
            key.add(d.strikethrough->color).add(d.strikethrough->thickness);
        parts.push_back({ key.value(), QRectF(origin.x + d.x0 - margin, origin.y - margin, d.x1 - d.x0 + 2 * margin,
                                              line_height + 2 * margin) });
    }
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        const ShapedGlyph& g = line.glyphs[i];
        detail::SceneKey key(line_key.value());
        // Glyph id in the high half, font id in the low half: the same glyph number in two fonts
        // is two different shapes.
        key.add(uint64_t(g.id) << 32 | uint64_t(g.font.value)).add(g.x).add(g.y_offset).add(g.advance);
        key.add(i < line.glyph_colors.size() ? line.glyph_colors[i] : Hsla {});
        parts.push_back({ key.value(), glyph_reach(line, i, origin, line_height, margin) });
    }
    // The callback captures the line by value, so it does not depend on the caller's object when
    // the scene runs it.
    cx->scene->draw_parts(QRectF(reach.origin.x, reach.origin.y, reach.size.width, reach.size.height), parts,
                          [line, origin, line_height](detail::PaintContext& c) { paint_glyphs_now(c, line, origin, line_height); });
}

// ---- wrapping and measurement --------------------------------------------------------------------------------

namespace {
bool is_space(uint32_t cp) { return cp == ' ' || cp == '\t' || u_isUWhiteSpace(UChar32(cp)); }
// Goes by width, so it also takes in many emoji; wrap_line allows a break on either side of such a
// character.
bool is_cjk(uint32_t cp) { return cell_width(cp) == 2; }
} // namespace

// Returns the byte offsets at which further lines start, without the 0 of the first; an empty
// result means no break. The text is shaped once as a single line, and breaks are found from x
// distances within it.
std::vector<size_t> LineWrapper::wrap_line(std::string_view text, Pixels width) const
{
    std::vector<size_t> out;
    if (text.empty())
        return out;
    TextRun run { text.size(), m_font, black(), {}, {}, {} };
    ShapedLine line = TextSystem::instance().shape_line(text, m_size, std::span(&run, 1));
    // Cluster starts in text order with their x.
    std::vector<std::pair<size_t, Pixels>> clusters;
    for (auto& g : line.glyphs)
        if (clusters.empty() || g.index > clusters.back().first)
            clusters.push_back({ g.index, g.x });
    std::sort(clusters.begin(), clusters.end());
    size_t line_start = 0;
    Pixels line_x = 0;
    size_t candidate = 0; // the last place a break may go, inside the current line
    uint32_t prev_cp = 0;
    for (size_t c = 0; c < clusters.size(); ++c) {
        size_t at = clusters[c].first;
        size_t len = 1;
        uint32_t cp = decode_utf8(text, at, len);
        // A break may go before a word that follows a space, or beside a wide character. The
        // line's own start does not count, as breaking there would give an empty line.
        if (at > line_start && ((is_space(prev_cp) && !is_space(cp)) || is_cjk(cp) || is_cjk(prev_cp)))
            candidate = at;
        Pixels end_x = c + 1 < clusters.size() ? clusters[c + 1].second : line.width;
        // Spaces hang past the edge rather than start a line.
        if (end_x - line_x > width && at > line_start && !is_space(cp)) {
            // A word longer than the line has no candidate in it and is split at the cluster that
            // overflows. The `at > line_start` test leaves at least one cluster on a line, however
            // narrow the width.
            size_t brk = candidate > line_start ? candidate : at;
            out.push_back(brk);
            line_start = brk;
            line_x = line.x_for_index(brk);
            candidate = 0;
        }
        prev_cp = cp;
    }
    return out;
}

LineWrapper TextSystem::line_wrapper(const Font& font, Pixels size) { return LineWrapper(font, size); }

namespace {
// Cuts the styles for one piece of text out of the runs: runs of 5 and 6 bytes cut to 3..8 give
// lengths 2 and 3. Empty `runs` give an empty result, for which shape_line supplies a default
// style.
std::vector<TextRun> cut_runs(std::span<const TextRun> runs, size_t start, size_t end)
{
    std::vector<TextRun> out;
    size_t pos = 0;
    for (auto& r : runs) {
        size_t rs = pos, re = pos + r.len;
        pos = re;
        size_t s = std::max(rs, start), e = std::min(re, end);
        // The second half serves an empty line: start equals end, nothing overlaps, and the first
        // run that holds the position is taken with length 0 so the line gets that font's height.
        if (s < e || (s == e && out.empty() && rs <= start && start <= re && start == end)) {
            TextRun cut = r;
            cut.len = e > s ? e - s : 0;
            out.push_back(std::move(cut));
        }
    }
    // Past the end of the runs the last one is continued, as shape_line does for text its runs do
    // not cover.
    if (out.empty() && !runs.empty()) {
        TextRun cut = runs.back();
        cut.len = end - start;
        out.push_back(std::move(cut));
    }
    return out;
}
} // namespace

// Splits at newlines, wraps the pieces and shapes the resulting lines one by one. `ab`, a newline
// and `cd` give two lines with starts 0 and 3; the newline belongs to neither. Empty text gives
// one empty line, and a newline at the end adds one.
WrappedText TextSystem::shape_text(std::string_view text, Pixels size, std::span<const TextRun> runs,
                                   std::optional<Pixels> wrap_width)
{
    WrappedText out;
    size_t off = 0;
    Font font = runs.empty() ? Font { .family = "sans-serif", .features = {}, .fallbacks = {} } : runs.front().font;
    for (;;) {
        size_t nl = text.find('\n', off);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view hard = text.substr(off, end - off);
        std::vector<size_t> bounds;
        if (wrap_width && *wrap_width > 0)
            bounds = LineWrapper(font, size).wrap_line(hard, *wrap_width);
        size_t prev = 0;
        // The end of the piece closes its last line, so the loop runs even without wrap points and
        // an empty piece still yields a line.
        bounds.push_back(hard.size());
        for (size_t b : bounds) {
            // Wrap offsets count from the start of the piece and runs from the start of the text,
            // hence the added `off`.
            auto cut = cut_runs(runs, off + prev, off + b);
            out.lines.push_back(shape_line(hard.substr(prev, b - prev), size, cut));
            out.line_starts.push_back(off + prev);
            out.width = std::max(out.width, out.lines.back().width);
            prev = b;
        }
        if (nl == std::string_view::npos)
            break;
        off = nl + 1;
    }
    return out;
}

Pixels TextSystem::measure_width(std::string_view text, const Font& font, Pixels size)
{
    TextRun run { text.size(), font, black(), {}, {}, {} };
    return shape_line(text, size, std::span(&run, 1)).width;
}

// Text that fits comes back unchanged. When no prefix leaves room, the boundary stays 0 and the
// ellipsis is returned alone.
std::string TextSystem::truncate_end(std::string_view text, const Font& font, Pixels size, Pixels width,
                                     std::string_view ellipsis)
{
    TextRun run { text.size(), font, black(), {}, {}, {} };
    ShapedLine line = shape_line(text, size, std::span(&run, 1));
    if (line.width <= width)
        return std::string(text);
    Pixels e = measure_width(ellipsis, font, size);
    // The longest prefix, cut at a cluster boundary, that leaves room for the ellipsis.
    size_t boundary = 0;
    // Ten letters of 10 px, a width of 60 and an ellipsis of 10: the cut at 5 needs 50 + 10 and is
    // the last that fits. Cutting at glyph indexes keeps a base and its marks together.
    for (auto& g : line.glyphs)
        if (g.index > boundary && line.x_for_index(g.index) + e <= width)
            boundary = g.index;
    std::string out(text.substr(0, boundary));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out + std::string(ellipsis);
}

// ---- frame-to-frame cache ----------------------------------------------------------------------------------

struct LineLayoutCache::Impl {
    // Two generations of results. A hit in `previous` carries the entry over into `current`, so an
    // entry not asked for during a whole frame is dropped when that frame ends.
    template <typename T>
    struct Frames {
        std::unordered_map<std::string, std::shared_ptr<const T>> current, previous;

        template <typename Make>
        std::shared_ptr<const T> get(std::string key, Make make)
        {
            if (auto it = current.find(key); it != current.end())
                return it->second;
            if (auto it = previous.find(key); it != previous.end()) {
                auto kept = it->second;
                current.emplace(std::move(key), kept);
                return kept;
            }
            auto made = std::make_shared<const T>(make());
            current.emplace(std::move(key), made);
            return made;
        }
        void finish_frame()
        {
            // A moved-from map has unspecified contents, so the clear is needed. Calling this
            // twice with no lookup between empties the cache.
            previous = std::move(current);
            current.clear();
        }
        void clear()
        {
            current.clear();
            previous.clear();
        }
    };
    Frames<ShapedLine> lines;
    Frames<WrappedText> texts;
    uint64_t fonts_generation { TextSystem::instance().fonts_generation() };

    // Has to run before a lookup, or a line shaped with the old fonts would be returned. Lines
    // already handed out stay alive through their shared pointers.
    void drop_if_fonts_changed()
    {
        uint64_t now = TextSystem::instance().fonts_generation();
        if (now != fonts_generation) {
            lines.clear();
            texts.clear();
            fonts_generation = now;
        }
    }
};

LineLayoutCache::LineLayoutCache() : m_impl(std::make_unique<Impl>()) {}
LineLayoutCache::~LineLayoutCache() = default;

namespace {

// Copies an object's bytes as they are, so it suits plain values without padding; a string object
// would put an address in the key instead of its text.
void append_key(std::string& key, const void* data, size_t n) { key.append(static_cast<const char*>(data), n); }

// Everything that changes the shaped result: the text, the size, one more number (forced advance or wrap width)
// and each run's length, font and decoration.
std::string layout_key(std::string_view text, Pixels size, Pixels extra, std::span<const TextRun> runs)
{
    std::string key(text);
    key.push_back('\0');
    append_key(key, &size, sizeof size);
    append_key(key, &extra, sizeof extra);
    for (auto& r : runs) {
        append_key(key, &r.len, sizeof r.len);
        key += r.font.family;
        append_key(key, &r.font.weight, sizeof r.font.weight);
        append_key(key, &r.font.style, sizeof r.font.style);
        for (auto& fb : r.font.fallbacks)
            key += fb + ",";
        append_key(key, &r.color, sizeof r.color);
        // Tells which decorations are present: background with underline is 1 + 2 = 3.
        uint8_t flags = uint8_t((r.background ? 1 : 0) | (r.underline ? 2 : 0) | (r.strikethrough ? 4 : 0));
        append_key(key, &flags, 1);
        if (r.background)
            append_key(key, &*r.background, sizeof(Hsla));
        if (r.underline) {
            append_key(key, &r.underline->color, sizeof(Hsla));
            append_key(key, &r.underline->thickness, sizeof(Pixels));
            append_key(key, &r.underline->wavy, 1);
        }
    }
    return key;
}

} // namespace

std::shared_ptr<const ShapedLine> LineLayoutCache::layout_line(std::string_view text, Pixels size,
                                                               std::span<const TextRun> runs,
                                                               std::optional<Pixels> force_advance)
{
    m_impl->drop_if_fonts_changed();
    // -1 in the key marks the lack of a forced advance. The lambda may capture by reference, as
    // get runs it before returning, and then only on a miss.
    return m_impl->lines.get(layout_key(text, size, force_advance.value_or(-1), runs), [&] {
        return TextSystem::instance().shape_line(text, size, runs, force_advance);
    });
}

std::shared_ptr<const WrappedText> LineLayoutCache::shape_text(std::string_view text, Pixels size,
                                                               std::span<const TextRun> runs,
                                                               std::optional<Pixels> wrap_width)
{
    m_impl->drop_if_fonts_changed();
    // Kept in a map apart from the single lines: the keys have the same form and could be equal,
    // while the results are of different types.
    return m_impl->texts.get(layout_key(text, size, wrap_width.value_or(-1), runs), [&] {
        return TextSystem::instance().shape_text(text, size, runs, wrap_width);
    });
}

void LineLayoutCache::finish_frame()
{
    m_impl->lines.finish_frame();
    m_impl->texts.finish_frame();
}

// An entry carried over from the last frame sits in both maps and is counted twice until the frame
// ends.
size_t LineLayoutCache::size() const
{
    auto& m = *m_impl;
    return m.lines.current.size() + m.lines.previous.size() + m.texts.current.size() + m.texts.previous.size();
}

} // namespace vh::ui
