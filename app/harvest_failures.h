#pragma once

// What a completed run could not fetch or draw, told to the user: the ranking pages that could
// not be read, and every white cell counted by its cause, with the first failing address.
// Members whose panel simply names no avatar are no failure: alone they call for no message. A
// run that read no member at all always says so.

#include <QString>
#include <optional>
#include <vector>

#include "harvest/member_record.h"

namespace app {

struct FailureNotice {
    QString title;
    QString text;
};

// None when nothing failed. `pagesAsked` is the number of ranking pages the run set out to read.
// A run without members always says so, with the reason when pages failed (the forum could not
// be reached when none of them was answered).
std::optional<FailureNotice> DescribeFailures(const std::vector<harvest::MemberRecord>& members,
                                              const std::vector<harvest::PageFailure>& pages,
                                              int pagesAsked);

}  // namespace app
