/*
 * Turns the key assignment window's events into state and a display list, with no widget involved.
 * Open resets every per-opening field from the key's stored entry. The pointer, click, hook-key,
 * focus and selection calls then change the page, the captured keys, the macro, function or
 * PC-action path, and the per-page choice flags, and Paint draws from that state. One set of
 * button and hot-spot tables serves hit testing, painting and the KeyMapPainted functions, which
 * expose the same rectangles and names by index. SaveClick turns the choice of the page shown into
 * the KeyEditResult that result() returns.
 */
#include "app/keymap/KeyMapRules.h"

#include "config/KeyLayout.h"
#include "config/Utf.h"
#include "keyassign/ApplyKeyAssignment.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/KeyMapEntry.h"
#include "keyassign/PcAction.h"

#include <algorithm>
#include <utility>

// Marks texts for the translation tools without tying these rules to Qt; the
// widget translates every label in the context "CKeyMap".
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace varkel {

namespace {

constexpr Rgb kWhite {255, 255, 255};
constexpr Rgb kGrey {192, 192, 192};
constexpr int kTextHeight = 14;
constexpr const char* kFace = "Arial";

// One window button: its hit and drawing rectangle, and the picture drawn while its state byte is
// zero (normal) or non-zero (over).
struct ButtonRecord {
    HitRect rect;
    const char* normal;
    const char* over;
};

// Rectangles inclusive on all four edges.
constexpr std::array<ButtonRecord, kKeyMapButtonCount> kButtons {{
    {{303, 2, 318, 17}, "button-close-normal.png", "button-close-over.png"},
    {{0, 31, 81, 57}, "large_button.png", "large_button.png"},
    {{81, 31, 162, 57}, "large_button.png", "large_button.png"},
    {{162, 31, 243, 57}, "large_button.png", "large_button.png"},
    {{243, 31, 324, 57}, "large_button.png", "large_button.png"},
    {{0, 30, 325, 36}, "单键-组合键-功能选项.png", "单键-组合键-功能选项.png"},
    {{19, 251, 29, 260}, "Disable.png", "Enable.png"},
    {{156, 246, 197, 268}, "button-cancel-normal.png", "button-cancel-over.png"},
    {{210, 246, 251, 268}, "button-cancel-normal.png", "button-cancel-over.png"},
    {{264, 246, 305, 268}, "button-save-normal.png", "button-save-over.png"},
}};
// The check box is easier to hit than it is drawn.
constexpr HitRect kDisableBoxTarget {14, 246, 34, 265};

// Indexed by the page number 0 to 3; Paint indexes them with static_cast<int>(m_page).
constexpr int kTabCursorX[] = {35, 115, 200, 280};
constexpr int kTabLabelX[] = {10, 115, 182, 259};
constexpr const char* kTabLabels[] = {
    QT_TRANSLATE_NOOP("CKeyMap", "单键/组合键"),
    QT_TRANSLATE_NOOP("CKeyMap", "宏"),
    QT_TRANSLATE_NOOP("CKeyMap", "基本功能"),
    QT_TRANSLATE_NOOP("CKeyMap", "高级功能"),
};
constexpr const char* kActionLabels[] = {
    QT_TRANSLATE_NOOP("CKeyMap", "播放声音"),
    QT_TRANSLATE_NOOP("CKeyMap", "启动程序"),
    QT_TRANSLATE_NOOP("CKeyMap", "打开文件"),
    QT_TRANSLATE_NOOP("CKeyMap", "打开目录"),
};
constexpr int kActionRows = 4;
// The browse buttons, named by what they choose.
constexpr const char* kBrowseNames[] = {
    QT_TRANSLATE_NOOP("CKeyMap", "选择声音文件"),
    QT_TRANSLATE_NOOP("CKeyMap", "选择程序"),
    QT_TRANSLATE_NOOP("CKeyMap", "选择文件"),
    QT_TRANSLATE_NOOP("CKeyMap", "选择目录"),
};
// Maps painted indices 0 to 8 to buttons: the four tabs first and the close button last. The strip
// is not among them.
constexpr KeyMapButton kPaintedButtonOrder[kKeyMapPaintedButtons] = {
    KeyMapButton::Tab0,       KeyMapButton::Tab1,    KeyMapButton::Tab2,   KeyMapButton::Tab3, KeyMapButton::DisableBox,
    KeyMapButton::Restore,    KeyMapButton::Cancel,  KeyMapButton::Save,   KeyMapButton::Close};

// Counts the keys before the first zero, or the whole list if none is zero. For {A, B, 0, ...} it
// gives 2, so a zero in the middle hides every key after it.
int LeadingNonZero(const std::array<uint8_t, KeyEditResult::kKeyListSize>& keys)
{
    return static_cast<int>(std::ranges::find(keys, 0) - keys.begin());
}

// Appends paint operations to the list it refers to, so it must not outlive that vector. Every
// label uses the same face and height.
class Ops {
public:
    explicit Ops(std::vector<PaintOp>& ops) : m_ops(ops) {}
    void image(const char* file, int x, int y) { m_ops.emplace_back(std::in_place_type<DrawImageOp>, file, x, y); }
    void label(std::string text, int x, int y, Rgb colour = kWhite)
    {
        m_ops.emplace_back(std::in_place_type<DrawLabelOp>, std::move(text), x, y, colour, kTextHeight, kFace);
    }
    // Like label, but the op also carries the button's left and right edges.
    void buttonLabel(std::string text, int x, int y, const HitRect& button)
    {
        m_ops.emplace_back(std::in_place_type<DrawLabelOp>, std::move(text), x, y, kWhite, kTextHeight, kFace,
                           button.left, button.right);
    }

private:
    std::vector<PaintOp>& m_ops;
};

} // namespace

// Rows 0 to 2 get a file-open dialog with their own suffix and filter. Every other row number,
// including 3, gets the folder browser with its title.
ChooserSettings ChooserFor(int row)
{
    switch (row) {
    case 0: return {false, "mp3", "mp3 Files(*.mp3)", ""};
    case 1: return {false, "exe", "exe Files(*.exe)", ""};
    case 2: return {false, "txt", "txt Files(*.txt)", ""};
    default: return {true, "", "", QT_TRANSLATE_NOOP("CKeyMap", "修改接收路径")};
    }
}

// Rows lie 30 pixels apart, so row 2's radio is {15, 132, 25, 141}. Any spot number other than 0
// to 2 gives the browse button.
HitRect ActionHotSpot(int row, int spot)
{
    const int dy = 30 * row;
    switch (spot) {
    case 0: return {15, 72 + dy, 25, 81 + dy};
    case 1: return {30, 69 + dy, 72, 84 + dy};
    case 2: return {83, 68 + dy, 243, 83 + dy};
    default: return {256, 68 + dy, 302, 83 + dy};
    }
}

// Indices 9 to 16 alternate radio and browse per row. For example, index 12 gives spot 3, which is
// row 1 and actionSpot 3 (browse). Any index outside 0 to 16 gives the default {None, -1, -1}.
KeyMapPainted KeyMapPaintedAt(int index)
{
    if (index >= 0 && index < kKeyMapPaintedButtons)
        return {kPaintedButtonOrder[index], -1, -1};
    const int spot = index - kKeyMapPaintedButtons;
    if (spot >= 0 && spot < 2 * kActionRows)
        return {KeyMapButton::None, spot / 2, spot % 2 == 0 ? 0 : 3};
    return {};
}

// An index that names nothing gets a default-constructed HitRect.
HitRect KeyMapPaintedRect(int index)
{
    const KeyMapPainted painted = KeyMapPaintedAt(index);
    if (painted.button != KeyMapButton::None)
        return KeyMapButtonRect(painted.button);
    return painted.actionRow >= 0 ? ActionHotSpot(painted.actionRow, painted.actionSpot) : HitRect {};
}

// Returns an untranslated source text; the caller translates it in the "CKeyMap" context. Indices
// that name nothing give "".
const char* KeyMapPaintedName(int index)
{
    const KeyMapPainted painted = KeyMapPaintedAt(index);
    if (painted.button != KeyMapButton::None)
        return KeyMapButtonName(painted.button);
    if (painted.actionRow < 0)
        return "";
    return painted.actionSpot == 0 ? kActionLabels[painted.actionRow] : kBrowseNames[painted.actionRow];
}

std::u16string DisplayedActionPath(std::u16string_view path)
{
    // Paths of 13 characters or fewer are returned whole.
    constexpr std::size_t kShownWhole = 14;
    if (path.size() < kShownWhole)
        return std::u16string(path);
    // A '/' in the last place does not count as the start of the last part.
    const std::size_t slash = path.find_last_of(u'/', path.size() - 2);
    // Without one, the tail that fits.
    const std::size_t from = slash != std::u16string_view::npos ? slash : path.size() - (kShownWhole - 2);
    // Example: "C:/music/songs/a.mp3" (20 characters). The last '/' before the final character is
    // at 14, so the result is "../a.mp3", with the slash kept. With no '/', from is 20 - 12 = 8,
    // and the result is ".." plus the last 12 characters. Only '/' is searched for.
    return u".." + std::u16string(path.substr(from));
}

// Must run before any event, because it resets every per-opening field. m_hovered is the exception
// and keeps its value. All choice flags start false, so saving straight away reports NoneChosen
// even though the stored keys, macro or path are loaded.
void KeyMapRules::Open(const Opening& opening)
{
    const KeyAssignment& record = opening.record;
    m_result = KeyEditResult {};
    m_result.keyPosition = opening.keyPosition;
    m_result.category = KeyCategory::NoneChosen;
    m_buttonStates.fill(0);
    m_page = KeyMapPage::Keys;
    m_focus = KeyMapControl::None;
    m_actionRow.reset();
    m_markedRow.reset();
    m_hoveredBrowse.reset();
    m_keysKind = KeyCategory::NoneChosen;
    m_freshCapture = true;
    m_choiceMade.fill(false);
    m_singleKeyText.clear();
    m_combinationText.clear();
    m_notice = CaptureNotice::None;
    m_macros = opening.macros;
    m_selectedMacro = -1;
    m_selectedFunction.clear();

    // The stored entry is shown where it belongs. One that a page cannot show
    // (a macro beyond the list, an entry that is no catalogue item) leaves
    // that page without a selection, and so is kept unless the user picks another.
    const auto values = record.values();
    // The record's category picks the page and focus; a stored category not listed here leaves the
    // Keys page with nothing loaded.
    switch (static_cast<KeyCategory>(record.category())) {
    case KeyCategory::SingleKey:
        m_result.keyList[0] = values[0];
        m_singleKeyText = NameOf(values[0]);
        if (values[0] != 0)
            m_keysKind = KeyCategory::SingleKey;
        m_focus = KeyMapControl::SingleKeyEdit;
        break;
    case KeyCategory::Combination:
        std::copy_n(values.begin(), 3, m_result.keyList.begin());
        m_combinationText = CombinationNames();
        if (!m_combinationText.empty())
            m_keysKind = KeyCategory::Combination;
        m_focus = KeyMapControl::CombinationEdit;
        break;
    case KeyCategory::Macro:
        // A macro record whose first value is not 4 loads nothing and leaves the window on the
        // Keys page.
        if (values[0] != 4)
            break;
        m_page = KeyMapPage::Macro;
        m_focus = KeyMapControl::MacroList;
        if (values[2] < m_macros.size())
            m_selectedMacro = values[2];
        break;
    case KeyCategory::Function:
        m_page = KeyMapPage::Functions;
        m_focus = KeyMapControl::FunctionTree;
        // The four values are looked up as a catalogue item; the resulting name is what the
        // function tree is to select.
        m_selectedFunction = CatalogueNameOf(KeyMapEntry {values[0], values[1], values[2], values[3]});
        break;
    case KeyCategory::PlaySound:
    case KeyCategory::StartProgram:
    case KeyCategory::OpenFile:
    case KeyCategory::OpenFolder:
        m_page = KeyMapPage::Actions;
        m_result.actionPath = record.actionPath();
        // Relies on PlaySound, StartProgram, OpenFile and OpenFolder being consecutive category
        // values, giving row 0 to 3. SaveClick adds the row back the same way.
        m_actionRow = record.category() - static_cast<int>(KeyCategory::PlaySound);
        break;
    default:
        break;
    }
    // The check box's state byte is its tick: 1 means the key is to be disabled. Hovering never
    // changes it.
    m_buttonStates[static_cast<std::size_t>(KeyMapButton::DisableBox)] = opening.keyEnabled ? 0 : 1;
}

// The names of the combination's keys: "LCtrl + C " (names end with a blank).
std::u16string KeyMapRules::CombinationNames() const
{
    std::u16string text;
    // Zero slots are skipped wherever they occur. Two keys give NameOf(first) + "+ " +
    // NameOf(second).
    for (std::size_t i = 0; i < 3; ++i) {
        const uint8_t key = m_result.keyList[i];
        if (key == 0)
            continue;
        if (!text.empty())
            text += u"+ ";
        text += NameOf(key);
    }
    return text;
}

// The check box is hit-tested and reported by its enlarged target, not by the rectangle its
// picture is drawn at.
HitRect KeyMapButtonRect(KeyMapButton button)
{
    if (button == KeyMapButton::DisableBox)
        return kDisableBoxTarget;
    return kButtons[static_cast<std::size_t>(button)].rect;
}

const char* KeyMapButtonName(KeyMapButton button)
{
    switch (button) {
    case KeyMapButton::Close: return QT_TRANSLATE_NOOP("CKeyMap", "关闭窗口");
    case KeyMapButton::Tab0: return QT_TRANSLATE_NOOP("CKeyMap", "单键/组合键");
    case KeyMapButton::Tab1: return QT_TRANSLATE_NOOP("CKeyMap", "宏");
    case KeyMapButton::Tab2: return QT_TRANSLATE_NOOP("CKeyMap", "基本功能");
    case KeyMapButton::Tab3: return QT_TRANSLATE_NOOP("CKeyMap", "高级功能");
    case KeyMapButton::DisableBox: return QT_TRANSLATE_NOOP("CKeyMap", "禁用按键");
    case KeyMapButton::Restore: return QT_TRANSLATE_NOOP("CKeyMap", "初始值");
    case KeyMapButton::Cancel: return QT_TRANSLATE_NOOP("CKeyMap", "取消");
    case KeyMapButton::Save: return QT_TRANSLATE_NOOP("CKeyMap", "保存");
    case KeyMapButton::Strip:
    case KeyMapButton::None: break;
    }
    return "";
}

// The check box target is tested first. The table is then tried in enum order, and the first match
// wins. The strip overlaps the tabs at y 31 to 36, so a point there reports a tab.
KeyMapButton KeyMapRules::ButtonAt(int x, int y) const
{
    if (kDisableBoxTarget.contains(x, y))
        return KeyMapButton::DisableBox;
    for (int i = 0; i < kKeyMapButtonCount; ++i)
        if (kButtons[static_cast<std::size_t>(i)].rect.contains(x, y))
            return static_cast<KeyMapButton>(i);
    return KeyMapButton::None;
}

// 17 controls on the Actions page (nine buttons plus two per row), 9 on the other pages.
int KeyMapRules::paintedShown() const
{
    return m_page == KeyMapPage::Actions ? kKeyMapPaintedCount : kKeyMapPaintedButtons;
}

std::optional<int> KeyMapRules::PaintedAt(int x, int y) const
{
    // Lower indices win where rectangles overlap.
    for (int i = 0; i < paintedShown(); ++i)
        if (KeyMapPaintedRect(i).contains(x, y))
            return i;
    return std::nullopt;
}

bool KeyMapRules::OnPointerMove(int x, int y)
{
    // The browse hover and the button hover are tracked separately. A change in either asks for a
    // repaint.
    bool repaint = false;
    std::optional<int> browse;
    if (m_page == KeyMapPage::Actions)
        for (int r = 0; r < kActionRows; ++r)
            if (ActionHotSpot(r, 3).contains(x, y))
                browse = r;
    if (browse != m_hoveredBrowse) {
        m_hoveredBrowse = browse;
        repaint = true;
    }

    const KeyMapButton h = ButtonAt(x, y);
    if (h == m_hovered)
        return repaint;
    // Leaving every button clears every button's over state except the check box's, whose byte
    // holds its tick.
    if (h == KeyMapButton::None)
        for (int i = 0; i < kKeyMapButtonCount; ++i)
            if (static_cast<KeyMapButton>(i) != KeyMapButton::DisableBox)
                m_buttonStates[static_cast<std::size_t>(i)] = 0;
    m_hovered = h;
    // Only the button now under the pointer is set to over; the check box never is.
    if (h != KeyMapButton::None && h != KeyMapButton::DisableBox)
        m_buttonStates[static_cast<std::size_t>(h)] = 1;
    return true;
}

// Sets click.focus only when the page actually changes. The Actions page has no control to focus,
// so it hands over None.
void KeyMapRules::SwitchTo(KeyMapPage page, KeyMapClick& click)
{
    // Moving between the tabs changes no page's choice.
    if (page == m_page)
        return;
    m_page = page;
    switch (page) {
    case KeyMapPage::Keys:
        m_focus = m_keysKind == KeyCategory::Combination ? KeyMapControl::CombinationEdit : KeyMapControl::SingleKeyEdit;
        break;
    case KeyMapPage::Macro: m_focus = KeyMapControl::MacroList; break;
    case KeyMapPage::Functions: m_focus = KeyMapControl::FunctionTree; break;
    case KeyMapPage::Actions: m_focus = KeyMapControl::None; break;
    }
    click.focus = m_focus;
}

// A click is first resolved as a button. Then, if the page shown is now Actions (including just
// after Tab3), it is also tested against the action rows.
KeyMapClick KeyMapRules::OnLeftButtonUp(int x, int y)
{
    KeyMapClick click;
    switch (ButtonAt(x, y)) {
    case KeyMapButton::Close: click.end = DialogEnd::Cancel; break;
    case KeyMapButton::Tab0: SwitchTo(KeyMapPage::Keys, click); break;
    case KeyMapButton::Tab1: SwitchTo(KeyMapPage::Macro, click); break;
    case KeyMapButton::Tab2: SwitchTo(KeyMapPage::Functions, click); break;
    case KeyMapButton::Tab3: SwitchTo(KeyMapPage::Actions, click); break;
    case KeyMapButton::DisableBox: {
        uint8_t& ticked = m_buttonStates[static_cast<std::size_t>(KeyMapButton::DisableBox)];
        ticked = ticked ? 0 : 1;
        break;
    }
    // kRestoreCount is the count that stands for "初始值". The dialog ends with OK, and the category
    // stays as it is.
    case KeyMapButton::Restore:
        m_result.keyCount = KeyEditResult::kRestoreCount;
        click.end = DialogEnd::Ok;
        break;
    // Cancel zeroes the result's keys and count before ending the dialog.
    case KeyMapButton::Cancel:
        m_result.keyCount = 0;
        m_result.keyList.fill(0);
        click.end = DialogEnd::Cancel;
        break;
    case KeyMapButton::Save: SaveClick(click); break;
    case KeyMapButton::Strip:
    case KeyMapButton::None: break;
    }
    if (m_page == KeyMapPage::Actions)
        ActionSpotClick(x, y, click);
    return click;
}

// Runs for both an ending and a non-ending save. Category and keyEnabled are written first, so a
// save stopped by a catalogue group still leaves NoneChosen and the current tick.
void KeyMapRules::SaveClick(KeyMapClick& click)
{
    // Without a choice of the user's on this page the key keeps its entry.
    m_result.category = KeyCategory::NoneChosen;
    m_result.keyEnabled = !disableTicked();
    const bool chosen = choiceMade(m_page);
    switch (m_page) {
    case KeyMapPage::Keys:
        // A capture holds at most three keys, so the count never reads as "初始值".
        m_result.keyCount = chosen ? LeadingNonZero(m_result.keyList) : 0;
        // A count of zero, from no capture or from a list that starts with zero, keeps NoneChosen.
        if (m_result.keyCount > 0)
            m_result.category = m_keysKind;
        break;
    case KeyMapPage::Macro:
        // The macro number is written even without a choice; only the category decides whether it
        // is used.
        m_result.macroNumber = m_selectedMacro;
        if (chosen && m_selectedMacro >= 0)
            m_result.category = KeyCategory::Macro;
        break;
    case KeyMapPage::Functions:
        // A selected group is no function. The dialog stays open, without click.end, so the user
        // can pick one of its items.
        if (IsCatalogueGroup(m_selectedFunction)) {
            click.pickSubItem = true;
            return;
        }
        m_result.functionName = m_selectedFunction;
        if (chosen && !m_selectedFunction.empty())
            m_result.category = KeyCategory::Function;
        break;
    case KeyMapPage::Actions:
        // A row without a path is no choice: an action with nothing to run
        // would replace what the key does.
        if (chosen && m_actionRow && !m_result.actionPath.empty())
            m_result.category = static_cast<KeyCategory>(static_cast<int>(KeyCategory::PlaySound) + *m_actionRow);
        break;
    }
    click.end = DialogEnd::Ok;
}

// Rows are tried from the top. The first row whose radio, browse, label or path box holds the
// point decides what happens.
void KeyMapRules::ActionSpotClick(int x, int y, KeyMapClick& click)
{
    for (int r = 0; r < kActionRows; ++r) {
        // A radio click picks the row but clears its path and sets no choice flag. Saving then
        // gives NoneChosen until a chooser brings a path.
        if (ActionHotSpot(r, 0).contains(x, y)) {
            m_markedRow = r;
            m_actionRow = r;
            m_result.actionPath.clear();
            return;
        }
        if (ActionHotSpot(r, 3).contains(x, y)) {
            // Only rows 0 and 1 are marked before their chooser runs; rows 2 and 3 are marked only
            // when a path arrives.
            if (r < 2)
                m_markedRow = r;
            click.chooseRow = r;
            return;
        }
        // The label and the path box swallow the click without changing anything.
        if (ActionHotSpot(r, 1).contains(x, y) || ActionHotSpot(r, 2).contains(x, y))
            return;
    }
    // A click beside the rows chooses nothing; a radio marked while a
    // chooser was open without bringing a path loses its mark.
    if (!m_actionRow)
        m_markedRow.reset();
}

// A path that ActionPathFits refuses is dropped like a cancel. An accepted one replaces the path,
// row, mark and Actions choice flag together.
void KeyMapRules::OnChooserAnswer(int row, ChooserAnswer answer, std::u16string_view path)
{
    if (answer != ChooserAnswer::Chosen || !ActionPathFits(path))
        return; // cancelled or refused: everything stays as it was
    m_result.actionPath = path;
    m_actionRow = row;
    m_markedRow = row;
    m_choiceMade[static_cast<std::size_t>(KeyMapPage::Actions)] = true;
}

void KeyMapRules::SelectMacro(int index)
{
    // An index outside the macro list stores -1 but still counts as a choice. SaveClick then gives
    // NoneChosen, because it also needs an index of 0 or more.
    m_selectedMacro = index >= 0 && static_cast<std::size_t>(index) < m_macros.size() ? index : -1;
    m_choiceMade[static_cast<std::size_t>(KeyMapPage::Macro)] = true;
}

void KeyMapRules::SelectFunction(std::u16string_view name)
{
    m_selectedFunction = name;
    m_choiceMade[static_cast<std::size_t>(KeyMapPage::Functions)] = true;
}

// Only a key pressed while an edit of page 0 has the focus is taken.
void KeyMapRules::OnHookKey(uint8_t virtualKey)
{
    // Keys are taken only on the Keys page while one of its two edits has the focus. A zero key is
    // ignored.
    const bool single = m_focus == KeyMapControl::SingleKeyEdit;
    if (virtualKey == 0 || m_page != KeyMapPage::Keys || (!single && m_focus != KeyMapControl::CombinationEdit))
        return;
    // Refused keys set a notice and leave the captured keys, texts and choice flag untouched.
    switch (CheckChosenKey(single ? KeyCategory::SingleKey : KeyCategory::Combination, virtualKey)) {
    case ChosenKeyProblem::None: break;
    case ChosenKeyProblem::NoKeyCode:
    case ChosenKeyProblem::MouseCode:
        m_notice = CaptureNotice::KeyWithoutCode; // taken, it would give the key an empty entry
        return;
    case ChosenKeyProblem::MediaKeyInCombination:
        m_notice = CaptureNotice::ConsumerKeyRefused;
        return;
    }
    if (single)
        CaptureSingleKey(virtualKey);
    else
        CaptureCombinationKey(virtualKey);
}

void KeyMapRules::CaptureSingleKey(uint8_t virtualKey)
{
    m_notice = CaptureNotice::None;
    m_keysKind = KeyCategory::SingleKey;
    // A single key replaces the whole list, so any combination keys in slots 1 and 2 are dropped
    // and the combination text is cleared.
    m_result.keyList.fill(0);
    m_result.keyList[0] = virtualKey;
    m_result.keyCount = 1;
    m_singleKeyText = NameOf(virtualKey);
    m_combinationText.clear();
    m_freshCapture = false;
    m_choiceMade[static_cast<std::size_t>(KeyMapPage::Keys)] = true;
}

void KeyMapRules::CaptureCombinationKey(uint8_t virtualKey)
{
    m_notice = CaptureNotice::None;
    // The first key after the edit took the focus, or after the stored or a
    // full combination, starts a new one with that key alone.
    const int count = m_result.keyCount;
    // Example: after a focus change, the first key clears the list and goes to slot 0 with count
    // 1. The next two keys fill slots 1 and 2, reaching count 3. A fourth key starts over. The
    // slot written is therefore always 0 to 2.
    if (m_keysKind != KeyCategory::Combination || m_freshCapture || count == 0 || count >= 3) {
        m_result.keyList.fill(0);
        m_result.keyCount = 0;
        m_singleKeyText.clear();
    }
    m_keysKind = KeyCategory::Combination;
    m_result.keyList[static_cast<std::size_t>(m_result.keyCount)] = virtualKey;
    ++m_result.keyCount;
    m_combinationText = CombinationNames();
    m_freshCapture = false;
    m_choiceMade[static_cast<std::size_t>(KeyMapPage::Keys)] = true;
}

// An edit taking the focus only decides where the next key goes: what the
// edits show changes with that key, not with the focus, which also comes and
// goes with the window's activation.
void KeyMapRules::OnSingleKeyEditFocus()
{
    m_focus = KeyMapControl::SingleKeyEdit;
    m_freshCapture = true;
}

void KeyMapRules::OnCombinationEditFocus()
{
    m_focus = KeyMapControl::CombinationEdit;
    m_freshCapture = true;
}

// Operations are drawn in list order, so later ones cover earlier ones. This order gives the
// cursor over the strip, and the marked and chosen radios over the plain ones.
DisplayList KeyMapRules::Paint() const
{
    DisplayList list;
    list.background = "自定义底.png";
    list.namesIgnoreCase = true;
    Ops p(list.ops);
    auto state = [&](int i) { return m_buttonStates[static_cast<std::size_t>(i)]; };
    auto button = [&](int i) {
        const ButtonRecord& b = kButtons[static_cast<std::size_t>(i)];
        p.image(state(i) ? b.over : b.normal, b.rect.left, b.rect.top);
    };

    p.label(std::string(kCurrentKeyCaption) + Utf8FromUtf16(NameOf(keyVirtualKey(m_result.keyPosition))), 2, 2);
    // Buttons 0 to 4: close and the four tabs, each in its normal or over picture by its state
    // byte.
    for (int i = 0; i <= 4; ++i)
        button(i);

    const int page = static_cast<int>(m_page);
    button(5);
    // The cursor is drawn over the strip at the shown page's tab.
    p.image("cursor.png", kTabCursorX[page], 30);
    for (int t = 0; t < 4; ++t)
        p.label(kTabLabels[t], kTabLabelX[t], 39, t == page ? kWhite : kGrey);
    if (m_page == KeyMapPage::Keys) {
        p.label(QT_TRANSLATE_NOOP("CKeyMap", "单键"), 20, 69, kGrey);
        p.label(QT_TRANSLATE_NOOP("CKeyMap", "组合键"), 20, 119, kGrey);
    }
    if (m_page == KeyMapPage::Actions) {
        p.image("宏-底.png", 15, 66);
        for (int r = 0; r < kActionRows; ++r) {
            const int y = 30 * r;
            p.image("Disable.png", 15, 72 + y);
            p.label(kActionLabels[r], 30, 69 + y);
            p.image("高级功能.png", 83, 68 + y);
            p.image(m_hoveredBrowse == r ? "浏览02.png" : "浏览.png", 256, 68 + y);
        }
        // Each radio is first drawn plain, then redrawn according to m_markedRow. The chosen row's
        // radio is drawn checked last, so it shows checked even when the mark is elsewhere.
        for (int r = 0; r < kActionRows; ++r)
            p.image(m_markedRow == r ? "Enable.png" : "Disable.png", 15, 72 + 30 * r);
        // The path text appears only in the chosen row, shortened by DisplayedActionPath.
        if (m_actionRow) {
            const int a = *m_actionRow;
            p.label(Utf8FromUtf16(DisplayedActionPath(m_result.actionPath)), 85, 69 + 30 * a);
            p.image("Enable.png", 15, 72 + 30 * a);
        }
    }

    // Button 6 is the check box, whose picture follows its tick.
    button(6);
    p.label(QT_TRANSLATE_NOOP("CKeyMap", "禁用按键"), 34, 249);
    for (int i = 7; i <= 9; ++i)
        button(i);
    // The three bottom labels are laid over their buttons' pictures, which carry no text.
    p.buttonLabel(QT_TRANSLATE_NOOP("CKeyMap", "初始值"), 158, 250, kButtons[7].rect);
    p.buttonLabel(QT_TRANSLATE_NOOP("CKeyMap", "取消"), 218, 250, kButtons[8].rect);
    p.buttonLabel(QT_TRANSLATE_NOOP("CKeyMap", "保存"), 270, 250, kButtons[9].rect);
    return list;
}

} // namespace varkel
