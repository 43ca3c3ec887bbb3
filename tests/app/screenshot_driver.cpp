// app_screenshot FILE.png: opens the real main window on the display, harvests from the sample
// forum (MOSARO_FORUM_HOST) through clicks and typing, draws the preview, and saves a picture of
// the screen around the two windows. scripts/screenshot runs it under Xvfb.

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/preview_window.h"

namespace {

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 60000);
}

void Type(app::MainWindow& window, app::ControlHandle handle, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(window.Toolkit().Widget(handle));
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Click(app::MainWindow& window, app::ControlHandle handle) {
    QWidget* control = window.Toolkit().Widget(handle);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || qEnvironmentVariableIsEmpty("MOSARO_FORUM_HOST")) {
        std::fprintf(stderr, "usage: MOSARO_FORUM_HOST=HOST:PORT app_screenshot FILE.png\n");
        return 2;
    }
    QApplication application(argc, argv);
    auto* window = new app::MainWindow;
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "app_screenshot: the main window never showed\n");
        return 1;
    }
    const app::ControlHandles& h = window->Handles();
    Type(*window, h.PagesEdit(), QStringLiteral("2"));
    Click(*window, h.StartButton());
    if (!WaitFor([&] { return window->Toolkit().Widget(h.PreviewButton())->isEnabled(); })) {
        std::fprintf(stderr, "app_screenshot: the harvest did not complete\n");
        return 1;
    }
    Type(*window, h.PerRowEdit(), QStringLiteral("8"));
    Type(*window, h.AvatarSizeEdit(), QStringLiteral("45"));
    Click(*window, h.PreviewButton());
    app::PreviewWindow* preview = window->Preview();
    if (preview == nullptr || !QTest::qWaitForWindowExposed(preview)) {
        std::fprintf(stderr, "app_screenshot: no preview\n");
        return 1;
    }
    QTest::qWait(1200);  // open effects and repaints settle

    // The two windows on a quiet desk, with a margin around them.
    constexpr int kMargin = 24;
    const QRect mainRect = window->frameGeometry();
    const QRect previewRect = preview->frameGeometry();
    const QRect area = mainRect.united(previewRect).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    QScreen* screen = window->screen();
    QImage shot(area.size(), QImage::Format_RGB32);
    shot.fill(QColor(0xe9, 0xed, 0xf1));
    QPainter painter(&shot);
    for (const QRect& r : {mainRect, previewRect}) {
        painter.drawPixmap(r.topLeft() - area.topLeft(),
                           screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()));
    }
    painter.end();
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "app_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    delete window;
    return 0;
}
