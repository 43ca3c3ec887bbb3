/*
 * Gives each app test a fresh, shown main window aimed at the shared test forum, and the means to
 * drive it: controls are found by handle through the window's toolkit, and modal boxes are
 * answered by zero-delay timers parked under one hidden QObject. WhenModal parks a timer that
 * polls on every event-loop pass until a matching visible modal is active, then unparks itself and
 * runs the answer. WithdrawAnswers and TearDown count and delete the timers still parked, so a
 * leftover one means an expected box never opened.
 */
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/harvest_control.h"
#include "app/toolkit/message_box_dialog.h"
#include "tests/support/test_forum.h"

namespace app_test {

bool WaitFor(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

namespace {

// The answers not yet given; a test that leaves one behind expected a box that never came.
QObject& PendingAnswers() {
    // Lives for the whole binary; a timer still parented here is an answer not yet given.
    static QObject pending;
    return pending;
}

}  // namespace

void WhenModal(const char* className, std::function<void(QWidget* modal)> answer) {
    auto* timer = new QTimer(&PendingAnswers());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, className, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // An absent, hidden or other-class modal leaves the timer running for the next pass.
        if (modal == nullptr || !modal->isVisible() || !modal->inherits(className)) {
            return;
        }
        timer->stop();
        // Unparked before answering, so an answer that opens another box or calls WithdrawAnswers
        // neither counts nor deletes this timer; deleteLater because its own slot is running.
        timer->setParent(nullptr);
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

void AnswerMessageBox(const QString& button, Shown* shown) {
    WhenModal("app::MessageBoxDialog", [button, shown](QWidget* modal) {
        auto* box = static_cast<app::MessageBoxDialog*>(modal);
        if (shown != nullptr) {
            shown->title = box->windowTitle();
            const auto* text = box->findChild<app::MessageText*>();
            shown->text = text != nullptr ? text->text() : QString();
            const auto* icon = box->findChild<QLabel*>(QStringLiteral("mosaroMessageIcon"));
            shown->icon = icon != nullptr ? icon->accessibleName() : QString();
        }
        // An empty caption rejects the box, as closing it would.
        if (button.isEmpty()) {
            box->reject();
            return;
        }
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        // The test fails, but the box is still rejected so its modal loop does not block the test.
        ADD_FAILURE() << "no button " << button.toStdString();
        box->reject();
    });
}

int WithdrawAnswers() {
    const auto unanswered = PendingAnswers().findChildren<QTimer*>();
    qDeleteAll(unanswered);
    return int(unanswered.size());
}

void AppTest::SetUp() {
    UseForum(mosaro_test::Forum().HostAndPort());
    window_ = new app::MainWindow;
    window_->show();
    // A window manager on a busy machine can take seconds to show it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, 20000));
}

void AppTest::TearDown() {
    const auto unanswered = PendingAnswers().findChildren<QTimer*>();
    EXPECT_TRUE(unanswered.isEmpty()) << "a modal box that was expected never opened";
    // Deleted so no leftover answer can take a box of the next test.
    qDeleteAll(unanswered);
    // The window goes as the program would end: without asking.
    delete window_.data();
}

QWidget* AppTest::Control(app::ControlHandle handle) {
    QWidget* control = window_->Toolkit().Widget(handle);
    EXPECT_NE(control, nullptr) << "no control for handle " << handle;
    return control;
}

QString AppTest::TextOf(app::ControlHandle handle) {
    // A label's text is read directly; any other control's text comes from the toolkit.
    if (auto* label = qobject_cast<QLabel*>(Control(handle))) {
        return label->text();
    }
    return window_->Toolkit().GetControlText(handle);
}

bool AppTest::Enabled(app::ControlHandle handle) {
    return Control(handle)->isEnabled();
}

void AppTest::SetEditText(app::ControlHandle handle, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(handle));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

void AppTest::Click(app::ControlHandle handle) {
    QWidget* control = Control(handle);
    // A real mouse event at the centre, so the control reacts as to a user's click.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

void AppTest::UseForum(const std::string& hostAndPort) {
    ::setenv("MOSARO_FORUM_HOST", hostAndPort.c_str(), 1);
}

void AppTest::HarvestToCompletion() {
    Click(Handles().StartButton());
    // The caption must show a run under way; an enabled PreviewButton then marks its completion.
    ASSERT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kRunningCaption));
    ASSERT_TRUE(WaitFor([&] { return Enabled(Handles().PreviewButton()); }));
}

}  // namespace app_test
