// The profile manager's widget on the offscreen platform: what a person's
// steps do to the working data and to the profile folder.

#include "../ScreenReaderLog.h"
#include "../WindowTestSupport.h"

#include "app/profiles/ConfigureDlg.h"
#include "config/SettingsFiles.h"
#include "controls/ControlsAccessible.h"
#include "controls/TransparentListBox.h"
#include "session/EditSession.h"
#include "../../support/SessionImage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QTimer>

namespace varkel::test {
namespace {

// Answers the dialog's Save As and Open choosers without showing anything. Each call records the
// folder it was given and returns the preset answer. An empty optional plays a person who cancels
// the chooser.
class FakeChoosers final : public ProfileChoosers {
public:
    std::optional<QString> SaveAs(QWidget*, const QString& folder) override
    {
        // Only Save As is counted, so a test can check that one Save shows it exactly once.
        ++saveAsShown;
        saveAsFolder = folder;
        return saveAsAnswer;
    }
    std::optional<QString> Open(QWidget*, const QString& folder) override
    {
        openFolder = folder;
        return openAnswer;
    }
    std::optional<QString> saveAsAnswer;
    std::optional<QString> openAnswer;
    QString openFolder;
    QString saveAsFolder;
    int saveAsShown = 0;
};

// Writes a configuration's raw bytes as a whole file and truncates any earlier content, so a bare
// configuration image can be offered as a profile to load.
void WriteBytesTo(const std::string& path, const DeviceConfig& config)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(config.bytes().data()), static_cast<std::streamsize>(config.bytes().size()));
}

// Same as WriteBytesTo for a plain byte vector; used to give the session's own files known content
// that a later check compares.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// count bytes that differ from file to file.
std::vector<uint8_t> Pattern(std::size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    // Byte i is i*7+seed cut to 8 bits, so different seeds give different files. With seed 4 the
    // bytes start 4, 11, 18, and at i=40 the value 284 wraps to 28.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// Each test gets a fresh temporary state folder for keymap.bin and MacroDefine.bin, and a profile
// folder Configure inside it that does not exist yet. It also gets a session holding factory
// settings and a dialog already laid out against an owner rectangle at (100,80).
class ConfigureDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // As the program does before it makes a window: Qt caches an
        // interface as soon as a widget is named.
        InstallControlsAccessibility();
        // A failed temporary folder stops SetUp here, before any path is built from it.
        ASSERT_TRUE(m_state.isValid());
        // The profile folder is only named here, not created; the first test relies on that.
        m_folder = m_state.path().toStdString() + "/Configure";
        CConfigureDlg::Setup setup;
        setup.pictureRoot = ProgramFolder();
        setup.profileFolder = m_folder;
        setup.services = &m_services;
        // The session's files sit in the state folder beside Configure, so later tests can aim
        // Save As, or a symlinked profile folder, at them.
        m_session = std::make_unique<EditSession>(
            EditSession::Files {m_state.path().toStdString() + "/keymap.bin", m_state.path().toStdString() + "/MacroDefine.bin"},
            KeymapTiming::AtEachEdit);
        // The working data starts equal to the factory settings, which the foreign-profile test
        // compares against after a refused load.
        test::TakeImage(*m_session, SimulatedKeyboard::FactorySettings());
        setup.session = m_session.get();
        setup.choosers = &m_choosers;
        // The dialog holds pointers to the services, choosers and session. It is declared last, so
        // it is destroyed before everything it points to.
        m_dialog = std::make_unique<CConfigureDlg>(std::move(setup), nullptr);
        // Placement follows the owner's rectangle: the first test finds the window one pixel up
        // and left of its top-left corner.
        m_dialog->OnInitDialog(QRect(100, 80, 1000, 640));
    }

    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    std::string StateFile(const std::string& name) const { return m_state.path().toStdString() + "/" + name; }
    // Reads the list's rows in order, so checks compare the names a person sees.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_dialog->list()->GetCount(); ++i)
            rows << m_dialog->list()->GetText(i);
        return rows;
    }
    // Sends a lone button release, with no press, at window coordinates. The New, Delete and
    // close-area tests show that a release alone triggers a painted button.
    void Release(int x, int y)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &release);
    }

    // QTemporaryDir removes itself and its contents when the fixture ends, taking the profile
    // folder and the session files with it.
    QTemporaryDir m_state;
    std::string m_folder;
    RecordingServices m_services;
    FakeChoosers m_choosers;
    std::unique_ptr<EditSession> m_session;
    std::unique_ptr<CConfigureDlg> m_dialog;
};

