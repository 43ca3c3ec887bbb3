// A failed save tells its reason in the program's own words: real failures of real saves, and
// the errors a root test run cannot bring about, each read as a Chinese sentence.

#include "app/save_failure_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include "picture/write/save_file.h"

namespace app_test {
namespace {

// Writes four bytes, a one-piece span of "BM" and two zeros, through WriteFileBytes. waitForReader
// is off, and the FIFO case below expects a failure from it, not a wait.
picture::WriteResult SaveAt(const QString& path) {
    static const std::uint8_t bytes[] = {'B', 'M', 0, 0};
    const std::span<const std::uint8_t> piece(bytes);
    return picture::WriteFileBytes(path.toStdString(), std::span(&piece, 1),
                                   {.waitForReader = false});
}

// The first six cases are real saves that fail here: a file made read-only, a missing folder,
// /dev/full, an unread FIFO, the folder itself and a 300-character name. The rest are built
// results carrying errors a root run cannot provoke. The last has a message and no error number.
TEST(SaveFailureText, EveryReasonIsAChineseSentence) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString readOnly = folder.filePath("kept.jpg");
    // The file must exist before chmod, so a first save creates it.
    ASSERT_TRUE(SaveAt(readOnly).ok);
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    const QString fifo = folder.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // A failed result with an empty message and only the error number set.
    const auto failed = [](int error) { return picture::WriteResult{false, "", error}; };
    const struct {
        const char* what;
        picture::WriteResult result;
        QString says;
    } cases[] = {
        {"a read-only file", SaveAt(readOnly), "只读"},
        {"a folder that is gone", SaveAt(folder.filePath("gone/picture.jpg")), "文件夹已经不存在"},
        {"a full disk", SaveAt("/dev/full"), "磁盘空间不足"},
        {"a FIFO nothing reads", SaveAt(fifo), "管道"},
        {"a folder's name", SaveAt(folder.path()), "文件夹"},
        {"a name too long", SaveAt(folder.filePath(QString(300, 'n'))), "太长"},
        {"no permission", failed(EACCES), "权限"},
        {"not permitted", failed(EPERM), "权限"},
        {"a read-only disk", failed(EROFS), "只读"},
        {"a quota", failed(EDQUOT), "磁盘空间不足"},
        {"a file size limit", failed(EFBIG), "大小"},
        {"a picture too large for its format", failed(EOVERFLOW), "图片太大"},
        {"an error of no name", failed(4321), "错误号 4321"},
        {"an encoder's failure", picture::WriteResult{false, "the picture could not be made"},
         "没能生成"},
    };
    // Any ASCII letter fails a case, so no English message, errno name or path may leak into the
    // text; the unknown error 4321 appears as digits.
    const QRegularExpression latin("[A-Za-z]");
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.what;
        const QString text = app::SaveFailureText(c.result);
        // Each text must hold its key phrase and end with the Chinese full stop.
        EXPECT_TRUE(text.contains(c.says)) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("。"))) << c.what;
        EXPECT_FALSE(text.contains(latin)) << c.what << ": " << text.toStdString();
    }
}

}  // namespace
}  // namespace app_test
