#pragma once

// What a completed run could not fetch for lack of an answer (no connection, cut short, time-out,
// server error), told to the user. Members without an avatar and pictures we cannot read are
// not failures of the network: their cells say so on their own.

#include <QString>
#include <optional>
#include <vector>

#include "harvest/member_record.h"

namespace app {

struct FailureNotice {
    QString title;
    QString text;
};

// None when every request was answered. `pagesAsked` is the number of ranking pages the run set
// out to read.
std::optional<FailureNotice> DescribeFailures(const std::vector<harvest::MemberRecord>& members,
                                              const std::vector<harvest::PageFailure>& pages,
                                              int pagesAsked);

}  // namespace app