TEST_F(ConfigureDlgTest, OpensBesideTheOwnerWritingNothingAndNewMakesASelectedRow)
{
    // Owner top-left (100,80) minus one pixel each way gives (99,79).
    EXPECT_EQ(m_dialog->pos(), QPoint(99, 79));
    // The window takes the size of its background picture.
    EXPECT_EQ(m_dialog->size(), LoadImageFile(QString::fromStdString(ProgramFolder()) + "png/Config/Config.png").size());
    // Looking changes nothing: the folder comes with the first profile.
    EXPECT_FALSE(std::filesystem::exists(m_folder));
    EXPECT_EQ(m_dialog->list()->editMode(), ListMode::Profiles);
    EXPECT_EQ(m_dialog->list()->geometry(), QRect(1, 34, 260, 540));

    Release(40, 600); // the New button
    // The first profile gets number 1 and is selected at once.
    EXPECT_EQ(Rows(), QStringList {"Profile_1"});
    EXPECT_EQ(m_dialog->list()->GetCurSel(), 0);
    // New creates the folder and writes the working data as a full-size profile.
    EXPECT_EQ(ReadBytes(File("Profile_1.bin")).size(), keymapfile::kSize);
    // A first New goes through without any message.
    EXPECT_TRUE(m_services.messages.empty());
}

TEST_F(ConfigureDlgTest, TheContextMenuHoldsTheFiveCommandsInOrder)
{
    QStringList texts;
    QList<int> ids;
    // Both the order and each action's data id are fixed; the ids are compared as plain numbers.
    for (QAction* action : m_dialog->contextMenu()->actions()) {
        texts << action->text();
        ids << action->data().toInt();
    }
    EXPECT_EQ(texts, (QStringList {"新建", "复制", "保存", "加载", "删除"}));
    EXPECT_EQ(ids, (QList<int> {32785, 32817, 32786, 32787, 32788}));
}

TEST_F(ConfigureDlgTest, ACancelledLoadChangesNothing)
{
    m_dialog->New();
    const auto before = ReadBytes(File("Profile_1.bin"));
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 4)); // working data that differs from the profile
    // An empty answer is a cancelled chooser.
    m_choosers.openAnswer.reset();

    m_dialog->Load();

    // After the cancel, the working data keeps effect 4 and the profile file keeps its bytes.
    EXPECT_EQ(m_session->working().lightEffect(), 4);
    EXPECT_EQ(ReadBytes(File("Profile_1.bin")), before);
}

TEST_F(ConfigureDlgTest, BothChoosersStartInTheHomeFolder)
{
    m_dialog->New();
    // Save also shows Save As, whose empty answer makes it a no-op, so only the folders the two
    // choosers were offered are checked.
    m_dialog->Save();
    m_dialog->Load();
    EXPECT_EQ(m_choosers.saveAsFolder, QDir::homePath());
    EXPECT_EQ(m_choosers.openFolder, QDir::homePath());
}

TEST_F(ConfigureDlgTest, LoadTakesTheProfileIntoTheWorkingDataAndTheSelectedSlot)
{
    // Effect 2 goes into the profile through New, and then 5 is set only in the working data.
    // Reading 2 after Load proves the file was taken.
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 2));
    m_dialog->New();
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 5));
    m_choosers.openAnswer = QString::fromStdString(File("Profile_1.bin"));

    m_dialog->Load();

    EXPECT_EQ(m_session->working().lightEffect(), 2);
    EXPECT_TRUE(m_services.questions.empty()) << "no PC actions, nothing to ask";
}

