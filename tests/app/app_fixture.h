#pragma once

// A main window made afresh for every test, and the means to click through it: its controls by
// handle, the answers to modal boxes, and waiting for a condition.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "web/text.h"

class QWidget;

namespace app_test {

// Waits, handling events, until `condition` holds or `ms` have passed. Gives whether it held.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000);

// Answers the next modal widget of class `className` (or one inheriting it) that opens, from a
// zero-delay timer, with `answer`.
void WhenModal(const char* className, std::function<void(QWidget* modal)> answer);

// A message box as the user sees it.
struct Shown {
    QString title;
    QString text;
    QString icon;  // the icon's name for screen readers ("警告"); empty without one
};
// Answers the next message box by clicking the button captioned `button` (empty: closes it
// without an answer); remembers its title and text in `shown`.
void AnswerMessageBox(const QString& button, Shown* shown = nullptr);
// Withdraws the answers no box has taken yet, for a step that may or may not show one; gives
// how many there were.
int WithdrawAnswers();

class AppTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    app::MainWindow& Window() { return *window_; }
    QWidget* Control(app::ControlHandle handle);
    const app::ControlHandles& Handles() { return window_->Handles(); }
    QString TextOf(app::ControlHandle handle);
    bool Enabled(app::ControlHandle handle);
    void SetEditText(app::ControlHandle handle, const QString& text);
    void Click(app::ControlHandle handle);

    // Points the harvest at `hostAndPort` ("127.0.0.1:PORT").
    static void UseForum(const std::string& hostAndPort);
    // Clicks StartButton and waits for the run to complete.
    void HarvestToCompletion();

    QPointer<app::MainWindow> window_;
};

}  // namespace app_test
