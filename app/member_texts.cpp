/*
 * Turns a member record into the texts the user reads: the decoded name, why a request failed and
 * why a cell stayed white. CellToolTip joins the name and the white cell's reason into one
 * tooltip.
 */
#include "app/member_texts.h"

#include "app/gbk_text.h"
#include "web/url_coding.h"

namespace app {

using harvest::AvatarOutcome;
using harvest::RequestFailure;

QString MemberDisplayName(const harvest::MemberRecord& member) {
    return FromGbk(web::UrlDecode(member.name));
}

QString RequestFailureText(RequestFailure failure, long httpStatus) {
    // Only the server error and the refusal use this suffix, and a status of 0 or below leaves it
    // empty. Refused with 403 reads "服务器拒绝了请求（HTTP 403）"; with 0 it reads as the bare sentence.
    const QString status =
        httpStatus > 0 ? QStringLiteral("（HTTP %1）").arg(httpStatus) : QString();
    switch (failure) {
        case RequestFailure::None:
            return {};
        case RequestFailure::CannotConnect:
            return QStringLiteral("无法连接服务器");
        case RequestFailure::ConnectionLost:
            return QStringLiteral("连接中断");
        case RequestFailure::TimedOut:
            return QStringLiteral("服务器没有应答（超时）");
        case RequestFailure::ServerError:
            return QStringLiteral("服务器出错") + status;
        case RequestFailure::Refused:
            return QStringLiteral("服务器拒绝了请求") + status;
        case RequestFailure::TooLarge:
            return QStringLiteral("内容太大");
    }
    // Reached only for a value outside the listed enumerators, which then reads as no failure at
    // all.
    return {};
}

QString WhyWhite(const harvest::MemberRecord& member) {
    switch (member.outcome) {
        case AvatarOutcome::Drawn:
            return {};
        case AvatarOutcome::NoAvatar:
            return QStringLiteral("面板上没有头像");
        case AvatarOutcome::DownloadFailed: {
            const QString why = RequestFailureText(member.failure, member.httpStatus);
            // A download failure recorded with no failure kind has no reason text, so the plain
            // sentence stands without the colon.
            return why.isEmpty() ? QStringLiteral("头像没能下载")
                                 : QStringLiteral("头像没能下载：%1").arg(why);
        }
        case AvatarOutcome::NotAPicture:
            return QStringLiteral("头像不是能读的图片");
        case AvatarOutcome::TooLarge:
            return QStringLiteral("头像图片太大");
    }
    return {};
}

QString CellToolTip(const harvest::MemberRecord& member) {
    const QString name = MemberDisplayName(member);
    const QString why = WhyWhite(member);
    return why.isEmpty() ? name : name + QLatin1Char('\n') + why;
}

}  // namespace app