TEST_F(ConfigureDlgTest, AForeignProfileIsRefusedAndTheWorkingDataStays)
{
    m_dialog->New();
    DeviceConfig foreign = SimulatedKeyboard::FactorySettings();
    // Effect 88 lies outside what loading accepts, and the message names the allowed range.
    foreign.setLightEffect(88);
    const std::string path = m_state.path().toStdString() + "/foreign.bin";
    WriteBytesTo(path, foreign);
    m_choosers.openAnswer = QString::fromStdString(path);

    m_dialog->Load();

    // The refusal is whole: the working data still equals the factory image exactly.
    EXPECT_EQ(m_session->working(), SimulatedKeyboard::FactorySettings());
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_TRUE(m_services.messages[0].text.contains("effect 88 (allowed 1..6)")) << m_services.messages[0].text.toStdString();
}

// A file that cannot be used is named with its cause, a whole sentence in
// the window's language: never the system's English beside a Chinese message.
TEST_F(ConfigureDlgTest, AFileThatCannotBeUsedIsToldWithItsCauseInTheWindowsLanguage)
{
    // Two failures in the default language, then the same two with English installed, give four
    // messages in that order.
    m_dialog->New();
    m_choosers.openAnswer = QString::fromStdString(m_state.path().toStdString() + "/gone.bin");
    m_dialog->Load();
    m_choosers.saveAsAnswer = QString::fromStdString(m_state.path().toStdString() + "/no/such/folder.bin");
    m_dialog->Save();
    {
        const LanguageForThisTest english(Language::English);
        ASSERT_TRUE(english.installed);
        m_dialog->Load();
        m_dialog->Save();
    }
    ASSERT_EQ(m_services.messages.size(), 4u);
    // Save As names the full path in quotes, while Load names only the file name, as the expected
    // texts show.
    const std::string savedAs = "'" + m_state.path().toStdString() + "/no/such/folder.bin'";
    EXPECT_EQ(m_services.messages[0].text.toStdString(), "无法加载这个配置文件\n'gone.bin'\n文件或文件夹不存在。");
    EXPECT_EQ(m_services.messages[1].text.toStdString(), "操作失败\n" + savedAs + "\n文件或文件夹不存在。");
    EXPECT_TRUE(m_services.messages[2].text.endsWith("'gone.bin'\nThe file or folder does not exist."))
        << m_services.messages[2].text.toStdString();
    EXPECT_TRUE(m_services.messages[3].text.endsWith(QString::fromStdString(savedAs) + "\nThe file or folder does not exist."))
        << m_services.messages[3].text.toStdString();
    // The system's own error text never leaks into a message; the window gives the cause in its
    // own words.
    for (const auto& message : m_services.messages)
        EXPECT_FALSE(message.text.contains("No such file")) << message.text.toStdString();
}

TEST_F(ConfigureDlgTest, PcActionsFromOutsideAreShownAndDecliningClearsThem)
{
    m_dialog->New();
    auto records = std::make_unique<KeyAssignmentTable>();
    (*records)[1].setCategory(5);
    // Record 1 gets category 5 and a program path, which the consent question must show.
    ASSERT_TRUE((*records)[1].setActionPath(u"/usr/bin/xterm"));
    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    config.setLightBrightness(12);
    const std::string path = m_state.path().toStdString() + "/shared.bin";
    // The file sits outside the profile folder, so loading it asks for consent.
    ASSERT_TRUE(SaveProfileFile(path, config, *records));
    m_choosers.openAnswer = QString::fromStdString(path);

    // Cancel declines only the PC actions; the rest of the profile still loads.
    m_services.answer = Answer::Cancel;
    m_dialog->Load();
    ASSERT_EQ(m_services.questions.size(), 1u);
    EXPECT_TRUE(m_services.questions[0].text.contains("start program: /usr/bin/xterm"))
        << m_services.questions[0].text.toStdString();
    EXPECT_EQ(m_session->working().lightBrightness(), 12); // the rest is taken
    // Once declined, record 1 ends with category 0 and an empty path.
    EXPECT_EQ(m_session->records()[1].category(), 0);
    EXPECT_EQ(m_session->records()[1].actionPath(), u"");

    // Loading the same file again and accepting keeps the action.
    m_services.answer = Answer::Ok;
    m_dialog->Load();
    EXPECT_EQ(m_session->records()[1].category(), 5);
    EXPECT_EQ(m_session->records()[1].actionPath(), u"/usr/bin/xterm");
}

