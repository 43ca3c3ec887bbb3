/*
 * Turns a layout into each member's place in the picture and writes one place as JSON. The plain
 * grid's places come from running the shared collage layout against a recorder that keeps every
 * rectangle it is asked to draw. The styled layout's places come from its list of faces, where a
 * face's index gives its cell. Both return exactly `count` members. A member that no face names
 * keeps no cell and no face, and PlaceJson writes those as null.
 */
#include "cli/member_places.h"

#include <algorithm>

#include "cli/json_text.h"
#include "picture/grid/collage_layout.h"
#include "web/text.h"

namespace cli {
namespace {

// The layout's calls, kept as places; the window and canvas sizes clamp as the preview's do.
class PlaceRecorder : public picture::CollageView {
  public:
    // Widths and heights are clamped to 0..kMaxExtent as they arrive, so later reads see the
    // clamped value; the window's height is not needed and is dropped.
    void WriteWindowWidth(int width) override { windowWidth_ = Clamp(width); }
    int ReadWindowWidth() override { return windowWidth_; }
    void WriteWindowHeight(int) override {}
    void WriteCanvasWidth(int width) override { canvasWidth_ = Clamp(width); }
    int ReadCanvasWidth() override { return canvasWidth_; }
    void WriteCanvasHeight(int height) override { canvasHeight_ = Clamp(height); }
    // The first argument is ignored; each call only appends its rectangle, in call order, and
    // reports the draw as done.
    bool DrawImage(int, int x, int y, int width, int height) override {
        cells_.push_back({x, y, width, height});
        return true;
    }

    const std::vector<picture::PixelRect>& Cells() const { return cells_; }
    int CanvasWidth() const { return canvasWidth_; }
    int CanvasHeight() const { return canvasHeight_; }

  private:
    static int Clamp(int value) { return std::clamp(value, 0, picture::kMaxExtent); }

    int windowWidth_ = 0;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::vector<picture::PixelRect> cells_;
};

}  // namespace

PicturePlaces PlainPlaces(std::string_view perRowText, std::string_view sizeText,
                          std::size_t count) {
    PlaceRecorder recorder;
    // The recorder ignores what each entry is, so only the number of entries, `count`, shapes the
    // cells recorded.
    picture::LayoutCollage(perRowText, sizeText, web::TextList(count, "0"), recorder);
    // The size is parsed again to turn pixel positions back into cells: at size 100 a cell at x
    // 300, y 200 is row 2, column 3; with a size of 0 or less every cell reads as row 0, column 0.
    const long long size = web::TextToInt(sizeText);
    PicturePlaces picture{recorder.CanvasWidth(), recorder.CanvasHeight(), {}};
    picture.members.reserve(count);
    for (const picture::PixelRect& cell : recorder.Cells()) {
        MemberPlace& place = picture.members.emplace_back();
        place.cell = size > 0 ? CellPlace{cell.y / size, cell.x / size} : CellPlace{};
        place.face = cell;
    }
    // Trims members past `count` if the layout drew more cells, or pads with empty places if it
    // drew fewer.
    picture.members.resize(count);
    return picture;
}

PicturePlaces StyledPlaces(const picture::StyledLayout& layout, std::size_t count, bool names) {
    PicturePlaces picture{layout.width, layout.height, std::vector<MemberPlace>(count)};
    std::vector<MemberPlace>& places = picture.members;
    // At least 1 so the division below is defined; face k sits at row k / perRow, column k %
    // perRow, e.g. perRow 4 and k 9 give row 2, column 1.
    const long long perRow = std::max(layout.perRow, 1);
    for (std::size_t k = 0; k < layout.faces.size(); ++k) {
        const picture::StyledFace& face = layout.faces[k];
        // A face whose member index lies past `count` is skipped, so it cannot index outside
        // `places`.
        if (face.member >= count) {
            continue;
        }
        MemberPlace& place = places[face.member];
        place.cell = CellPlace{(long long)(k) / perRow, (long long)(k) % perRow};
        place.face = face.face;
        if (names) {
            place.caption = face.captionText;
        }
    }
    return picture;
}

std::string PlaceJson(const MemberPlace& place) {
    // Only the members are written, with no surrounding braces; the caller adds them and any
    // further members.
    std::string json = place.cell ? "\"row\":" + std::to_string(place.cell->row) +
                                        ",\"column\":" + std::to_string(place.cell->column)
                                  : std::string("\"row\":null,\"column\":null");
    if (const auto& face = place.face) {
        json += ",\"face\":{\"x\":" + std::to_string(face->x) +
                ",\"y\":" + std::to_string(face->y) + ",\"width\":" + std::to_string(face->width) +
                ",\"height\":" + std::to_string(face->height) + "}";
    } else {
        json += ",\"face\":null";
    }
    json += ",\"caption\":" + (place.caption ? JsonString(*place.caption) : "null");
    if (place.cells) {
        json += ",\"cells\":[";
        for (const FaceCell& cell : *place.cells) {
            // The first entry is recognised by its address being the list's start, so only later
            // entries get a leading comma.
            json +=
                (&cell == place.cells->data() ? "{\"row\":" : ",{\"row\":") +
                std::to_string(cell.cell.row) + ",\"column\":" + std::to_string(cell.cell.column) +
                ",\"x\":" + std::to_string(cell.face.x) + ",\"y\":" + std::to_string(cell.face.y) +
                ",\"width\":" + std::to_string(cell.face.width) +
                ",\"height\":" + std::to_string(cell.face.height) + "}";
        }
        json += "]";
    }
    return json;
}

}  // namespace cli
