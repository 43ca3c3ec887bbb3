/*
 * Fits avatar decoding to this machine: the screens bound the largest face kept, and avatars are
 * prepared at a cell size before drawing.
 */
#include "app/preview_faces.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/image_registry.h"

namespace app {

void SetLargestFaceFromScreens() {
    // Traced: a 1920 x 1080 screen at ratio 1.5 gives 2880; the largest such side over all screens
    // wins.
    int side = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        side = std::max(side, int(std::ceil(std::max(size.width(), size.height()) *
                                            screen->devicePixelRatio())));
    }
    // With no screens reported, the bound is left as it was.
    if (side > 0) {
        picture::SetLargestFace(side);
    }
}

void PrepareAvatarFaces(const web::TextList& avatarIds, const web::Text& sizeText) {
    const int size = web::TextToInt(sizeText);
    // A size text that reads as zero or less prepares nothing.
    if (size <= 0) {
        return;
    }
    std::vector<int> ids;
    ids.reserve(avatarIds.size());
    for (const web::Text& id : avatarIds) {
        // Ids that read as 0 are skipped.
        if (const int value = web::TextToInt(id); value != 0) {
            ids.push_back(value);
        }
    }
    picture::PrepareFaces(ids, {size, size});
}

}  // namespace app
