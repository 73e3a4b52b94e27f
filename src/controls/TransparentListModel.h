#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// What a transparent list is used for. The values are fixed: the dialogs set
// them by number.
enum class ListMode : int {
    PlainText = 0,   // the macro name list
    MacroEvents = 1, // the macro dialog's event list: icons, delay edits
    Profiles = 3,    // the profile manager: its background is the parent's pixels
};

enum class ListOrder { AsAdded, Sorted };
enum class ListNotify { Off, On }; // whether WM_LIST_ITEM_CHANGED goes out

// The small picture at the right end of an event row.
enum class RowIcon { None, Press, Release, Delay };

// How a row is drawn: the text shown and the icon. In the event list a row
// containing "dn" gets the press icon and loses every "dn", else one
// containing "up" the release icon and loses every "up", else one containing
// "ms" the delay icon with its text whole. Matching is case-sensitive, so the
// "Up" of the key name "PgUp " stays. Other modes draw the text as it is.
struct RowLook {
    std::u16string text;
    RowIcon icon = RowIcon::None;
    bool operator==(const RowLook&) const = default;
};
RowLook LookOfRow(ListMode mode, std::u16string_view text);

// A typed delay: its leading decimal digits (none reads as 0), held to
// 2..60000 milliseconds.
inline constexpr uint32_t kShortestTypedDelay = 2;
inline constexpr uint32_t kLongestTypedDelay = 60000;
uint32_t TypedDelay(std::u16string_view typed);

// The order of a sorted list: without regard to the case of Latin letters,
// then by code units, so that equal texts in other cases keep a fixed order.
bool ListSortsBefore(std::u16string_view a, std::u16string_view b);

// The messages a list sends its parent, in the order the parent gets them.
// The widget turns each into its numbered window message.
class ListParent {
public:
    virtual ~ListParent() = default;
    // WM_LIST_EDIT_BEGIN: an in-place edit is about to open.
    virtual void ListEditBegin() = 0;
    // WM_LIST_ITEM_EDITED. Event list: (the row, the delay 2..60000), before
    // the row's text changes. Profile list: (the row's index before the edit,
    // its index after it), once the row was replaced.
    virtual void ListItemEdited(uintptr_t wParam, intptr_t lParam) = 0;
    // WM_LIST_ITEM_CHANGED: a committed edit changed the row's text; it now
    // lies at newIndex.
    virtual void ListItemChanged(int newIndex, const std::u16string& oldText) = 0;
};

// What the in-place edit box starts with.
struct EditStart {
    int row = -1;
    std::u16string text; // in the event list without its " ms"
    bool digitsOnly = false;
};

// The rows, selection and in-place edit of CTransparentListBox, without the
// window: a single-selection list of texts, in the order added or sorted.
// The widget paints from it and forwards the mouse, keys and the edit box's
// end to it; the macro dialog's and the profile manager's rules hold one for
// each of their lists.
class TransparentListModel {
public:
    explicit TransparentListModel(ListMode mode = ListMode::PlainText, ListOrder order = ListOrder::AsAdded,
                                  ListNotify notify = ListNotify::On)
        : m_iEditMode(mode), m_order(order), m_notify(notify)
    {
    }

    ListMode editMode() const { return m_iEditMode; }
    void setEditMode(ListMode mode) { m_iEditMode = mode; }
    ListOrder order() const { return m_order; }
    bool sorted() const { return m_order == ListOrder::Sorted; }
    ListNotify notify() const { return m_notify; }

    // Rows. AddItem appends, or in a sorted list places the text after every
    // row that does not sort after it; InsertItem puts it at the index (-1 or
    // past the end: at the end). Both return the new row's index. Adding or
    // removing rows keeps the selection on its row.
    int AddItem(std::u16string_view text);
    int InsertItem(int index, std::u16string_view text);
    bool DeleteItem(int index);
    void ResetContent();

    int count() const { return static_cast<int>(m_rows.size()); }
    const std::vector<std::u16string>& rows() const { return m_rows; }
    const std::u16string& text(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    // The first row holding exactly this text, searched from the top; -1 when none.
    int FindStringExact(std::u16string_view text) const;

    // The selected row, -1 for none. An index out of range selects nothing.
    int selection() const { return m_selection; }
    void SetCurSel(int index);

    // Double-click on a row: whether an in-place edit may open there. A row
    // must be selected, and in the event list only delay rows are edited (a
    // row containing "up" or "dn" is not).
    bool CanEditSelection() const;

    // Sends ListEditBegin, then opens the edit on the selected row (none: no
    // edit).
    std::optional<EditStart> BeginEdit(ListParent& parent);

    // Ends the edit with the edit box's text. Commit in the event list turns
    // the text into a held delay and tells the parent; a changed text replaces
    // the row (sorted lists move it to its place) and selects it, then the
    // parent hears of the change. Cancel changes nothing and sends nothing.
    // Either way the list is idle afterwards.
    void EndEdit(bool commit, std::u16string_view typed, ListParent& parent);

    int itemBeingEdited() const { return m_iItemBeingEdited; }
    int oldIndex() const { return m_iOldIndex; }
    bool editing() const { return m_iItemBeingEdited != -1; }

    // Called after every change of the rows or the selection, so that a view
    // follows changes made by its owner's rules.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

private:
    int SortedPosition(std::u16string_view text) const;
    void Changed() const
    {
        if (m_changed)
            m_changed();
    }

    ListMode m_iEditMode;
    ListOrder m_order;
    ListNotify m_notify;
    std::vector<std::u16string> m_rows;
    int m_selection = -1;
    int m_iItemBeingEdited = -1;
    int m_iOldIndex = -1;
    std::function<void()> m_changed;
};

} // namespace varkel
