#include "picture/text/font_set.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace picture::text {
namespace {

// A character every font meant for Chinese holds (中).
constexpr char32_t kChineseProbe = 0x4E2D;
// Characters whose font is remembered; beyond them each lookup walks the fonts again.
constexpr std::size_t kMaxRemembered = 1 << 16;
// The tallest line a font's ascender and descender may ask for, in ems.
constexpr int kMaxLineEms = 3;

bool IsColour(FcPattern* font) {
    FcBool colour = FcFalse;
    return FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour;
}

// HarfBuzz shapes OpenType and TrueType fonts; Type 1 and other bitmap fonts it cannot read.
// Colour fonts (emoji, whose glyphs are pictures at fixed sizes) are scaled when drawn.
bool IsShapeable(FcPattern* font) {
    FcBool scalable = FcFalse;
    if (!IsColour(font) &&
        (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)) {
        return false;
    }
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) {
        return false;
    }
    const char* name = reinterpret_cast<const char*>(format);
    return std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "CFF") == 0;
}

// HarfBuzz reads a font's tables and sets up its shaping plans on first use, lazily, from
// whichever thread comes first; doing that once here, before the font is handed out, keeps the
// threads that draw to reading only.
void WarmUp(hb_font_t* font) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, "Ag\xe4\xb8\xad", -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    hb_buffer_destroy(buffer);
}

}  // namespace

struct FontSet::Candidate {
    std::string file;
    int index = 0;
    FcCharSet* characters = nullptr;  // owned by the library's sorted set
    bool colour = false;              // glyphs drawn in their own colours
    bool broken = false;              // failed to load: never tried again
};

struct FontSet::Library {
    FT_Library freeType = nullptr;
    FcConfig* config = nullptr;
    FcFontSet* sorted = nullptr;

    ~Library() {
        if (sorted) {
            FcFontSetDestroy(sorted);
        }
        if (config) {
            FcConfigDestroy(config);
        }
        if (freeType) {
            FT_Done_FreeType(freeType);
        }
    }
};

