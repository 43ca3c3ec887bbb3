#include "app/harvest_failures.h"

#include <QStringList>
#include <array>

#include "app/gbk_text.h"
#include "app/member_texts.h"
#include "app/toolkit/message_fit.h"

namespace app {

namespace {

using harvest::AvatarOutcome;
using harvest::MemberRecord;
using harvest::RequestFailure;

// Why a cell is white, in the order the message names the causes: the network's failures, the
// server's answers, then what came but could not be drawn, and last what was never there.
enum class WhiteCause {
    CannotConnect,
    ConnectionLost,
    TimedOut,
    ServerError,
    NotFound,
    Refused,
    NotDownloaded,
    TooLarge,
    NotAPicture,
    NoAvatar,
    Count,
};

WhiteCause CauseOf(const MemberRecord& member) {
    switch (member.outcome) {
        case AvatarOutcome::Drawn:
        case AvatarOutcome::NoAvatar:
            return WhiteCause::NoAvatar;
        case AvatarOutcome::NotAPicture:
            return WhiteCause::NotAPicture;
        case AvatarOutcome::TooLarge:
            return WhiteCause::TooLarge;
        case AvatarOutcome::DownloadFailed:
            break;
    }
    switch (member.failure) {
        case RequestFailure::CannotConnect:
            return WhiteCause::CannotConnect;
        case RequestFailure::ConnectionLost:
            return WhiteCause::ConnectionLost;
        case RequestFailure::TimedOut:
            return WhiteCause::TimedOut;
        case RequestFailure::ServerError:
            return WhiteCause::ServerError;
        case RequestFailure::Refused:
            return member.httpStatus == 404 || member.httpStatus == 410 ? WhiteCause::NotFound
                                                                        : WhiteCause::Refused;
        case RequestFailure::TooLarge:
            return WhiteCause::TooLarge;
        case RequestFailure::None:
            break;
    }
    return WhiteCause::NotDownloaded;
}

// "12 个找不到（HTTP 404）": the count and the cause; an HTTP status is named when every
// member of the count had the same one.
QString CauseText(WhiteCause cause, int count, long status) {
    const QString http = status > 0 ? QStringLiteral("（HTTP %1）").arg(status) : QString();
    QString what;
    switch (cause) {
        case WhiteCause::CannotConnect:
            what = QStringLiteral("无法连接服务器");
            break;
        case WhiteCause::ConnectionLost:
            what = QStringLiteral("连接中断");
            break;
        case WhiteCause::TimedOut:
            what = QStringLiteral("服务器没有应答");
            break;
        case WhiteCause::ServerError:
            what = QStringLiteral("服务器出错") + http;
            break;
        case WhiteCause::NotFound:
            what = QStringLiteral("找不到") + http;
            break;
        case WhiteCause::Refused:
            what = QStringLiteral("被服务器拒绝") + http;
            break;
        case WhiteCause::NotDownloaded:
            what = QStringLiteral("没能下载");
            break;
        case WhiteCause::TooLarge:
            what = QStringLiteral("太大");
            break;
        case WhiteCause::NotAPicture:
            what = QStringLiteral("不是图片");
            break;
        case WhiteCause::NoAvatar:
            what = QStringLiteral("面板上没有头像");
            break;
        case WhiteCause::Count:
            break;
    }
    return QStringLiteral("%1 个%2").arg(count).arg(what);
}

struct CauseCount {
    int count = 0;
    long status = 0;  // the one HTTP status of them all; -1 when they differ
};

// The first failure of the run: where, and why.
struct FirstFailure {
    QString address;
    QString reason;

