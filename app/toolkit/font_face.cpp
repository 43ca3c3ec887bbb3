/*
 * Resolves font family names against the families the font database lists. InstalledFace tries the
 * name as given, then a fixed table of Chinese names with their English aliases. FallbackFace
 * walks a preference list of CJK faces and settles for the application font when none is
 * installed.
 */
#include "app/toolkit/font_face.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace app {

namespace {

bool Installed(const QString& family) {
    // Matching ignores case, and an empty name never counts as installed.
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QString InstalledFace(const QString& wanted) {
    if (Installed(wanted)) {
        return wanted;
    }
    // Windows programs name their faces in Chinese; fontconfig knows them by the English name.
    static const QList<QPair<QString, QString>> aliases = {
        {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")},
        {QStringLiteral("宋体"), QStringLiteral("SimSun")},
        {QStringLiteral("黑体"), QStringLiteral("SimHei")},
        {QStringLiteral("文泉驿微米黑"), QStringLiteral("WenQuanYi Micro Hei")},
    };
    for (const auto& [chinese, english] : aliases) {
        // A Chinese name is swapped only for its English alias, and only when that alias is
        // installed; otherwise the result is empty.
        if (wanted == chinese && Installed(english)) {
            return english;
        }
    }
    return {};
}

QString FallbackFace() {
    static const QStringList faces = {
        QStringLiteral("Microsoft YaHei"),     QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),    QStringLiteral("Source Han Sans SC"),
        QStringLiteral("Noto Sans SC"),        QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Droid Sans Fallback"),
    };
    for (const QString& face : faces) {
        if (Installed(face)) {
            return face;
        }
    }
    // Reached when no listed face is installed, so a family name is always returned.
    return QApplication::font().family();
}

}  // namespace app