FontSet::FontSet() : library_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&library_->freeType) != 0) {
        library_->freeType = nullptr;
        return;
    }
    library_->config = FcInitLoadConfigAndFonts();
    if (!library_->config) {
        return;
    }
    // Sans-serif for Simplified Chinese puts a CJK font first, so a Chinese name keeps one face;
    // the rest of the list, in fontconfig's order, catches what it lacks.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    FcConfigSubstitute(library_->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    library_->sorted = FcFontSort(library_->config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!library_->sorted) {
        return;
    }
    std::set<std::pair<std::string, int>> seen;
    for (int i = 0; i < library_->sorted->nfont; ++i) {
        FcPattern* font = library_->sorted->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* characters = nullptr;
        if (!IsShapeable(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        std::string path(reinterpret_cast<const char*>(file));
        if (!seen.emplace(path, index).second) {
            continue;
        }
        candidates_.push_back({std::move(path), index, characters, IsColour(font)});
    }
    loaded_.resize(candidates_.size());

    const int chinese = FontFor(kChineseProbe);
    holdsChinese_ = chinese != kNoFont;
    primary_ = chinese;
    for (int font = 0; primary_ == kNoFont && font < int(candidates_.size()); ++font) {
        std::unique_lock lock(lookupLock_);
        if (!candidates_[font].colour && Load(font)) {
            primary_ = font;
        }
    }
}

FontSet::~FontSet() {
    for (auto& font : loaded_) {
        if (font) {
            hb_font_destroy(font->shaper);
            FT_Done_Face(font->face);
        }
    }
}

bool FontSet::Holds(int font, char32_t codePoint) const {
    return font >= 0 && FcCharSetHasChar(candidates_[font].characters, codePoint);
}

int FontSet::FontFor(char32_t codePoint, bool asEmoji) {
    const std::uint32_t key = std::uint32_t(codePoint) | (asEmoji ? 0x80000000u : 0u);
    {
        std::shared_lock lock(lookupLock_);
        if (const auto found = chosen_.find(key); found != chosen_.end()) {
            return found->second;
        }
    }
    std::unique_lock lock(lookupLock_);
    if (const auto found = chosen_.find(key); found != chosen_.end()) {
        return found->second;
    }
    // Emoji are drawn from a colour font when there is one, every other character from a
    // font of outlines first: a colour font also holds digits and signs, as pictures.
    const bool emoji = asEmoji || u_hasBinaryProperty(UChar32(codePoint), UCHAR_EMOJI_PRESENTATION);
    int chosen = kNoFont;
    for (const bool colourPass : {emoji, !emoji}) {
        for (int font = 0; chosen == kNoFont && font < int(candidates_.size()); ++font) {
            if (candidates_[font].colour == colourPass && !candidates_[font].broken &&
                Holds(font, codePoint) && Load(font)) {
                chosen = font;
            }
        }
    }
    // A text made of every character there is must not grow the map without end.
    if (chosen_.size() < kMaxRemembered) {
        chosen_.emplace(key, chosen);
    }
    return chosen;
}

// Called with lookupLock_ held exclusively.
bool FontSet::Load(int font) {
    if (loaded_[font]) {
        return true;
    }
    Candidate& candidate = candidates_[font];
    if (candidate.broken) {
        return false;
    }
    auto loaded = std::make_unique<LoadedFont>();
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(candidate.file.c_str());
    hb_face_t* face = blob ? hb_face_create(blob, candidate.index) : nullptr;
    hb_blob_destroy(blob);
    const bool shapeable = face && hb_face_get_glyph_count(face) > 0;
    if (shapeable) {
        loaded->shaper = hb_font_create(face);
        loaded->unitsPerEm = int(hb_face_get_upem(face));
    }
    hb_face_destroy(face);
    {
        std::lock_guard freeType(freeTypeLock_);
        if (!shapeable || FT_New_Face(library_->freeType, candidate.file.c_str(), candidate.index,
                                      &loaded->face) != 0) {
            loaded->face = nullptr;
        }
    }
    if (!loaded->face) {
        hb_font_destroy(loaded->shaper);
        candidate.broken = true;
        return false;
    }
    loaded->colour = candidate.colour;
    hb_font_extents_t extents{};
    hb_font_get_h_extents(loaded->shaper, &extents);
    // A line taller than a few ems is a broken or hostile font's claim: such a font sets its
    // lines as one without the metrics would, rather than making every line huge.
    const std::int64_t lineHeight =
        std::int64_t(extents.ascender) - std::min<std::int64_t>(extents.descender, 0);
    if (extents.ascender > 0 && lineHeight <= std::int64_t(kMaxLineEms) * loaded->unitsPerEm) {
        loaded->ascender = extents.ascender;
        loaded->descender = std::max(0, -extents.descender);
    } else {
        loaded->ascender = (loaded->unitsPerEm * 4 + 2) / 5;
        loaded->descender = loaded->unitsPerEm - loaded->ascender;
    }
    // Nothing changes the font after this: HarfBuzz may shape with it on any thread.
    hb_font_make_immutable(loaded->shaper);
    WarmUp(loaded->shaper);
    loaded_[font] = std::move(loaded);
    return true;
}

}  // namespace picture::text

#ifdef MOSARO_SANITIZED
// fontconfig 2.14 loses a few hundred bytes while it parses the system's configuration, once
// per process; every program that draws text would otherwise fail LeakSanitizer. fontconfig is
// built without frame pointers, so its leaks show only its own frames: the library is named.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// The suppression is used in every such program: its statistics would fill their error output.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
// HarfBuzz comes from Debian without ThreadSanitizer's instrumentation: the atomics with which
// it fills its caches lazily (languages, shaping plans for a script met later) are invisible to
// it. Our own locking stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libharfbuzz.so\n";
}
#endif
