#pragma once

// The harvest and the picture core speak GBK Text; the widgets speak QString. These two meet
// only here.

#include <QString>
#include <string_view>

#include "web/text.h"

namespace app {

web::Text ToGbk(const QString& text);
QString FromGbk(std::string_view text);

}  // namespace app