TEST_F(ConfigureDlgTest, SaveWritesTheSelectedRowEvenWhenSaveAsIsCancelled)
{
    m_dialog->New();
    ASSERT_TRUE(m_session->SetPanel(PanelField::Speed, 7));
    // Save writes the selected row first and then offers Save As. The chooser returns nothing, yet
    // the row's file already holds speed 7 at byte 0x1D1B.
    m_dialog->Save();
    EXPECT_EQ(m_choosers.saveAsShown, 1);
    EXPECT_EQ(ReadBytes(File("Profile_1.bin"))[0x1D1B], 7);

    // With no row selected, Save writes nothing and shows a message under the dialog's caption.
    m_dialog->list()->SetCurSel(-1);
    m_dialog->Save();
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].text, "请选择一个配置文件存储\n");
    EXPECT_EQ(m_services.messages[0].caption, "配置管理");
}

TEST_F(ConfigureDlgTest, SaveAsOntoTheToolsOwnFilesIsRefusedAndTheyStayAsTheyWere)
{
    m_dialog->New();
    ASSERT_TRUE(m_session->SetPanel(PanelField::Speed, 3));
    // Both session files are tried as Save As targets. Each is first filled with a known pattern,
    // so any overwrite would show in the byte comparison.
    for (const std::string name : {"keymap.bin", "MacroDefine.bin"}) {
        SCOPED_TRACE(name);
        const auto own = Pattern(300, 4);
        WriteBytes(StateFile(name), own);
        // Cleared each round, so every round expects exactly one message.
        m_services.messages.clear();
        m_choosers.saveAsAnswer = QString::fromStdString(StateFile(name));
        // Row 0 is selected again each round, so Save always has a target before it offers Save
        // As.
        m_dialog->list()->SetCurSel(0);
        m_dialog->Save();
        EXPECT_EQ(ReadBytes(StateFile(name)), own);
        ASSERT_EQ(m_services.messages.size(), 1u);
        // The refusal message names the file as belonging to the tool itself.
        EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("Varkel 自己的文件"))) << m_services.messages[0].text.toStdString();
        // The selected profile took the working data all the same.
        EXPECT_EQ(ReadBytes(File("Profile_1.bin"))[0x1D1B], 3);
    }
}

TEST_F(ConfigureDlgTest, AProfileFolderThatLeadsBackToTheStateFolderShowsNoStateFile)
{
    const auto keymap = Pattern(keymapfile::kSize, 5);
    const auto macros = Pattern(300, 6);
    WriteBytes(StateFile("keymap.bin"), keymap);
    WriteBytes(StateFile("MacroDefine.bin"), macros);
    WriteBytes(StateFile("mine.bin"), Pattern(keymapfile::kSize, 7));
    // The profile folder becomes a symlink to the state folder itself, so the session files appear
    // inside it.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directory_symlink(".", m_folder);
    // Reopening rereads the list from the linked folder.
    m_dialog->OnInitDialog(QRect(100, 80, 1000, 640));
    // Only mine.bin is listed, although keymap.bin and MacroDefine.bin sit in the same folder.
    EXPECT_EQ(Rows(), QStringList {"mine"});

    // Each step on the one profile, and on whatever a name may reach.
    m_choosers.openAnswer = QString::fromStdString(StateFile("mine.bin"));
    // Ok answers every question, so Delete and any consent go ahead.
    m_services.answer = Answer::Ok;
    m_dialog->list()->SetCurSel(0);
    m_dialog->Save();
    m_dialog->Load();
    m_dialog->Copy();
    m_dialog->New();
    m_dialog->list()->SetCurSel(0);
    m_dialog->Delete();
    // After every command, the session's files still hold their patterns byte for byte.
    EXPECT_EQ(ReadBytes(StateFile("keymap.bin")), keymap);
    EXPECT_EQ(ReadBytes(StateFile("MacroDefine.bin")), macros);
    EXPECT_FALSE(Rows().contains("keymap"));
    EXPECT_FALSE(Rows().contains("MacroDefine"));
}

