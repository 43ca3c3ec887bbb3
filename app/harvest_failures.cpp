#include "app/harvest_failures.h"

#include "app/gbk_text.h"
#include "app/member_texts.h"

namespace app {

std::optional<FailureNotice> DescribeFailures(const std::vector<harvest::MemberRecord>& members,
                                              const std::vector<harvest::PageFailure>& pages,
                                              int pagesAsked) {
    int failedPages = 0;
    int failedAvatars = 0;
    QString firstAddress;
    QString firstReason;
    const auto note = [&](const web::Text& address, const QString& reason) {
        if (firstReason.isEmpty()) {
            firstAddress = FromGbk(address);
            firstReason = reason;
        }
    };
    // Pages are read before any avatar, so the first failing page is the first failure.
    for (const harvest::PageFailure& page : pages) {
        if (harvest::IsLackOfAnswer(page.failure)) {
            ++failedPages;
            note(page.address, RequestFailureText(page.failure));
        }
    }
    for (const harvest::MemberRecord& member : members) {
        if (member.outcome == harvest::AvatarOutcome::DownloadFailed &&
            harvest::IsLackOfAnswer(member.failure)) {
            ++failedAvatars;
            note(member.failedAddress, RequestFailureText(member.failure, member.httpStatus));
        }
    }
    if (failedPages == 0 && failedAvatars == 0) {
        return std::nullopt;
    }
    const QString first =
        QStringLiteral("第一个失败的地址：\n%1\n原因：%2").arg(firstAddress, firstReason);
    if (failedPages > 0 && failedPages >= pagesAsked) {
        return FailureNotice{QStringLiteral("无法连接贴吧"),
                             QStringLiteral("无法连接贴吧服务器：%1 页会员排名都没能取到。\n\n%2")
                                 .arg(failedPages)
                                 .arg(first)};
    }
    return FailureNotice{QStringLiteral("有些内容没能取到"),
                         QStringLiteral("有 %1 页会员排名、%2 个头像因为网络问题没能取到。\n\n%3")
                             .arg(failedPages)
                             .arg(failedAvatars)
                             .arg(first)};
}

}  // namespace app
