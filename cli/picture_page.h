#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "cli/html_page.h"
#include "cli/member_places.h"
#include "cli/picture_tiles.h"

namespace cli {

// What a mode knows of its picture when the page is made.
struct PagePicture {
    std::string pagePath;     // where the page is saved
    std::string picturePath;  // where the picture was saved
    int width = 0;
    int height = 0;
    std::string title;  // UTF-8, the picture's title
    std::string about;  // UTF-8, the forum (or folder) and the count
    PageTiles* tiles = nullptr;  // the tiles cut as the picture was written, if any
    std::string pageAddress;     // where the page will be published; empty: not known
};

// The links of member `index`'s face to `address`: one, or one a cell where the face repeats
// (those carry the member, so the page's search counts the member once); none when left out.
void AddFaceLinks(std::vector<FaceLink>& links, const MemberPlace& place, std::size_t index,
                  const std::string& name, const std::string& address);

// The page of the picture with a link per face. A picture too large for a phone has its tiles,
// cut as it was written, put in place in the folder "<page's name>_files" beside the page, which
// the page then shows zoomable. Where tiles cannot be had the page shows the picture whole: said
// on stderr as a warning when the viewer is missing, as a failure (`failed` set) when writing
// them failed.
std::string PictureWithFacesPage(const PagePicture& picture, std::span<const FaceLink> faces,
                                 bool& failed);

}  // namespace cli
