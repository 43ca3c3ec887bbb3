#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/member_places.h"
#include "harvest/member_record.h"
#include "picture/style/styled_layout.h"

namespace cli {

// The run's outcome in one line: members found, avatars drawn (how many from the cache), the
// missing ones by cause and, unless their cells stay white, what was drawn for them.
std::string SummaryLine(const std::vector<harvest::MemberRecord>& members,
                        picture::MissingFace missing = picture::MissingFace::White);

// One member as a JSON object on one line: the name in UTF-8 and as the forum wrote it, the
// avatar address, the outcome, the HTTP status, the bytes, its place in the picture, and what
// failed when something did.
std::string ReportLine(const harvest::MemberRecord& member, const MemberPlace& place);

// The words for a failed request, e.g. "timed out", as the report writes them.
std::string_view FailureText(harvest::RequestFailure failure);
// The same in the messages' language.
std::string FailureWords(harvest::RequestFailure failure);
// Why a request failed, as the harvest gives it, in the messages' language where it can be.
std::string ReasonWords(const std::string& reason);

}  // namespace cli
