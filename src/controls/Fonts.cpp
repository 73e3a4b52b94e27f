/*
 * Maps the Chinese face names "黑体" and "SimHei" onto one installed face through Qt's substitution
 * table.
 */
#include "controls/Fonts.h"

#include <QFont>

namespace varkel {

void RegisterFontSubstitutions()
{
    const QString chineseFace = QStringLiteral("WenQuanYi Micro Hei");
    QFont::insertSubstitution(QStringLiteral("黑体"), chineseFace);
    QFont::insertSubstitution(QStringLiteral("SimHei"), chineseFace);
}

} // namespace varkel
