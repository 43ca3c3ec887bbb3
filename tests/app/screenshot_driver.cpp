// app_screenshot [--pages N] [--per-row K] [--size S] [--viewer] FILE.png: opens the real main
// window on the display, harvests N ranking pages from the sample forum (MOSARO_FORUM_HOST)
// through clicks and typing, draws the preview K to a row at S pixels, and saves a picture of
// the screen around the two windows, or with --viewer of the whole picture opened from the
// preview's menu. scripts/screenshot runs it under Xvfb.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/picture_viewer.h"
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

// The screen's pixels under `rects`, on a quiet desk with a margin around them.
QImage Photograph(QScreen* screen, const std::vector<QRect>& rects) {
    constexpr int kMargin = 24;
    QRect area;
    for (const QRect& r : rects) {
        area = area.united(r);
    }
    area.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QImage shot(area.size(), QImage::Format_RGB32);
    shot.fill(QColor(0xe9, 0xed, 0xf1));
    QPainter painter(&shot);
    for (const QRect& r : rects) {
        painter.drawPixmap(r.topLeft() - area.topLeft(),
                           screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()));
    }
    return shot;
}

int main(int argc, char** argv) {
    QString pages = QStringLiteral("2");
    QString perRow = QStringLiteral("8");
    QString size = QStringLiteral("45");
    bool viewer = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](QString& into) {
            if (i + 1 < argc) {
                into = QString::fromLocal8Bit(argv[++i]);
            }
        };
        if (std::strcmp(argv[i], "--pages") == 0) {
            value(pages);
        } else if (std::strcmp(argv[i], "--per-row") == 0) {
            value(perRow);
        } else if (std::strcmp(argv[i], "--size") == 0) {
            value(size);
        } else if (std::strcmp(argv[i], "--viewer") == 0) {
            viewer = true;
        } else {
            file = argv[i];
        }
    }
    if (file == nullptr || qEnvironmentVariableIsEmpty("MOSARO_FORUM_HOST")) {
        std::fprintf(stderr,
                     "usage: MOSARO_FORUM_HOST=HOST:PORT app_screenshot [--pages N] [--per-row K] "
                     "[--size S] [--viewer] FILE.png\n");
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
    Type(*window, h.PagesEdit(), pages);
    Click(*window, h.StartButton());
    if (!WaitFor([&] { return window->Toolkit().Widget(h.PreviewButton())->isEnabled(); })) {
        std::fprintf(stderr, "app_screenshot: the harvest did not complete\n");
        return 1;
    }
    Type(*window, h.PerRowEdit(), perRow);
    Type(*window, h.AvatarSizeEdit(), size);
    Click(*window, h.PreviewButton());
    app::PreviewWindow* preview = window->Preview();
    if (preview == nullptr || !QTest::qWaitForWindowExposed(preview)) {
        std::fprintf(stderr, "app_screenshot: no preview\n");
        return 1;
    }
    QTest::qWait(1200);  // open effects and repaints settle

    QImage shot;
    if (viewer) {
        for (QAction* action : preview->Menu().actions()) {
            if (action->text() == QStringLiteral("查看整幅图片")) {
                action->trigger();
            }
        }
        app::PictureViewer* whole = window->Viewer();
        if (whole == nullptr || !QTest::qWaitForWindowExposed(whole)) {
            std::fprintf(stderr, "app_screenshot: no viewer\n");
            return 1;
        }
        QTest::qWait(800);
        shot = Photograph(whole->screen(), {whole->frameGeometry()});
    } else {
        shot = Photograph(window->screen(), {window->frameGeometry(), preview->frameGeometry()});
    }
    if (!shot.save(QString::fromLocal8Bit(file))) {
        std::fprintf(stderr, "app_screenshot: cannot write %s\n", file);
        return 1;
    }
    delete window;
    return 0;
}
