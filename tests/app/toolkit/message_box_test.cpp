/*
 * Tests the toolkit's modal message boxes: the answer each button, key or close gives, what the
 * box shows over the main window, and how ElideMiddle and FitMessage cut long texts so the box
 * still fits the screen. ShowMessageBox runs its own event loop until answered, so each case first
 * queues an action with WhenBoxIsUp, which polls from inside that loop for the active modal widget
 * and acts on it once.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/toolkit/message_fit.h"
#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using MessageBoxes = ToolkitTest;

// Runs `act` on the modal box as soon as it is up, from inside its own event loop.
void WhenBoxIsUp(std::function<void(QWidget*)> act) {
    // The timer has no parent and deletes itself once it has found the box; the lambda holds act
    // by value, so the action outlives the caller's std::function.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            poll->deleteLater();
            act(box);
        }
    });
    // An interval of 0 fires on every pass of whatever event loop is running, here the box's modal
    // loop.
    poll->start(0);
}

// Finds a button by its visible caption; when none matches the test is marked failed and null
// returned.
QPushButton* ButtonOf(QWidget* box, const QString& caption) {
    for (auto* button : box->findChildren<QPushButton*>()) {
        if (button->text() == caption) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// One-button boxes (flags 64 and 0) answer Ok even to Esc or the caption's close, while the
// two-button box (36) answers Dismissed to those, and Enter takes its default 是.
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
        // Once ShowMessageBox returns, its box must be gone rather than left modal.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}

TEST_F(MessageBoxes, ShowTheirTextTitleIconAndButtonsOverTheMainWindow) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    const struct {
        int flags;
        // An empty name stands for a box with no icon label at all.
        QString icon;  // its name for screen readers; empty: no icon
        QStringList buttons;
    } cases[] = {
        {64, "信息", {"确定"}}, {36, "问题", {"是", "否"}}, {48, "警告", {"确定"}},
        {16, "警告", {"确定"}}, {0, "", {"确定"}},
    };
    for (const auto& c : cases) {
        bool looked = false;
        WhenBoxIsUp([&](QWidget* box) {
            looked = true;
            // The box is parented to the framed main window, frameless itself, and centred within
            // the main window's frame.
            EXPECT_EQ(box->parentWidget(), window.get());
            EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(window->frameGeometry().contains(box->frameGeometry().center()));
            EXPECT_EQ(box->windowTitle(), "请输入贴吧或页数");
            const auto* text = box->findChild<QLabel*>("mosaroMessageText");
            EXPECT_EQ(text->text(), "请输入完整");
            // The message is shown as plain text, so markup in it is not rendered.
            EXPECT_EQ(text->textFormat(), Qt::PlainText);
            const auto* icon = box->findChild<QLabel*>("mosaroMessageIcon");
            EXPECT_EQ(icon != nullptr ? icon->accessibleName() : QString(), c.icon) << c.flags;
            if (icon != nullptr) {
                EXPECT_FALSE(icon->pixmap().isNull()) << c.flags;
            }
            QStringList captions;
            for (auto* button : box->findChildren<QPushButton*>()) {
                // The caption bar's close button is left out so only the answer buttons are
                // compared.
                if (button->objectName() != "mosaroCaptionClose") {
                    captions << button->text();
                }
            }
            EXPECT_EQ(captions, c.buttons);
            // Escape ends each box so ShowMessageBox returns and the next case can start.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        toolkit.ShowMessageBox("请输入完整", c.flags, "请输入贴吧或页数", 2);
        EXPECT_TRUE(looked);
    }
}

TEST_F(MessageBoxes, CutLongTextsInTheirMiddleKeepingWholeCharacters) {
    // The same smile character is two UTF-16 units, which is what the cutting must respect.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const QString ellipsis = QString::fromUtf8("…");
    const struct {
        QString text;
        int maxChars;
        QString cut;
    } cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "ab" + ellipsis + "efg"},
        {"abcdefg", 1, ellipsis},
        {"a" + smile + "bcd" + smile, 5, "a" + ellipsis + smile},
        {smile + smile + smile, 4, ellipsis + smile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElideMiddle(c.text, c.maxChars), c.cut) << c.text.toStdString();
    }

    // A message of many lines keeps its first and its last; every line and the whole are bounded.
    QStringList many;
    for (int i = 0; i < 5000; ++i) {
        many << QString::number(i);
    }
    const QStringList kept = FitMessage(many.join('\n')).split('\n');
    // 5000 lines are reduced to MessageLines, keeping "0" first and "4999" last.
    EXPECT_EQ(kept.size(), MessageLines);
    EXPECT_EQ(kept.front(), "0");
    EXPECT_EQ(kept.back(), "4999");
    const QString fitted = FitMessage("第一行\n" + QString(300000, QChar(0x5B57)) + "\n最后一行");
    EXPECT_LE(fitted.size(), MessageChars);
    EXPECT_TRUE(fitted.startsWith("第一行\n")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith("\n最后一行")) << fitted.toStdString();
    // The one very long middle line is cut to exactly MessageLineChars while both short lines
    // survive whole.
    EXPECT_EQ(fitted.split('\n')[1].size(), MessageLineChars);
}

// A text that quotes outside input (a forum's avatar address of 200 KB, a page of lines) still
// gives a box inside the screen with its button in view. The opening effect snapshots the box
// and its backdrop, which once scaled the skin's picture to the text's size.
TEST_F(MessageBoxes, FitTheScreenWhateverTheirText) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    const QString start = "http://127.0.0.1:8080/avatar/";
    const QString end = "/face.jpg";
    // One unbroken run of 200 KB between a fixed start and end, to check that both ends of an
    // address survive cutting.
    const QString address = start + QString(200 * 1024, 'a') + end;
    // The same size made of short pieces with many places a line could break.
    const QString spaced = start + QString("a/b?c=d&").repeated(25 * 1024) + end;
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"an address of 200 KB",
         "第一个失败的地址：\n" + address + "\n原因：服务器出错（HTTP 503）"},
        {"an address that breaks often", spaced},
        {"4 KB with nowhere to break", start + QString(4096, 'x') + end},
        {"200 KB of Chinese", QString(100 * 1024, QChar(0x5B57))},
        {"100,000 lines", QString("行\n").repeated(100000)},
    };
    const QRect screen = window->screen()->availableGeometry();
    for (const auto& c : cases) {
        bool looked = false;
        WhenBoxIsUp([&](QWidget* box) {
            looked = true;
            // The whole box, frame included, must lie inside the screen's available area.
            EXPECT_TRUE(screen.contains(box->frameGeometry())) << c.what;
            const auto* text = box->findChild<QLabel*>("mosaroMessageText");
            EXPECT_LE(text->text().size(), MessageChars) << c.what;
            EXPECT_TRUE(box->rect().contains(text->geometry())) << c.what;
            if (c.text.startsWith(start)) {
                EXPECT_TRUE(text->text().startsWith(start)) << c.what;
                EXPECT_TRUE(text->text().endsWith(end)) << c.what;
            }
            // Only the first case holds the full address: its start, some of its middle and the
            // reason line after it must all remain.
            if (c.text.contains(address)) {
                EXPECT_TRUE(text->text().contains(start + "aaaa")) << c.what;
                EXPECT_TRUE(text->text().endsWith("原因：服务器出错（HTTP 503）")) << c.what;
            }
            QPushButton* ok = ButtonOf(box, "确定");
            ASSERT_NE(ok, nullptr);
            // The 确定 button must lie inside the box so it can be clicked, which the next step does
            // to end the box.
            EXPECT_TRUE(box->rect().contains(ok->geometry())) << c.what;
            // Painted whole, while the opening effect runs: backdrop, text and all.
            EXPECT_FALSE(box->grab().isNull()) << c.what;
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(toolkit.ShowMessageBox(c.text, MessageBox::Warning, "有些内容没能取到", 2),
                  MessageBox::AnswerOk)
            << c.what;
        EXPECT_TRUE(looked) << c.what;
    }
}

}  // namespace
}  // namespace app::test
