/*
 * Converts between QString and GBK text by way of little-endian UTF-16 bytes: ToGbk packs each
 * QChar low byte first, ends the units with a zero unit and converts them with the GBK code page,
 * and FromGbk converts back and unpacks units up to the first zero.
 */
#include "app/gbk_text.h"

#include "web/code_page.h"

namespace app {

web::Text ToGbk(const QString& text) {
    // Empty input is never converted.
    if (text.isEmpty()) {
        return {};
    }
    web::Bytes units;
    units.reserve(std::size_t(text.size() + 1) * 2);
    for (const QChar c : text) {
        units.push_back(std::uint8_t(c.unicode() & 0xFF));
        units.push_back(std::uint8_t(c.unicode() >> 8));
    }
    units.push_back(0);  // the conversion reads up to the first zero unit
    units.push_back(0);
    return web::FromUtf16(units, web::kCodePageGbk);
}

QString FromGbk(std::string_view text) {
    const web::Bytes units = web::ToUtf16(text, web::kCodePageGbk);
    const qsizetype count = qsizetype(units.size() / 2);
    QString result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = char16_t(units[2 * i] | (units[2 * i + 1] << 8));
        if (unit == 0) {
            break;
        }
        result.append(QChar(unit));
    }
    return result;
}

}  // namespace app
