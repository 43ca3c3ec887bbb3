#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using MessageBoxes = ToolkitTest;

// Runs `act` on the modal box as soon as it is up, from inside its own event loop.
void WhenBoxIsUp(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            poll->deleteLater();
            act(box);
        }
    });
    poll->start(0);
}

QPushButton* ButtonOf(QWidget* box, const QString& caption) {
    for (auto* button : box->findChildren<QPushButton*>()) {
        if (button->text() == caption) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

TEST_F(MessageBoxes, AnswersAsWindowsDoes) {
    const std::function<void(QWidget*)> clickOk = [](QWidget* b) {
        QTest::mouseClick(ButtonOf(b, "确定"), Qt::LeftButton);
    };
    const std::function<void(QWidget*)> clickYes = [](QWidget* b) {
        QTest::mouseClick(ButtonOf(b, "是"), Qt::LeftButton);
    };
    const std::function<void(QWidget*)> clickNo = [](QWidget* b) {
        QTest::mouseClick(ButtonOf(b, "否"), Qt::LeftButton);
    };
    const std::function<void(QWidget*)> escape = [](QWidget* b) {
        QTest::keyClick(b, Qt::Key_Escape);
    };
    const std::function<void(QWidget*)> enter = [](QWidget* b) {
        QTest::keyClick(b->focusWidget(), Qt::Key_Return);
    };
    const std::function<void(QWidget*)> closeButton = [](QWidget* b) {
        QTest::mouseClick(b->findChild<QPushButton*>("mosaroCaptionClose"), Qt::LeftButton);
    };
    const struct {
        const char* what;
        int flags;
        std::function<void(QWidget*)> act;
        int answer;
    } cases[] = {
        {"确定", 64, clickOk, MessageBox::AnswerOk},
        {"Esc on one button", 64, escape, MessageBox::AnswerOk},
        {"closed, one button", 0, closeButton, MessageBox::AnswerOk},
        {"是", 36, clickYes, MessageBox::AnswerYes},
        {"否", 36, clickNo, MessageBox::AnswerNo},
        {"Enter takes 是", 36, enter, MessageBox::AnswerYes},
        {"Esc", 36, escape, MessageBox::AnswerDismissed},
        {"caption close", 4, closeButton, MessageBox::AnswerDismissed},
    };
    for (const auto& c : cases) {
        WhenBoxIsUp(c.act);
        EXPECT_EQ(toolkit.ShowMessageBox("关闭当前程序？", c.flags, "确认关闭？", 10), c.answer)
            << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}

TEST_F(MessageBoxes, ShowTheirTextTitleIconAndButtonsOverTheMainWindow) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    const struct {
        int flags;
        bool icon;
        QStringList buttons;
    } cases[] = {
        {64, true, {"确定"}},
        {36, true, {"是", "否"}},
        {0, false, {"确定"}},
    };
    for (const auto& c : cases) {
        bool looked = false;
        WhenBoxIsUp([&](QWidget* box) {
            looked = true;
            EXPECT_EQ(box->parentWidget(), window.get());
            EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(window->frameGeometry().contains(box->frameGeometry().center()));
            EXPECT_EQ(box->windowTitle(), "请输入贴吧或页数");
            const auto* text = box->findChild<QLabel*>("mosaroMessageText");
            EXPECT_EQ(text->text(), "请输入完整");
            EXPECT_EQ(text->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->findChild<QLabel*>("mosaroMessageIcon") != nullptr, c.icon);
            QStringList captions;
            for (auto* button : box->findChildren<QPushButton*>()) {
                if (button->objectName() != "mosaroCaptionClose") {
                    captions << button->text();
                }
            }
            EXPECT_EQ(captions, c.buttons);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        toolkit.ShowMessageBox("请输入完整", c.flags, "请输入贴吧或页数", 2);
        EXPECT_TRUE(looked);
    }
}

}  // namespace
}  // namespace app::test
