/*
 * Turns a failed picture write into Chinese text for a message box. The read-only reason comes
 * first, then a system error number mapped to a sentence, and otherwise a plain failure. The full
 * message joins the shortened path with that reason.
 */
#include "app/save_failure_text.h"

#include <QDir>
#include <cerrno>

#include "app/toolkit/message_fit.h"

namespace app {

namespace {

// Several error codes share one sentence. An unlisted code, say 9999, gives the system-error
// sentence with 9999 written into it.
QString ErrnoText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入这个位置的权限。");
        case EROFS:
            return QStringLiteral("这个位置所在的磁盘是只读的。");
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("磁盘空间不足。");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("要保存到的文件夹已经不存在了。");
        case EISDIR:
            return QStringLiteral("这个名字是一个文件夹。");
        case ENAMETOOLONG:
            return QStringLiteral("文件名或路径太长。");
        case ELOOP:
            return QStringLiteral("路径中的链接太多，或者指向了自己。");
        case EFBIG:
            return QStringLiteral("文件超出了系统允许的大小。");
        case EOVERFLOW:
            return QStringLiteral("图片太大，这种格式存不下。");
        case ENOMEM:
            return QStringLiteral("内存不足。");
        case EIO:
            return QStringLiteral("读写磁盘时出错。");
        case ENXIO:
            return QStringLiteral("这是一个没有程序在读的管道。");
        case EPIPE:
            return QStringLiteral("接收数据的程序已经关闭。");
        case EEXIST:
            return QStringLiteral("没能在这个文件夹里建立临时文件。");
        case ETXTBSY:
        case EBUSY:
            return QStringLiteral("文件正被其他程序使用。");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("打开的文件太多。");
        case EINVAL:
        case EOPNOTSUPP:
            return QStringLiteral("这个位置不支持写入这样的文件。");
        case ECANCELED:
            return QStringLiteral("保存被取消了。");
        default:
            return QStringLiteral("系统错误（错误号 %1）。").arg(error);
    }
}

}  // namespace

QString SaveFailureText(const picture::WriteResult& result) {
    // The read-only reason is checked before the error number, so it wins even when an error
    // number is also set.
    if (result.reason == picture::kReadOnlyReason) {
        return QStringLiteral("文件是只读的，不能替换。");
    }
    if (result.error != 0) {
        return ErrnoText(result.error);
    }
    // With neither a reason nor an error number, the picture itself was not produced.
    return QStringLiteral("图片没能生成。");
}

QString SaveFailureMessage(const QString& path, const picture::WriteResult& result) {
    // The path uses native separators and is shortened in its middle to MessageLineChars, so a
    // long path fits one line of the box.
    return QStringLiteral("无法保存图片：\n%1\n\n%2")
        .arg(ElideMiddle(QDir::toNativeSeparators(path), MessageLineChars),
             SaveFailureText(result));
}

QString SaveFailureTitle() {
    return QStringLiteral("保存失败");
}

}  // namespace app
