// The whole road through clicks: a harvest against the sample forum, its preview and its saving,
// and a stop in the middle of a run.

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>

#include "app/gbk_text.h"
#include "app/harvest_control.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "tests/app/app_fixture.h"
#include "tests/support/test_forum.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/url_coding.h"

namespace app_test {
namespace {

const QString kIdle = QString::fromUtf8(app::kIdleCaption);
const QString kRunning = QString::fromUtf8(app::kRunningCaption);
const QString kIdleStatus = QString::fromUtf8(app::kIdleStatus);

// Collects every text StatusLabel shows, in order, while it lives. The worker's status texts
// reach the label as calls queued on the harvest control: each is recorded as soon as it is
// applied, so that none is missed when several wait in the queue on a busy machine. Other
// changes are seen by polling.
class StatusRecorder : public QObject {
  public:
    StatusRecorder(QObject* control, QLabel* label) : label_(label) {
        control->installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Record(); });
        timer_.start(0);
    }
    const QStringList& Texts() const { return texts_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MetaCall) {
            return false;
        }
        Record();
        watched->event(event);
        Record();
        return true;
    }

  private:
    void Record() {
        if (texts_.isEmpty() || texts_.back() != label_->text()) {
            texts_ << label_->text();
        }
    }
    QLabel* label_;
    QTimer timer_;
    QStringList texts_;
};

