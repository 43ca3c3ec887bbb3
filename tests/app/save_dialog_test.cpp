// The 保存 dialog: Qt's own texts in Chinese once Qt's translation is installed, and a proposed
// name that stays one file's name.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "app/qt_translation.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class SaveDialogTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        HarvestToCompletion();
        Click(Handles().PreviewButton());
    }

    // Opens the dialog with 保存, notes what it shows, and cancels it.
    void LookAtTheDialog(QString* proposed, QString* title, QStringList* buttons) {
        WhenModal("QFileDialog", [=](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            *proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            *title = dialog->windowTitle();
            for (QPushButton* b :
                 dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
                buttons->append(b->text());
            }
            dialog->reject();
        });
        Click(Handles().SaveButton());
    }
};

TEST_F(SaveDialogTest, ProposesASlashFreeName) {
    SetEditText(Handles().ForumEdit(), QStringLiteral("ab/cd/"));
    QString proposed, title;
    QStringList buttons;
    LookAtTheDialog(&proposed, &title, &buttons);
    EXPECT_EQ(proposed, QStringLiteral("ab_cd_贴吧合影"));
}

TEST_F(SaveDialogTest, SpeaksChineseOnceQtsTranslationIsInstalled) {
    ASSERT_TRUE(app::InstallQtTranslation(*qApp)) << "qt6-translations-l10n is not installed";
    QString proposed, title;
    QStringList buttons;
    LookAtTheDialog(&proposed, &title, &buttons);
    // The translator leaves with the test, for the tests after it.
    delete qApp->findChild<QTranslator*>();
    EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
}

}  // namespace
}  // namespace app_test
