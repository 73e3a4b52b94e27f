/*
 * Implements the list model behind the transparent list box: how event rows are drawn, how typed
 * delays are read, the sort order, and the row and selection bookkeeping. AddItem and InsertItem
 * add rows, DeleteItem removes them, and each keeps m_selection on the same text. Every change
 * calls the change listener. The in-place edit is a pair of calls: BeginEdit records the row in
 * m_iItemBeingEdited and m_iOldIndex, and EndEdit reads them back, replaces the row and sends the
 * parent's messages.
 */
#include "controls/TransparentListModel.h"

#include <algorithm>

namespace varkel {

namespace {

// LookOfRow and CanEditSelection search for these marks case-sensitively; BeginEdit strips
// kDelaySuffix and EndEdit appends it again.
constexpr std::u16string_view kPressMark = u"dn";
constexpr std::u16string_view kReleaseMark = u"up";
constexpr std::u16string_view kDelayMark = u"ms";
constexpr std::u16string_view kDelaySuffix = u" ms";

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != text.npos; }

// Scans left to right and skips each non-overlapping match, so "dn A dn" gives " A ".
std::u16string WithoutEvery(std::u16string_view text, std::u16string_view part)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, part.size()) == part) {
            i += part.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

// Only ASCII A-Z are folded; every other code unit compares as it is.
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

} // namespace

RowLook LookOfRow(ListMode mode, std::u16string_view text)
{
    if (mode != ListMode::MacroEvents)
        return {std::u16string(text), RowIcon::None};
    // A row holding both "dn" and "up" takes the press icon, and only its "dn" is removed.
    if (Contains(text, kPressMark))
        return {WithoutEvery(text, kPressMark), RowIcon::Press};
    if (Contains(text, kReleaseMark))
        return {WithoutEvery(text, kReleaseMark), RowIcon::Release};
    if (Contains(text, kDelayMark))
        return {std::u16string(text), RowIcon::Delay};
    return {std::u16string(text), RowIcon::None};
}

