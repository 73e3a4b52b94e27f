// The English translation: the texts it carries, that a text it lacks stays
// Chinese, and that the main window's labels are drawn translated.

#include "WindowTestSupport.h"

#include "app/DisplayListPainter.h"
#include "app/Translation.h"
#include "config/FileCause.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cerrno>
#include <vector>

using namespace varkel;

namespace {

// Leaves the texts Chinese for the tests that follow.
class EnglishTranslation : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests below translate, paint text and build message boxes, so the application object
        // is made before the English translation is installed.
        test::EnsureApplication();
        ASSERT_TRUE(InstallTranslation(Language::English));
    }
    // EXPECT rather than ASSERT, so a failed switch back is reported without cutting TearDown
    // short.
    void TearDown() override { EXPECT_TRUE(InstallTranslation(Language::Chinese)); }
};

// QCoreApplication::translate returns the source text itself when no installed translator holds
// that context and text, which is what the untranslated-text test relies on.
QString Translated(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

QImage Painted(const std::string& label)
{
    // A 200 by 30 black image with one white label 15 high at (4, 4); whole images are compared,
    // so two labels are equal only when they draw the same pixels.
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    DrawLabelOp op;
    op.text = label;
    op.x = 4;
    op.y = 4;
    op.colour = {255, 255, 255};
    op.height = 15;
    const std::vector<PaintOp> ops {op};
    RunPaintOps(painter, QString(), ops, nullptr);
    return image;
}

} // namespace

