// Who is who: hovering a cell of the preview names its member, as the status text does, and a
// white cell says why it is white. Cells are found where the layout drew them.

#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <cstdio>

#include "app/gbk_text.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "tests/app/app_fixture.h"
#include "tests/support/test_forum.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/url_coding.h"

namespace app_test {
namespace {

sample_forum::CannedResponse Answer(int status, const std::string& body) {
    sample_forum::CannedResponse response;
    response.status = status;
    response.body = body;
    return response;
}

std::string AvatarTarget(const sample_forum::Member& member) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", member.red, member.green, member.blue);
    return std::string("/avatar/") + hex + ".jpg";
}

QString DisplayName(const sample_forum::Member& member) {
    return app::FromGbk(web::UrlDecode(member.name));
}

class PreviewTooltipTest : public AppTest {
  protected:
    void TearDown() override {
        mosaro_test::Forum().ClearCanned();
        AppTest::TearDown();
    }
    // The tooltip the canvas shows for a hover at `at`; empty when none.
    QString HoverText(QPoint at) {
        QWidget* canvas = &Window().Preview()->Canvas();
        QHelpEvent hover(QEvent::ToolTip, at, canvas->mapToGlobal(at));
        QCoreApplication::sendEvent(canvas, &hover);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(PreviewTooltipTest, NamesEachFaceAndSaysWhyACellIsWhite) {
    const auto members = sample_forum::Members("IE", 20);
    auto& forum = mosaro_test::Forum();
    forum.SetCanned("/i/data/panel?un=" + members[3].name, Answer(200, "<div>no picture</div>"));
    forum.SetCanned(AvatarTarget(members[4]), Answer(404, "gone"));
    forum.SetCanned(AvatarTarget(members[5]), Answer(200, "not a picture at all"));
    // The 404 and the file that is no picture are told once the run has completed.
    Shown failures;
    AnswerMessageBox(QStringLiteral("确定"), &failures);
    HarvestToCompletion();
    ASSERT_TRUE(WaitFor([&] { return !failures.title.isEmpty(); }));
    // Seven to a row of 30 pixels: the wrap falls inside the list.
    SetEditText(Handles().PerRowEdit(), QStringLiteral("7"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("30"));
    Click(Handles().PreviewButton());
    app::PreviewWindow* preview = Window().Preview();
    ASSERT_NE(preview, nullptr);

    const auto cell = [](int member) {
        return QPoint((member % 7) * 30 + 15, (member / 7) * 30 + 15);
    };
    struct Case {
        int member;
        QString why;  // empty: a face is drawn there
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},  // a name the forum wrote in percent-coded GBK
        {3, QStringLiteral("面板上没有头像")},
        {4, QStringLiteral("头像没能下载：服务器拒绝了请求（HTTP 404）")},
        {5, QStringLiteral("头像不是能读的图片")},
        {7, {}},   // first of the second row
        {19, {}},  // the last member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("member " + std::to_string(c.member));
        const QString name = DisplayName(members[c.member]);
        const QString expected = c.why.isEmpty() ? name : name + QLatin1Char('\n') + c.why;
        EXPECT_EQ(preview->ToolTipAt(cell(c.member)), expected);
        EXPECT_EQ(preview->ToolTipAt(cell(c.member) + QPoint(14, -14)), expected);  // corner
        EXPECT_EQ(HoverText(cell(c.member)),
                  Qt::convertFromPlainText(expected, Qt::WhiteSpaceNoWrap));
    }
    // The forum's percent-coding is undone for the eye.
    ASSERT_TRUE(members[1].name.starts_with('%'));
    EXPECT_FALSE(DisplayName(members[1]).contains(QLatin1Char('%')));

    // The white places after the last member hold nobody.
    EXPECT_EQ(preview->ToolTipAt(QPoint(6 * 30 + 15, 2 * 30 + 15)), QString());
    HoverText(QPoint(6 * 30 + 15, 2 * 30 + 15));
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 3000));  // it fades out
}

}  // namespace
}  // namespace app_test