// Whether `seen` is `expected` with some items left out.
bool IsSubsequence(const QStringList& seen, const QStringList& expected) {
    qsizetype at = 0;
    for (const QString& text : seen) {
        while (at < expected.size() && expected[at] != text) {
            ++at;
        }
        if (at == expected.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

class HarvestRoadTest : public AppTest {
  protected:
    // A forum whose answers take a while, so that every state can be seen.
    void UseSlowForum(std::chrono::milliseconds rtt) {
        slow_ = std::make_unique<sample_forum::SampleForum>(sample_forum::Options{.rtt = rtt});
        ASSERT_NE(slow_->Start(), 0);
        UseForum(slow_->HostAndPort());
    }
    QLabel* StatusLabel() { return qobject_cast<QLabel*>(Control(Handles().StatusLabel())); }

    std::unique_ptr<sample_forum::SampleForum> slow_;
};

TEST_F(HarvestRoadTest, HarvestRunsThroughClicksAndReturnsTheControlsToIdle) {
    UseSlowForum(std::chrono::milliseconds(5));
    const auto& h = Handles();
    // Values typed into step two before a start give way to the defaults.
    SetEditText(h.PerRowEdit(), QStringLiteral("7"));
    SetEditText(h.AvatarSizeEdit(), QStringLiteral("55"));
    StatusRecorder status(&Window().Harvest(), StatusLabel());

    Click(h.StartButton());
    EXPECT_EQ(TextOf(h.StartButton()), kRunning);
    EXPECT_TRUE(Enabled(h.StartButton()));
    for (const auto handle :
         {h.PreviewButton(), h.SaveButton(), h.PerRowEdit(), h.AvatarSizeEdit()}) {
        EXPECT_FALSE(Enabled(handle));
    }
    EXPECT_EQ(TextOf(h.PerRowEdit()), QStringLiteral("10"));
    EXPECT_EQ(TextOf(h.AvatarSizeEdit()), QStringLiteral("100"));
    EXPECT_TRUE(Enabled(h.ForumEdit()));
    EXPECT_TRUE(Enabled(h.PagesEdit()));

    ASSERT_TRUE(WaitFor([&] { return Enabled(h.PreviewButton()); }));
    EXPECT_EQ(TextOf(h.StartButton()), kIdle);
    EXPECT_EQ(TextOf(h.StatusLabel()), kIdleStatus);
    EXPECT_EQ(TextOf(h.PreviewButton()), QStringLiteral("预览"));
    EXPECT_TRUE(Enabled(h.PerRowEdit()));
    EXPECT_TRUE(Enabled(h.AvatarSizeEdit()));
    EXPECT_EQ(TextOf(h.PerRowEdit()), QStringLiteral("10"));
    EXPECT_EQ(TextOf(h.AvatarSizeEdit()), QStringLiteral("100"));
    EXPECT_FALSE(Enabled(h.SaveButton()));

    // One ranking page, then each member's panel and avatar, in member order.
    const auto members = sample_forum::Members("IE", 20);
    const auto requests = slow_->TakeRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/f/like/furank?kw=%49%45&pn=1");
    std::vector<std::string> panels;
    for (const auto& request : requests) {
        if (request.target.starts_with("/i/data/panel?un=")) {
            panels.push_back(request.target.substr(17));
        }
    }
    ASSERT_EQ(panels.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(panels[i], members[i].name);
    }
    EXPECT_EQ(Window().Harvest().Run().AvatarIdList().size(), members.size());

    // The progress texts, in the worker's order; names shown decoded.
    QStringList expected{QStringLiteral("正在提取第1页会员ID")};
    for (std::size_t i = 0; i < members.size(); ++i) {
        expected << QStringLiteral("正在提取%1的头像   %2-%3")
                        .arg(app::FromGbk(web::UrlDecode(members[i].name)))
                        .arg(i + 1)
                        .arg(members.size());
    }
    QStringList running = status.Texts();
    running.removeAll(kIdleStatus);
    EXPECT_TRUE(IsSubsequence(running, expected)) << running.join(u'|').toStdString();
    ASSERT_FALSE(running.isEmpty());
    EXPECT_EQ(running.front(), expected.front());
    EXPECT_EQ(running.back(), expected.back());
    EXPECT_EQ(status.Texts().back(), kIdleStatus);
}

TEST_F(HarvestRoadTest, PreviewDrawsTheGridAndSaveWritesItThroughTheDialog) {
    HarvestToCompletion();
    const auto& h = Handles();
    Click(h.PreviewButton());
    app::PreviewWindow* preview = Window().Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(Enabled(h.SaveButton()));

    // 20 avatars, 10 to a row of 100 pixels: two rows, docked 5 pixels right, tops level; the
    // window the picture's size, or within the screen when that cannot hold the picture.
    const QRect screen = Window().screen()->availableGeometry();
    EXPECT_EQ(preview->frameGeometry().topLeft(), QPoint(50 + 301 + 5, 50));
    if (screen.width() >= 1000 && screen.height() >= 200) {
        EXPECT_EQ(preview->size(), QSize(1000, 200));
    } else {
        EXPECT_TRUE(screen.contains(preview->frameGeometry()));
    }
    app::PreviewCanvas& canvas = preview->Canvas();
    EXPECT_EQ(canvas.geometry(), QRect(0, 0, 1000, 200));
    ASSERT_EQ(canvas.Picture().Width(), 1000);
    ASSERT_EQ(canvas.Picture().Height(), 200);
    const auto members = sample_forum::Members("IE", 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i + 1));
        const int cx = (i % 10) * 100 + 50;
        const int cy = (i / 10) * 100 + 50;
        const std::uint8_t* bgr = canvas.Picture().Row(cy) + cx * 3;
        EXPECT_NEAR(bgr[2], members[i].red, 8);
        EXPECT_NEAR(bgr[1], members[i].green, 8);
        EXPECT_NEAR(bgr[0], members[i].blue, 8);
    }
    // What the screen shows is the memory picture.
    const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(QColor(shown.pixel(150, 150)).red(), canvas.Picture().Row(150)[150 * 3 + 2]);

    // Save: the dialog proposes the forum's name; the .jpg file holds the canvas as a JPEG.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("合影.jpg"));
    QString proposed;
    WhenModal("QFileDialog", [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        proposed = name != nullptr ? name->text() : QString();
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpg"));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.jpg (*.jpg)")});
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    Click(h.SaveButton());
    EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF")) << bytes.left(8).toHex().toStdString();
    EXPECT_EQ(QImage::fromData(bytes, "JPEG").size(), QSize(1000, 200));
    const qint64 jpegSize = bytes.size();

    // Saving over it asks first, then replaces it whole.
    QFile::resize(target, 10);
    bool asked = false;
    WhenModal("QFileDialog", [&](QWidget* modal) {
        WhenModal("QMessageBox", [&](QWidget* question) {
            asked = true;
            static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
        });
        static_cast<QFileDialog*>(modal)->selectFile(target);
        static_cast<QDialog*>(modal)->accept();
    });
    Click(h.SaveButton());
    EXPECT_TRUE(asked);
    EXPECT_EQ(QFileInfo(target).size(), jpegSize);

    // A save that cannot be written says so, naming the file, and leaves the old file alone.
    const QString other = folder.filePath(QStringLiteral("other.jpg"));
    {
        QFile old(other);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved_limit = limit;
    limit.rlim_cur = 100;  // less than any picture file's headers
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Shown failure;
    WhenModal("QFileDialog", [&](QWidget* modal) {
        WhenModal("QMessageBox", [](QWidget* question) {
            static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
        });
        AnswerMessageBox(QStringLiteral("确定"), &failure);
        static_cast<QFileDialog*>(modal)->selectFile(other);
        static_cast<QDialog*>(modal)->accept();
    });
    Click(h.SaveButton());
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failure.text.contains(QDir::toNativeSeparators(other)))
        << failure.text.toStdString();
    QFile old(other);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);  // no leftovers

    // A folder that does not exist is refused in the dialog, which stays open.
    bool refused = false;
    const QString missing = folder.filePath(QStringLiteral("missing/picture.jpg"));
    WhenModal("QFileDialog", [&](QWidget* modal) {
        WhenModal("QMessageBox", [&refused, modal](QWidget* warning) {
            refused = true;
            static_cast<QDialog*>(warning)->accept();
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        });
        modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(missing);
        static_cast<QDialog*>(modal)->accept();
    });
    Click(h.SaveButton());
    EXPECT_TRUE(refused);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Cancel writes nothing.
    WhenModal("QFileDialog", [](QWidget* modal) { static_cast<QFileDialog*>(modal)->reject(); });
    Click(h.SaveButton());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

