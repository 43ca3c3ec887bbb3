/*
 * Builds the sentences that several parts of the terminal tool share, in the messages' language.
 * Sentences from the shared libraries arrive untranslated and are looked up through gettext only
 * when shown. The N_-marked array only places those sentences in the catalogue and is never read
 * at run time. The other functions fill translated formats through Formatted.
 */
#include "cli/message_words.h"

#include "cli/translation.h"
#include "picture/write/save_file.h"

namespace cli {
namespace {

// The fixed sentences of the libraries and of the page's tiles that the terminal tool passes on,
// marked here so that the catalogue holds them; the libraries themselves keep their words for the
// desktop program.
[[maybe_unused]] constexpr const char* kLibrarySentences[] = {
    N_("it is read-only"),
    N_("no usable font is installed: every name and title is drawn as boxes (install "
       "fonts-wqy-microhei)"),
    N_("no installed font holds Chinese characters: they are drawn as boxes (install "
       "fonts-wqy-microhei)"),
    N_("the picture could not be made"),
    N_("this mosaro-collage was built without the zoom viewer (scripts/install-deps)"),
    N_("the picture was not cut into tiles"),
    N_("the tiles' rows do not fit in memory"),
    N_("no thread to cut the tiles on"),
    N_("the answer stalled"),
    N_("too large to decode (past the size limits or the image budget)"),
    N_("not a picture, or a damaged one"),
};

}  // namespace

std::string LibraryWords(std::string_view sentence) {
    const std::string text(sentence);
    // An empty sentence is returned as it is, since gettext of an empty string gives the
    // catalogue's header entry instead of text.
    return text.empty() ? text : ::gettext(text.c_str());
}

std::string ReadOnlyReason() {
    return Formatted(_("%s (--force replaces it)"), LibraryWords(picture::kReadOnlyReason).c_str());
}

std::string WritingLine(const std::string& path, int width, int height) {
    return Formatted(_("writing %s (%d x %d)"), path.c_str(), width, height);
}

std::string SizeRefusal(picture::PictureFormat format, int width, int height) {
    // The library's reason is only tested for being empty; the sentence written is this file's
    // own, with kWebpMaxSide and the picture's size filled in, so it reaches the catalogue.
    if (picture::PictureSizeRefusal(format, width, height).empty()) {
        return {};
    }
    return Formatted(_("WebP holds at most %d pixels a side; the picture is %d x %d"),
                     picture::kWebpMaxSide, width, height);
}

std::string InPlaceOfOneFace(picture::MissingFace missing) {
    switch (missing) {
        case picture::MissingFace::Placeholder:
            return _("drew a placeholder");
        case picture::MissingFace::LeaveOut:
            return _("left out of the picture");
        case picture::MissingFace::White:
            break;
    }
    // White leaves the switch and shares the final return with any value the cases do not name.
    return _("its cell stays white");
}

std::string InPlaceOfMissingFaces(picture::MissingFace missing) {
    switch (missing) {
        case picture::MissingFace::Placeholder:
            return _("; placeholders drawn in their place");
        case picture::MissingFace::LeaveOut:
            return _("; left out of the picture");
        case picture::MissingFace::White:
            break;
    }
    // White cells add nothing after the count, which already says they stayed empty.
    return "";
}

}  // namespace cli
