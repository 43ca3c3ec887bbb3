#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harvest/member_record.h"
#include "picture/save_file.h"

namespace cli {

// Where a member's cell lies in the picture, counted from 0.
struct CellPlace {
    long long row = 0;
    long long column = 0;
};

// The places the layout gives `count` cells, `perRowText` to a row of cells `sizeText` square,
// exactly as the picture draws them.
std::vector<CellPlace> CellPlaces(std::string_view perRowText, std::string_view sizeText,
                                  std::size_t count);

// The run's outcome in one line: members found, avatars drawn (how many from the cache) and the
// missing ones by cause.
std::string SummaryLine(const std::vector<harvest::MemberRecord>& members);

// One member as a JSON object on one line: the name in UTF-8 and as the forum wrote it, the
// avatar address, the outcome, the HTTP status, the bytes, the cell's row and column, and what
// failed when something did.
std::string ReportLine(const harvest::MemberRecord& member, const CellPlace& place);

// The report, one line per member, written whole under `path` by the save rules or not at all;
// false with the system's `reason`.
bool WriteReport(const std::string& path, const picture::SaveRules& rules,
                 const std::vector<harvest::MemberRecord>& members,
                 const std::vector<CellPlace>& places, std::string& reason);

// The words for a failed request, e.g. "timed out".
std::string_view FailureText(harvest::RequestFailure failure);

}  // namespace cli