TEST_F(EnglishTranslation, CarriesTheWindowsTexts)
{
    struct Case {
        const char* context;
        const char* chinese;
        const char* english;
    };
    // Each text is looked up under its own context; the next test shows the same Chinese under an
    // unknown context staying Chinese.
    const Case cases[] = {
        {"Display", "灯光", "Lighting"},
        {"Display", "随按渐灭", "Reactive"},
        {"Display", "USB报告率", "USB report rate"},
        {"varkel::TrayIcon", "退出", "Exit"},
        {"varkel::TrayIcon", "开机启动", "Start at login"},
        {"varkel::CVarkelDlg", "系统没有检测到游戏键盘！", "No gaming keyboard was found on this system!"},
        {"WindowServices", "确定", "OK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Translated(c.context, c.chinese), QString::fromUtf8(c.english)) << c.chinese;
}

TEST_F(EnglishTranslation, ATextWithoutTranslationStaysChinese)
{
    EXPECT_EQ(Translated("Display", "尚未翻译的文字"), QStringLiteral("尚未翻译的文字"));
    EXPECT_EQ(Translated("NoSuchWindow", "灯光"), QStringLiteral("灯光")) << "contexts are kept apart";
    EXPECT_EQ(Translated("Display", ""), QString());
}

TEST_F(EnglishTranslation, LabelsAreDrawnInTheLanguageInstalled)
{
    // Equal to the drawn English word, so RunPaintOps must translate the label's text before
    // drawing it.
    const QImage english = Painted("灯光");
    EXPECT_EQ(english, Painted("Lighting"));
    // Drawn while English is installed, to compare with the same text drawn after the switch to
    // Chinese.
    const QImage untranslatedInEnglish = Painted("2ms");
    ASSERT_TRUE(InstallTranslation(Language::Chinese));
    const QImage chinese = Painted("灯光");
    EXPECT_NE(chinese, english);
    // Texts outside the translation are drawn as they are, in either language.
    EXPECT_EQ(Painted("2ms"), untranslatedInEnglish);
    // Without this, the equalities above could hold between two blank images.
    EXPECT_NE(untranslatedInEnglish, Painted("")) << "the text was drawn";
}

// A file's cause is a whole sentence in the language installed: English
// beside an English message, Chinese beside a Chinese one.
TEST_F(EnglishTranslation, FileCausesAreWholeSentencesInTheLanguageInstalled)
{
    struct Case {
        FileCause cause;
        const char* english;
        const char* chinese;
    };
    // An error number with no sentence of its own falls back to a general sentence that carries
    // the number, as the EOWNERDEAD case shows.
    const Case cases[] = {
        {SystemCause(EACCES), "The system refused access: the permission needed is missing.", "系统拒绝访问：没有所需的权限。"},
        {SystemCause(ENOENT), "The file or folder does not exist.", "文件或文件夹不存在。"},
        {SystemCause(ENOSPC), "The disk is full.", "磁盘已满。"},
        {SystemCause(EOWNERDEAD), "The system reported error 130.", "系统报告了错误 130。"},
        {{FileCauseKind::Fifo, 0, {}}, "It is a FIFO, not a regular file.", "这是一个管道（FIFO），不是普通文件。"},
        {{FileCauseKind::DanglingLink, 0, {}}, "It is a symbolic link to nothing.", "这是一个符号链接，它指向的文件不存在。"},
        {{FileCauseKind::OwnFile, 0, "/s/keymap.bin"}, "It is one of Varkel's own files (/s/keymap.bin), which is never overwritten.",
         "这是 Varkel 自己的文件（/s/keymap.bin），不能被覆盖。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CauseText(c.cause), QString::fromUtf8(c.english)) << c.english;
    // The same causes under Chinese; TearDown's switch to Chinese then repeats the install.
    ASSERT_TRUE(InstallTranslation(Language::Chinese));
    for (const Case& c : cases)
        EXPECT_EQ(CauseText(c.cause), QString::fromUtf8(c.chinese)) << c.english;
}

// Every cause the tool can meet has its English sentence: no Chinese is left
// in it, and it ends as a sentence does.
TEST_F(EnglishTranslation, EveryFileCauseHasItsEnglishSentence)
{
    std::vector<FileCause> causes;
    // Every errno value from 1 through 133, the highest number Linux defines, so gaps in the
    // numbering are covered too.
    for (int error = 1; error < 134; ++error)
        causes.push_back(SystemCause(error));
    // Every kind after System up to ForeignContent, relying on the enum's values being
    // consecutive; each gets a path so that a sentence with %1 is filled.
    for (int kind = static_cast<int>(FileCauseKind::System) + 1; kind <= static_cast<int>(FileCauseKind::ForeignContent); ++kind)
        causes.push_back({static_cast<FileCauseKind>(kind), 0, "/s/MacroDefine.bin"});
    // CJK ideographs, CJK punctuation and fullwidth forms: any of them means Chinese was left
    // inside the English sentence.
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]"));
    for (const FileCause& cause : causes) {
        const QString text = CauseText(cause);
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(chinese));
        EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
        // A leftover %1 means an argument was never substituted into the sentence.
        EXPECT_FALSE(text.contains(QLatin1String("%1")));
    }
}

// The standard buttons Qt draws itself speak the window's language: "确定" and
// "取消" beside a Chinese message, "OK" and "Cancel" beside an English one.
TEST(QtOwnTexts, StandardButtonsFollowTheLanguage)
{
    test::EnsureApplication();
    // A new box per call, so the button texts are read under whatever translation is installed at
    // that moment.
    const auto buttonTexts = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("caption"), QStringLiteral("text"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        return QStringList {box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text()};
    };
    ASSERT_TRUE(InstallTranslation(Language::Chinese));
    EXPECT_EQ(buttonTexts(), (QStringList {QStringLiteral("确定"), QStringLiteral("取消")}))
        << "Qt's Chinese texts are missing (Debian package qt6-translations-l10n)";
    ASSERT_TRUE(InstallTranslation(Language::English));
    EXPECT_EQ(buttonTexts(), (QStringList {QStringLiteral("OK"), QStringLiteral("Cancel")}));
    // Checks that a later install replaces Qt's English texts rather than a first install being
    // the only one that counts.
    ASSERT_TRUE(InstallTranslation(Language::Chinese));
    EXPECT_EQ(buttonTexts().front(), QStringLiteral("确定")) << "switching back to Chinese";
}

// Every message of the translation source has a finished English text that
// keeps the original's placeholders (%1 ...) and menu accelerator.
TEST(TranslationSource, EveryTextIsTranslated)
{
    // VARKEL_ENGLISH_TS is a path given at build time to the translation source XML.
    QFile file(QStringLiteral(VARKEL_ENGLISH_TS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << VARKEL_ENGLISH_TS;
    QXmlStreamReader xml(&file);
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const auto placeholders = [&](const QString& text) {
        QStringList found;
        for (auto match = placeholder.globalMatch(text); match.hasNext();)
            found << match.next().captured();
        found.sort();
        return found;
    };
    // Holds the last source element read; a message's source comes before its translation, so it
    // names the message being checked.
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // One text, or one per plural form of a message counted with %n.
            QStringList forms;
            QString text;
            // Reads up to the matching end tag: numerusform elements give the plural forms, any
            // other character data builds the single text.
            while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == QStringLiteral("translation"))) {
                if (xml.isStartElement() && xml.name() == QStringLiteral("numerusform"))
                    forms << xml.readElementText();
                else if (xml.isCharacters())
                    text += xml.text();
            }
            if (forms.isEmpty())
                forms << text;
            // Counted before vanished and obsolete messages are skipped, so the minimum below
            // includes them.
            ++messages;
            if (type == QStringLiteral("vanished") || type == QStringLiteral("obsolete"))
                continue;
            // Any other type, such as unfinished, fails the check.
            EXPECT_TRUE(type.isEmpty()) << "unfinished: " << source.toStdString();
            for (const QString& english : forms) {
                EXPECT_FALSE(english.isEmpty()) << "no English for " << source.toStdString();
                // Both lists are sorted, so placeholders may change order but each must appear as
                // often as in the source; %n is not matched by this pattern.
                EXPECT_EQ(placeholders(english), placeholders(source)) << source.toStdString();
                // Only whether an ampersand is present is compared, not which letter it marks.
                EXPECT_EQ(english.contains(QLatin1Char('&')), source.contains(QLatin1Char('&'))) << source.toStdString();
            }
        }
    }
    // A malformed file stops the loop early; the error is reported here and the minimum count
    // catches a file that was read only in part.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GE(messages, 40);
}
