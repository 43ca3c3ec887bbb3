#pragma once

// How a member and what became of its avatar read to the user, in the program's own language.

#include <QString>

#include "harvest/member_record.h"

namespace app {

// The name as the status text shows it: decoded from the forum's percent-coding, GBK made
// Unicode.
QString MemberDisplayName(const harvest::MemberRecord& member);

// Why a request brought nothing ("无法连接服务器" and the like); `httpStatus` is added to a
// server's refusal or error when known (0: not known).
QString RequestFailureText(harvest::RequestFailure failure, long httpStatus = 0);

// Why the member's cell is white; empty when its face was drawn.
QString WhyWhite(const harvest::MemberRecord& member);

// The tooltip of the member's cell: the name, and for a white cell the reason on a second line.
QString CellToolTip(const harvest::MemberRecord& member);

}  // namespace app