TEST_F(ConfigureDlgTest, DeleteAsksFirstAndKeepsTheLastRow)
{
    m_dialog->New();
    Release(200, 600); // Delete with one row
    ASSERT_EQ(m_services.messages.size(), 1u);
    // With one row left, Delete refuses with a message before asking anything.
    EXPECT_EQ(m_services.messages[0].text, "请至少保留一个配置文件\n");

    m_dialog->New();
    m_dialog->list()->SetCurSel(0);
    // Cancel at the question leaves both rows in place.
    m_services.answer = Answer::Cancel;
    m_dialog->Delete();
    EXPECT_EQ(m_services.questions.back().text, "删除当前配置文件吗");
    EXPECT_EQ(Rows().size(), 2);
    m_services.answer = Answer::Ok;
    m_dialog->Delete();
    // Ok removes the selected first row and leaves Profile_2.
    EXPECT_EQ(Rows(), QStringList {"Profile_2"});
}

TEST_F(ConfigureDlgTest, RenameInPlaceAndARefusedNameComesBack)
{
    m_dialog->New();
    CTransparentListBox& list = *m_dialog->list();
    // Edits row 0 in place and commits. The list settles later, so the helper waits for one row
    // and a closed edit box, then runs pending events once more.
    auto editTo = [&](const QString& text) {
        list.SetCurSel(0);
        list.BeginEdit();
        ASSERT_NE(list.editBox(), nullptr);
        list.editBox()->setText(text);
        list.EndEdit(true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return list.GetCount() == 1 && list.editBox() == nullptr; }));
        QCoreApplication::processEvents();
    };

    editTo("abc");
    EXPECT_EQ(Rows(), QStringList {"abc"});
    EXPECT_TRUE(std::filesystem::exists(File("abc.bin")));
    EXPECT_FALSE(std::filesystem::exists(File("Profile_1.bin")));

    // A name with a slash is refused before any file moves, and nothing appears outside the
    // folder.
    editTo("../escape");
    EXPECT_EQ(Rows(), QStringList {"abc"});
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_TRUE(m_services.messages[0].text.contains("cannot contain '/'"));
    EXPECT_FALSE(std::filesystem::exists(m_state.path().toStdString() + "/escape.bin"));

    // More dots: the row shows the name as typed, its file has ".bin" added.
    editTo("my.bin.x");
    // The row keeps row 0 and shows the typed name, with the dots kept.
    EXPECT_EQ(Rows(), QStringList {"my.bin.x"});
    EXPECT_EQ(m_dialog->list()->GetCurSel(), 0);
    EXPECT_TRUE(std::filesystem::exists(File("my.bin.x.bin")));

    // A name that ends in ".bin" is refused with a message.
    editTo("keymap.bin");
    EXPECT_EQ(Rows(), QStringList {"my.bin.x"});
    ASSERT_EQ(m_services.messages.size(), 2u);
    EXPECT_TRUE(m_services.messages[1].text.contains("cannot end in \".bin\"")) << m_services.messages[1].text.toStdString();
    // The folder still holds my.bin.x.bin after the refusal.
    EXPECT_EQ(std::filesystem::directory_iterator(m_folder)->path().filename(), "my.bin.x.bin");
}

TEST_F(ConfigureDlgTest, TheCloseAreaEndsTheDialog)
{
    m_dialog->show();
    // (255,15) lies inside the close area, 248..262 by 11..24 in the rules test; a release there
    // accepts and hides the dialog.
    Release(255, 15);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->isVisible());
}

// The window's children as a screen reader reads them.
std::vector<QAccessibleInterface*> Children(QAccessibleInterface* parent)
{
    std::vector<QAccessibleInterface*> children;
    for (int i = 0; i < parent->childCount(); ++i)
        children.push_back(parent->child(i));
    return children;
}