uint32_t TypedDelay(std::u16string_view typed)
{
    // Leading blanks and a sign are read as a C library would; anything after
    // the digits is ignored.
    std::size_t i = 0;
    while (i < typed.size() && (typed[i] == u' ' || typed[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < typed.size() && (typed[i] == u'+' || typed[i] == u'-')) {
        negative = typed[i] == u'-';
        ++i;
    }
    // The value is capped at kLongestTypedDelay + 1 after each digit, so value * 10 + 9 stays
    // small in 64 bits.
    uint64_t value = 0;
    for (; i < typed.size() && typed[i] >= u'0' && typed[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(typed[i] - u'0');
        if (value > kLongestTypedDelay)
            value = kLongestTypedDelay + 1; // no overflow, however many digits
    }
    // A minus sign gives 0, which the clamp raises to the shortest delay: "-500" gives 2 and ""
    // gives 2, while "250abc" gives 250.
    if (negative)
        value = 0;
    return static_cast<uint32_t>(std::clamp<uint64_t>(value, kShortestTypedDelay, kLongestTypedDelay));
}

// Example: "ab" sorts before "Abc" because it is shorter. "Abc" sorts before "abc" because they
// fold equal and 'A' is below 'a'.
bool ListSortsBefore(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

int TransparentListModel::SortedPosition(std::u16string_view text) const
{
    // upper_bound returns the first row that sorts after the text, so a new text goes after rows
    // equal to it. It relies on m_rows already being in ListSortsBefore order.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), text,
                                     [](std::u16string_view t, const std::u16string& row) { return ListSortsBefore(t, row); });
    return static_cast<int>(at - m_rows.begin());
}

int TransparentListModel::AddItem(std::u16string_view text)
{
    // An unsorted list appends at count().
    return InsertItem(sorted() ? SortedPosition(text) : count(), text);
}

int TransparentListModel::InsertItem(int index, std::u16string_view text)
{
    if (index < 0 || index > count())
        index = count();
    m_rows.insert(m_rows.begin() + index, std::u16string(text));
    // A selection at or after the insertion point moves down with its row. For example, selection
    // 2 with an insert at 2 becomes 3. -1 stays -1 because index is at least 0 here.
    if (m_selection >= index)
        ++m_selection;
    Changed();
    return index;
}

bool TransparentListModel::DeleteItem(int index)
{
    if (index < 0 || index >= count())
        return false;
    m_rows.erase(m_rows.begin() + index);
    // Deleting the selected row leaves nothing selected, and rows below the deleted one shift up
    // by one.
    if (m_selection == index)
        m_selection = -1;
    else if (m_selection > index)
        --m_selection;
    Changed();
    return true;
}

void TransparentListModel::ResetContent()
{
    m_rows.clear();
    m_selection = -1;
    Changed();
}

int TransparentListModel::FindStringExact(std::u16string_view text) const
{
    // Exact comparison of code units, so case matters here, unlike in the sort.
    const auto found = std::find(m_rows.begin(), m_rows.end(), text);
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

void TransparentListModel::SetCurSel(int index)
{
    // Any index out of range, -1 included, clears the selection. The listener fires even when
    // nothing changed.
    m_selection = (index >= 0 && index < count()) ? index : -1;
    Changed();
}

bool TransparentListModel::CanEditSelection() const
{
    if (m_selection < 0)
        return false;
    if (m_iEditMode == ListMode::MacroEvents) {
        const std::u16string& row = text(m_selection);
        // Rows carrying a press or release mark are key rows, not delays, so only the remaining
        // rows open an edit.
        if (Contains(row, kReleaseMark) || Contains(row, kPressMark))
            return false;
    }
    return true;
}

std::optional<EditStart> TransparentListModel::BeginEdit(ListParent& parent)
{
    // The parent hears ListEditBegin even when no row is selected and no edit opens.
    parent.ListEditBegin();
    if (m_selection < 0)
        return std::nullopt;
    EditStart start;
    start.row = m_selection;
    start.text = text(m_selection);
    if (m_iEditMode == ListMode::MacroEvents) {
        // Only the first " ms" is removed: "250 ms" starts the edit as "250".
        if (const auto at = start.text.find(kDelaySuffix); at != std::u16string::npos)
            start.text.erase(at, kDelaySuffix.size());
        start.digitsOnly = true;
    }
    // EndEdit reads this row, and the profile list's message later reports m_iOldIndex as the
    // index before the edit.
    m_iItemBeingEdited = start.row;
    m_iOldIndex = start.row;
    return start;
}

void TransparentListModel::EndEdit(bool commit, std::u16string_view typed, ListParent& parent)
{
    // Without a preceding BeginEdit the row is -1 and nothing is committed.
    const int row = m_iItemBeingEdited;
    if (commit && row >= 0 && row < count()) {
        const std::u16string old = text(row);
        std::u16string now(typed);
        if (m_iEditMode == ListMode::MacroEvents) {
            // Typed "1" becomes delay 2 and the text "2 ms". The parent gets ListItemEdited on
            // every commit in the event list, even when the text ends up unchanged.
            const uint32_t delay = TypedDelay(typed);
            std::string digits = std::to_string(delay);
            now.assign(digits.begin(), digits.end());
            now += kDelaySuffix;
            parent.ListItemEdited(static_cast<uintptr_t>(row), static_cast<intptr_t>(delay));
        }
        // The parent may have emptied the list while it handled the message.
        if (now != old && row < count() && text(row) == old) {
            // The row is deleted and added again so a sorted list moves it to its place. The
            // unsorted path uses InsertItem to keep the row where it was. DeleteItem may clear the
            // selection, and SetCurSel restores it on the new position.
            DeleteItem(row);
            const int placed = sorted() ? AddItem(now) : InsertItem(row, now);
            m_iItemBeingEdited = placed;
            SetCurSel(placed);
            if (m_notify == ListNotify::On)
                parent.ListItemChanged(placed, old);
            // The profile list reports the index from BeginEdit and where the row now lies.
            if (m_iEditMode == ListMode::Profiles)
                parent.ListItemEdited(static_cast<uintptr_t>(m_iOldIndex), static_cast<intptr_t>(placed));
        }
    }
    m_iItemBeingEdited = -1;
}

} // namespace varkel
