#pragma once
#include <hb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace picture::text {

// One font file (and face within it), opened once: HarfBuzz shapes with `shaper` at a scale of
// one unit per font unit (safe to share between threads), FreeType draws with `face`, which only
// the holder of the set's FreeType lock may touch.
struct LoadedFont {
    hb_font_t* shaper = nullptr;
    FT_Face face = nullptr;
    int unitsPerEm = 1000;
    int ascender = 800;   // font units above the baseline
    int descender = 200;  // font units below the baseline
    bool colour = false;  // glyphs are colour pictures (emoji), drawn at the font's own sizes
};

// The fonts fontconfig offers for names, best first (a CJK font ahead of the rest), and for each
// character the first of them that holds it. Safe from any thread.
class FontSet {
  public:
    // Reads fontconfig's configuration (FONTCONFIG_FILE is honoured).
    FontSet();
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    static constexpr int kNoFont = -1;

    // The font that holds `codePoint`, or kNoFont; each character is looked up once. Emoji, and
    // with `asEmoji` (the character is followed by the emoji selector) any character, come from
    // a colour font first.
    int FontFor(char32_t codePoint, bool asEmoji = false);
    // Whether font `font` holds the character (for marks that should stay with their base).
    bool Holds(int font, char32_t codePoint) const;
    // A font returned by FontFor; it stays loaded as long as the set lives.
    const LoadedFont& Font(int font) const { return *loaded_[font]; }
    // The font whose metrics set the line's height: the one holding Chinese characters, else the
    // first usable one, else kNoFont.
    int PrimaryFont() { return primary_; }
    bool HoldsChinese() const { return holdsChinese_; }
    // Whether any font was found at all (else every character is drawn as a box).
    bool Empty() const { return primary_ == kNoFont; }

    // FreeType's faces are not thread-safe: every use of a LoadedFont's `face` holds this.
    std::mutex& FreeTypeLock() { return freeTypeLock_; }

  private:
    struct Candidate;
    bool Load(int font);

    std::vector<Candidate> candidates_;
    std::vector<std::unique_ptr<LoadedFont>> loaded_;  // one slot per candidate, filled on use
    std::shared_mutex lookupLock_;                     // guards `chosen_` and loading
    std::unordered_map<std::uint32_t, int> chosen_;    // by code point, with the top bit asEmoji
    std::mutex freeTypeLock_;
    int primary_ = kNoFont;
    bool holdsChinese_ = false;
    struct Library;
    std::unique_ptr<Library> library_;
};

}  // namespace picture::text
