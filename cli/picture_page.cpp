/*
 * Turns a picture and its members' places into the page that shows it. AddFaceLinks gives a member
 * one link per cell, each carrying the member's index, when its face fills several cells, and one
 * plain link otherwise. PictureWithFacesPage then fills a PageContent and shows the picture either
 * whole or as zoomable tiles. It falls back to the whole picture whenever tiles are not needed or
 * cannot be had.
 */
#include "cli/picture_page.h"

#include <cstdio>

#include "cli/json_text.h"
#include "cli/message_words.h"
#include "cli/page_links.h"
#include "cli/translation.h"

namespace cli {

void AddFaceLinks(std::vector<FaceLink>& links, const MemberPlace& place, std::size_t index,
                  const std::string& name, const std::string& address) {
    if (place.cells && place.cells->size() > 1) {
        for (const FaceCell& cell : *place.cells) {
            links.push_back({cell.face, name, address, int(index)});
        }
    } else if (place.face) {
        links.push_back({*place.face, name, address});
    }
}

std::string PictureWithFacesPage(const PagePicture& picture, std::span<const FaceLink> faces,
                                 bool& failed) {
    PageContent content;
    content.title = picture.title;
    content.about = picture.about;
    content.width = picture.width;
    content.height = picture.height;
    content.faces = faces;
    content.pictureHref = PictureHref(picture.pagePath, picture.picturePath);
    content.pageAddress = picture.pageAddress;
    if (content.pictureHref.empty()) {
        content.pictureNote =
            "图片写到了 " + ValidUtf8(picture.picturePath) + "，不是网页能显示的文件。";
        return HtmlPage(content);
    }
    // Multiplied as long long; at or under kTiledPagePixels the picture is shown whole, without
    // tiles.
    if (static_cast<long long>(picture.width) * picture.height <= kTiledPagePixels) {
        return HtmlPage(content);
    }
    std::string reason;
    if (!CanWriteTiles(reason)) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     Formatted(_("the page shows the picture whole, too large for many phones: %s"),
                               LibraryWords(reason).c_str())
                         .c_str());
        return HtmlPage(content);
    }
    // Tiles that cannot be put in place set failed, yet a page showing the whole picture is still
    // returned; tiles this build cannot write only warn.
    if (picture.tiles == nullptr || !picture.tiles->PutInPlace(reason)) {
        std::fprintf(
            stderr, "mosaro-collage: %s\n",
            Formatted(_("cannot write the tiles of the page %s: %s"), picture.pagePath.c_str(),
                      LibraryWords(picture.tiles == nullptr ? "the picture was not cut into tiles"
                                                            : reason)
                          .c_str())
                .c_str());
        failed = true;
        return HtmlPage(content);
    }
    const std::string folderName = picture.tiles->FolderName();
    const std::string folder = NameInAddress(folderName) + "/";
    const TilePyramid tiles{folder + kTileLevels + "/", kTileFormat, kTileSize, kTileOverlap,
                            folder + kViewerFile};
    // tiles is local, so content may point to it only for the HtmlPage call below.
    content.tiles = &tiles;
    return HtmlPage(content);
}

}  // namespace cli
