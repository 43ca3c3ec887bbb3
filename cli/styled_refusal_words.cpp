/*
 * Turns a StyledRefusal from the layout's measuring into one translated sentence, choosing the
 * wording by r.why and filling in the numbers the refusal carries. Counts of faces and rows go
 * through ngettext, so the words take the plural form the language needs. Every number is passed
 * as long long to match the %lld in the formats.
 */
#include "cli/styled_refusal_words.h"

#include "cli/translation.h"
#include "picture/grid/collage_layout.h"

namespace cli {
namespace {

long long Number(std::int64_t value) {
    return static_cast<long long>(value);
}

std::string Faces(std::int64_t n) {
    // ngettext takes the count as unsigned long to choose the plural form, while Number passes the
    // same value to %lld.
    return Formatted(ngettext("%lld face", "%lld faces", static_cast<unsigned long>(n)), Number(n));
}

std::string Rows(std::int64_t n) {
    return Formatted(ngettext("%lld row", "%lld rows", static_cast<unsigned long>(n)), Number(n));
}

// A negative gap means there is no gap to suggest, and the advice is left out entirely.
std::string GapAdvice(std::int64_t gap) {
    return gap >= 0 ? Formatted(_(", or a gap of at most %lld pixels"), Number(gap)) : "";
}

}  // namespace

std::string StyledRefusalWords(const picture::StyledRefusal& r) {
    using Why = picture::StyledRefusal::Why;
    // The largest side in pixels, the limit that every size message compares against.
    const long long kMax = picture::kMaxExtent;
    switch (r.why) {
        case Why::None:
            return {};
        case Why::FaceTooSmall:
            return _("the face size must be at least 1 pixel");
        case Why::NegativeSpacing:
            return _("the gap and the margin cannot be negative");
        case Why::NegativeCounts:
            return _("the faces a row and the width cannot be negative");
        case Why::NarrowWidth:
            return Formatted(_("no face of %lld pixels fits a width of %lld with margins of %lld: "
                               "the width must be at least %lld"),
                             Number(r.face), Number(r.width), Number(r.margin), Number(r.most));
        case Why::WideMargins:
            return Formatted(_("margins of %lld pixels leave no room within %lld pixels: the "
                               "margin may be at most %lld"),
                             Number(r.margin), kMax, Number(r.most));
        case Why::WideFace:
            return Formatted(_("a face of %lld pixels with margins of %lld does not fit within "
                               "%lld pixels: the face may be at most %lld pixels"),
                             Number(r.face), Number(r.margin), kMax, Number(r.most));
        case Why::WideRow:
            return Formatted(_("a row of %s is %lld pixels wide, more than %lld: a row holds at "
                               "most %s"),
                             Faces(r.perRow).c_str(), Number(r.width), kMax,
                             Faces(r.most).c_str()) +
                   GapAdvice(r.gap);
        case Why::TallRow:
            return Formatted(_("a picture of one row is %lld pixels tall, more than %lld: the "
                               "margin and face must be smaller"),
                             Number(r.height), kMax);
        // Two optional tails follow the main sentence: the number of faces a picture at the widest
        // extent holds, added only when wideFaces is not negative, and then the gap advice.
        case Why::TallPicture:
            return Formatted(_("%lld faces in %s of %lld make a picture %lld pixels tall, more "
                               "than %lld: a picture holds at most %s (%s)"),
                             Number(r.count), Rows(r.rows).c_str(), Number(r.perRow),
                             Number(r.height), kMax, Rows(r.most).c_str(),
                             Faces(r.mostFaces).c_str()) +
                   (r.wideFaces >= 0 ? Formatted(_("; a picture %lld pixels wide holds %s"), kMax,
                                                 Faces(r.wideFaces).c_str())
                                     : "") +
                   GapAdvice(r.gap);
    }
    // Reached only for a why value outside the listed cases, and it gives an empty text like None.
    return {};
}

}  // namespace cli