    void Note(const web::Text& at, const QString& why) {
        if (reason.isEmpty()) {
            address = ElideMiddle(FromGbk(at), MessageLineChars);
            reason = why;
        }
    }
};

// A run that read no member at all, and why: no page asked for, no page answered, or pages
// that named nobody.
FailureNotice NoMemberNotice(int pagesAsked, int failedPages, int unansweredPages,
                             const QString& where) {
    const QString title = QStringLiteral("没有取到任何会员");
    if (pagesAsked <= 0) {
        return {title,
                QStringLiteral("没有取到任何会员：要取的会员排名页数是 %1。").arg(pagesAsked)};
    }
    QString why;
    if (unansweredPages > 0 && unansweredPages >= pagesAsked) {
        why = QStringLiteral("无法连接贴吧服务器，%1 页会员排名都没能取到。").arg(unansweredPages);
    } else if (failedPages >= pagesAsked) {
        why = QStringLiteral("%1 页会员排名都没能取到。").arg(failedPages);
    } else if (failedPages > 0) {
        why = QStringLiteral("%1 页会员排名中 %2 页没能取到，其余的页上没有会员。")
                  .arg(pagesAsked)
                  .arg(failedPages);
    } else {
        return {title,
                QStringLiteral("没有取到任何会员：%1 页会员排名上都没有会员。").arg(pagesAsked)};
    }
    return {title, QStringLiteral("没有取到任何会员：%1\n\n%2").arg(why, where)};
}

}  // namespace

std::optional<FailureNotice> DescribeFailures(const std::vector<MemberRecord>& members,
                                              const std::vector<harvest::PageFailure>& pages,
                                              int pagesAsked) {
    FirstFailure first;
    // Pages are read before any avatar, so the first failing page is the first failure.
    int failedPages = 0;
    int unansweredPages = 0;  // no connection, cut short, time-out, a server error
    for (const harvest::PageFailure& page : pages) {
        if (page.failure != RequestFailure::None) {
            ++failedPages;
            unansweredPages += harvest::IsLackOfAnswer(page.failure) ? 1 : 0;
            first.Note(page.address, RequestFailureText(page.failure));
        }
    }
    std::array<CauseCount, static_cast<std::size_t>(WhiteCause::Count)> causes{};
    int white = 0;
    for (const MemberRecord& member : members) {
        if (member.outcome == AvatarOutcome::Drawn) {
            continue;  // a copy kept from an earlier run stands in for a failed download too
        }
        ++white;
        const WhiteCause cause = CauseOf(member);
        CauseCount& counted = causes[static_cast<std::size_t>(cause)];
        const long status = member.outcome == AvatarOutcome::DownloadFailed ? member.httpStatus : 0;
        counted.status = counted.count == 0 || counted.status == status ? status : -1;
        ++counted.count;
        if (cause != WhiteCause::NoAvatar) {
            const bool fetched = member.outcome == AvatarOutcome::DownloadFailed;
            first.Note(fetched ? member.failedAddress : member.avatarAddress, WhyWhite(member));
        }
    }
    const QString where =
        QStringLiteral("第一个失败的地址：\n%1\n原因：%2").arg(first.address, first.reason);
    if (members.empty()) {
        return NoMemberNotice(pagesAsked, failedPages, unansweredPages, where);
    }
    if (first.reason.isEmpty()) {
        return std::nullopt;  // nothing failed: at most members with no avatar on their panel
    }
    QStringList sentences;
    if (failedPages > 0) {
        sentences
            << QStringLiteral("%1 页会员排名中 %2 页没能取到。").arg(pagesAsked).arg(failedPages);
    }
    if (white > 0) {
        QStringList parts;
        for (std::size_t i = 0; i < causes.size(); ++i) {
            if (causes[i].count > 0) {
                parts << CauseText(static_cast<WhiteCause>(i), causes[i].count,
                                   std::max(causes[i].status, 0L));
            }
        }
        sentences << QStringLiteral("%1 位会员中 %2 个头像没有画出：%3。")
                         .arg(members.size())
                         .arg(white)
                         .arg(parts.join(QStringLiteral("，")));
    }
    return FailureNotice{QStringLiteral("有些内容没能取到"),
                         QStringLiteral("%1\n\n%2").arg(sentences.join(QString()), where)};
}

}  // namespace app