// The save keeps to the rules of the terminal front end: a read-only file is refused, and a FIFO
// is written in place, failing at once when nothing reads it instead of hanging the window.
TEST_F(HarvestRoadTest, SaveRefusesAReadOnlyFileAndAFifoNothingReads) {
    HarvestToCompletion();
    const auto& h = Handles();
    Click(h.PreviewButton());
    ASSERT_TRUE(Enabled(h.SaveButton()));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Confirms `path` in the dialog, saying yes to the question before an overwrite.
    const auto saveAs = [&](const QString& path, Shown* failure) {
        WhenModal("QFileDialog", [path, failure](QWidget* modal) {
            WhenModal("QMessageBox", [failure](QWidget* question) {
                static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
                AnswerMessageBox(QStringLiteral("确定"), failure);
            });
            static_cast<QFileDialog*>(modal)->selectFile(path);
            static_cast<QDialog*>(modal)->accept();
        });
        Click(h.SaveButton());
    };

    const QString readOnly = folder.filePath(QStringLiteral("kept.jpg"));
    {
        QFile old(readOnly);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Shown refused;
    saveAs(readOnly, &refused);
    EXPECT_TRUE(refused.text.endsWith(QStringLiteral("文件是只读的，不能替换。")))
        << refused.text.toStdString();
    EXPECT_EQ(refused.icon, QStringLiteral("警告"));
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));

    const QString fifo = folder.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Shown unread;
    saveAs(fifo, &unread);
    EXPECT_TRUE(unread.text.endsWith(QStringLiteral("这是一个没有程序在读的管道。")))
        << unread.text.toStdString();
    EXPECT_EQ(unread.icon, QStringLiteral("警告"));
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              2);  // no temporary file, the FIFO still there
}

TEST_F(HarvestRoadTest, StopDuringARunReturnsToIdleAtOnceAndNothingCompletes) {
    UseSlowForum(std::chrono::milliseconds(100));
    const auto& h = Handles();
    Click(h.StartButton());
    ASSERT_TRUE(
        WaitFor([&] { return TextOf(h.StatusLabel()).contains(QStringLiteral("的头像")); }));

    // With PagesEdit empty the click only warns; the run goes on.
    SetEditText(h.PagesEdit(), QString());
    AnswerMessageBox(QStringLiteral("确定"));
    Click(h.StartButton());
    EXPECT_EQ(TextOf(h.StartButton()), kRunning);
    EXPECT_TRUE(Window().Harvest().Run().IsRunning());

    SetEditText(h.PagesEdit(), QStringLiteral("1"));
    Click(h.StartButton());
    EXPECT_FALSE(Window().Harvest().Run().IsRunning());
    const auto idleNow = [&] {
        EXPECT_EQ(TextOf(h.StartButton()), kIdle);
        EXPECT_EQ(TextOf(h.StatusLabel()), kIdleStatus);
        for (const auto handle :
             {h.PreviewButton(), h.SaveButton(), h.PerRowEdit(), h.AvatarSizeEdit()}) {
            EXPECT_FALSE(Enabled(handle));
        }
        EXPECT_TRUE(Window().Harvest().Run().AvatarIdList().empty());
    };
    idleNow();
    // Nothing the stopped run had posted shows up later.
    QTest::qWait(300);
    idleNow();
}

}  // namespace
}  // namespace app_test
