#include "app/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace varkel {

namespace {

// Qt's own texts (the standard buttons of message boxes, the file and folder
// choosers) come from Qt's translations in English; in Chinese they would
// otherwise stay English beside the Chinese window. Without Debian's
// qt6-translations-l10n they stay English and nothing else changes.
void InstallQtTexts(Language language)
{
    static QTranslator qtTexts;
    QCoreApplication::removeTranslator(&qtTexts);
    if (language == Language::Chinese
        && qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

} // namespace

bool InstallTranslation(Language language)
{
    InstallQtTexts(language);
    // Built from translations/varkel_en.ts and compiled into the program.
    static QTranslator translator;
    if (language == Language::Chinese) {
        QCoreApplication::removeTranslator(&translator);
        return true;
    }
    if (!translator.load(QStringLiteral(":/i18n/varkel_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

const char* PictureLanguageFolder(Language language) { return language == Language::English ? "en/" : ""; }

QString CauseText(const FileCause& cause)
{
    const CauseSentence sentence = SentenceOf(cause);
    const QString text = QCoreApplication::translate(kFileCauseContext, sentence.text);
    return text.contains(QLatin1String("%1")) ? text.arg(QString::fromStdString(sentence.argument)) : text;
}

} // namespace varkel