// Returns the first child whose accessible name matches, or null; null children are skipped.
QAccessibleInterface* NamedChild(QAccessibleInterface* parent, const QString& name)
{
    for (QAccessibleInterface* child : Children(parent)) {
        if (child && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

// Returns early with a failure if the control is missing or has no action interface; otherwise it
// performs the standard press action.
void Press(QAccessibleInterface* control)
{
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->actionInterface(), nullptr);
    control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

TEST_F(ConfigureDlgTest, AScreenReaderReadsItsButtonsAndListInTheWindowsLanguage)
{
    InstallControlsAccessibility();
    // Two rows, so the selected one, the last made, differs from the first.
    m_dialog->New();
    m_dialog->New();
    // Runs once per language: the accessible names follow the installed translation.
    for (const auto& [language, names] : std::vector<std::pair<Language, QStringList>> {
             {Language::Chinese, {"关闭", "新建", "删除"}}, {Language::English, {"Close", "New", "Delete"}}}) {
        const LanguageForThisTest shown(language);
        ASSERT_TRUE(shown.installed);
        // Queried again inside the loop, after the language for this round is installed.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_dialog.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->role(), QAccessible::Dialog);
        QStringList buttons;
        QAccessibleInterface* list = nullptr;
        for (QAccessibleInterface* child : Children(window)) {
            ASSERT_NE(child, nullptr);
            if (child->role() == QAccessible::Button) {
                buttons << child->text(QAccessible::Name);
                // Each button reports a usable rectangle for the screen reader.
                EXPECT_TRUE(child->rect().isValid());
            } else if (child->role() == QAccessible::List) {
                list = child;
            }
        }
        EXPECT_EQ(buttons, names);
        // The list: its rows by name, the chosen one selected and its value.
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->childCount(), 2);
        EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Profile_1");
        EXPECT_EQ(list->child(1)->role(), QAccessible::ListItem);
        EXPECT_TRUE(list->child(1)->state().selected);
        EXPECT_FALSE(list->child(0)->state().selected);
        // The list's value is the selected row's text.
        EXPECT_EQ(list->text(QAccessible::Value), "Profile_2");
        EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    }
}

TEST_F(ConfigureDlgTest, ThePressActionDoesWhatAClickDoes)
{
    InstallControlsAccessibility();
    m_dialog->show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_dialog.get());
    // Pressing New twice makes two rows, as two clicks would.
    Press(NamedChild(window, "新建"));
    Press(NamedChild(window, "新建"));
    EXPECT_EQ(Rows(), (QStringList {"Profile_1", "Profile_2"}));

    // A row pressed is chosen; Delete then removes it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_dialog->list());
    // Pressing a row selects it.
    Press(list->child(0));
    EXPECT_EQ(m_dialog->list()->GetCurSel(), 0);
    m_services.answer = Answer::Ok;
    Press(NamedChild(window, "删除"));
    EXPECT_EQ(Rows(), QStringList {"Profile_2"});

    // The context menu's commands, as Qt shows the menu: Copy copies the chosen row.
    m_dialog->list()->SetCurSel(0);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m_dialog->contextMenu());
    ASSERT_NE(menu, nullptr);
    QStringList commands;
    for (QAccessibleInterface* item : Children(menu))
        commands << item->text(QAccessible::Name);
    EXPECT_EQ(commands, (QStringList {"新建", "复制", "保存", "加载", "删除"}));
    // Copy on the selected row adds a copy, so two rows remain after the earlier delete.
    Press(NamedChild(menu, "复制"));
    EXPECT_EQ(Rows().size(), 2);

    // Close accepts and hides the dialog, like a release on its close area.
    Press(NamedChild(window, "关闭"));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->isVisible());
}

TEST_F(ConfigureDlgTest, TabSpaceAndEscWorkItWithoutAMouse)
{
    InstallControlsAccessibility();
    m_dialog->show();
    QApplication::setActiveWindow(m_dialog.get());
    m_dialog->setFocus();
    // Sends the key to whatever has focus, or to the dialog when nothing has, and then lets events
    // run so focus moves settle.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_dialog.get(), k, modifiers);
        QCoreApplication::processEvents();
    };
    const auto focusName = [&] {
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(m_dialog.get())->focusChild();
        return focused ? focused->text(QAccessible::Name) : QString();
    };
    // Tab order: Close, the list under its accessible name, New, Delete, then round to Close.
    for (const QString& name : QStringList {"关闭", "配置", "新建", "删除", "关闭"}) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focusName(), name);
    }
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "删除");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "新建");
    // Space and then Return on New each make one row, and neither closes the dialog.
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(Rows(), (QStringList {"Profile_1", "Profile_2"}));
    EXPECT_TRUE(m_dialog->isVisible());
    // The list: arrows choose, the menu key opens the context menu there.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), m_dialog->list());
    m_dialog->list()->SetCurSel(0);
    // The menu key opens the context menu on the list.
    key(Qt::Key_Menu);
    EXPECT_TRUE(m_dialog->contextMenu()->isVisible());
    m_dialog->contextMenu()->hide();
    // Esc closes the profile manager; nothing in it captures keys.
    m_dialog->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
}

// A click on a painted button gives it the keyboard focus, so that Tab goes
// on from there; the row it makes is said.
TEST_F(ConfigureDlgTest, AClickedButtonKeepsTheFocusAndTheNewRowIsSpoken)
{
    InstallControlsAccessibility();
    m_dialog->show();
    QApplication::setActiveWindow(m_dialog.get());
    ScreenReaderLog log;
    const auto focusName = [&] {
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(m_dialog.get())->focusChild();
        return focused ? focused->text(QAccessible::Name) : QString();
    };
    // Clicks the centre of the New area taken from the rules, so the test follows the area if its
    // numbers change.
    const HitRect n = ConfigureRules::kNewArea;
    QTest::mouseClick(m_dialog.get(), Qt::LeftButton, Qt::NoModifier, QPoint((n.left + n.right) / 2, (n.top + n.bottom) / 2));
    QCoreApplication::processEvents();
    ASSERT_EQ(Rows(), QStringList {"Profile_1"});
    EXPECT_EQ(focusName(), "新建");
    // The screen reader hears the list's new value and the selection of the new row.
    EXPECT_TRUE(log.Heard(QAccessible::ValueChanged, {}, Rows().back()));
    EXPECT_TRUE(log.Heard(QAccessible::Selection, Rows().back()));
    // Tab from New reaches Delete, which shows the click left the focus on New.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), "删除");
}

} // namespace
} // namespace varkel::test

namespace varkel::test {
namespace {

// Opens the profile manager from the main window's profile button and drives it from a zero-delay
// timer, which fires while the manager is open.
TEST_F(MainWindowTest, TheProfileButtonOpensTheManagerAndTheDisplayFollowsTheLoadedProfileAfterItClosed)
{
    CVarkelDlg& window = Start();
    ASSERT_TRUE(m_shown);
    DeviceConfig profile = SimulatedKeyboard::FactorySettings();
    profile.setLightBrightness(7);
    const std::string folder = m_stateFolder + "Configure";
    std::filesystem::create_directories(folder);
    // A profile with brightness 7 goes into the folder the manager lists.
    WriteBytesTo(folder + "/p.bin", profile);

    FakeChoosers choosers;
    choosers.openAnswer = QString::fromStdString(folder + "/p.bin");
    CConfigureDlg& manager = window.profileManager();
    manager.setChoosers(&choosers);
    bool ranInside = false;
    // The click returns only after the manager has closed, so the steps run from the timer while
    // it is open, and accept ends it.
    QTimer::singleShot(0, &window, [&] {
        ranInside = manager.isVisible();
        // The manager sits one pixel up and left of the main window's frame.
        EXPECT_EQ(manager.pos(), window.frameGeometry().topLeft() - QPoint(1, 1));
        manager.list()->SetCurSel(0);
        manager.Load();
        manager.accept();
    });
    Click(window, {50, 618}); // the profile button; returns once the manager closed

    EXPECT_TRUE(ranInside);
    // The working data follows the loaded profile as soon as the manager has closed.
    EXPECT_EQ(window.working().lightBrightness(), 7);
    // 50 ms later the refresh: keymap.bin follows the working data.
    auto keymapBrightness = [&] {
        const auto bytes = ReadBytes(window.keymapPath());
        return bytes.size() > layout::lightBrightness.offset ? bytes[layout::lightBrightness.offset] : 0;
    };
    // Waits, because keymap.bin is rewritten after a delay, not during Load.
    EXPECT_TRUE(ProcessEventsUntil([&] { return keymapBrightness() == 7; }));
    // Nothing reached the keyboard: that is the main window's "保存".
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), SimulatedKeyboard::FactorySettings().lightBrightness());
    EXPECT_EQ(window.shadow().lightBrightness(), SimulatedKeyboard::FactorySettings().lightBrightness());
}

} // namespace
} // namespace varkel::test
