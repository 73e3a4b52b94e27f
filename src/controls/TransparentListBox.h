#pragma once

#include "controls/TransparentListModel.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

namespace varkel {

class CTransparentListBox;

// The in-place edit box of a transparent list. Releasing Enter, or losing the
// focus, sends WM_EDIT_FINISHED (1) to the list; releasing Esc sends it with
// 0. Enter and Esc presses stay in the box, so they never close a dialog.
class CEditHelper final : public QLineEdit {
    Q_OBJECT

public:
    CEditHelper(CTransparentListBox& list, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Finish(bool commit);

    QPointer<CTransparentListBox> m_list;
};

// A single-column list painted over a snapshot of what lies behind it: the
// dialog's list panel (bitmap 145 from its point (7, 22)) or, for profile
// lists, the parent's own pixels at the list's place. Rows have a fixed
// height, the text an optional drop shadow, event rows an icon; selection
// shows only through the text colour. A double-click on an editable row opens
// a CEditHelper over it. What the parent hears, as window messages sent to
// it (platform/WindowMessages.h):
//   WM_LIST_EDIT_BEGIN   (0, 0) before an edit box opens;
//   WM_LIST_ITEM_EDITED  event list: (row, delay 2..60000) on every committed
//                        edit, before the row changes; profile list: (old
//                        index, new index) after a changed row was replaced;
//   WM_LIST_ITEM_CHANGED (new index, old text) after a committed edit changed
//                        the row; lParam is a const char16_t* to the old text,
//                        NUL-terminated, valid during the call only.
// The rows live in a TransparentListModel, the list's own or its owner's.
class CTransparentListBox final : public QAbstractScrollArea, private ListParent {
    Q_OBJECT

public:
    // A list that views its owner's model, which outlives it.
    CTransparentListBox(TransparentListModel& model, QWidget* parent);
    // A list with a model of its own.
    explicit CTransparentListBox(QWidget* parent, ListMode mode = ListMode::PlainText,
                                 ListOrder order = ListOrder::AsAdded);
    ~CTransparentListBox() override;

    TransparentListModel& model() { return m_model; }
    const TransparentListModel& model() const { return m_model; }

    // The font (face and cell height, bold) and colours of the rows.
    void SetListFont(const QString& face, int height, const QColor& text, const QColor& selectedText, bool shadow,
                     const QColor& shadowColour, int shadowOffset);
    void setEditMode(ListMode mode) { m_model.setEditMode(mode); }
    ListMode editMode() const { return m_model.editMode(); }

    // Rows, as the platform list offers them.
    int AddItem(const QString& text);
    int InsertItem(int index, const QString& text);
    void ResetContent() { m_model.ResetContent(); }
    int GetCount() const { return m_model.count(); }
    QString GetText(int index) const;
    int GetCurSel() const { return m_model.selection(); }
    void SetCurSel(int index) { m_model.SetCurSel(index); }
    // Chooses a row as a click on it would (the owner hears selectionChanged).
    void ChooseRow(int index) { UserSelects(index); }

    // Every row is as high as a line of text ("XYZ") in the list's font: its
    // ascent + descent.
    int rowHeight() const;
    int topIndex() const;
    // Row index's rectangle in client (viewport) coordinates.
    QRect ItemRect(int index) const;
    // The row under a client point, -1 for none.
    int ItemFromPoint(QPoint point) const;

    // The in-place edit.
    void BeginEdit();
    void EndEdit(bool commit);
    CEditHelper* editBox() const { return m_edit; }

    // The rows as they are painted, over the background snapshot (taken now
    // when it is not valid).
    QImage RenderClient();
    bool backgroundTaken() const { return m_bBackgroundTaken; }
    const QImage& background() const { return m_bmpBackground; }

    const QColor& textColour() const { return m_crText; }
    const QColor& selectedTextColour() const { return m_crSelText; }
    const QColor& shadowColour() const { return m_crShadow; }
    bool shadow() const { return m_bShadow; }
    int shadowOffset() const { return m_iShadowOffset; }
    QFont listFont() const;

signals:
    // The user changed the selection with the mouse or the keys.
    void selectionChanged(int row);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // ListParent: the model's messages, sent to the parent window.
    void ListEditBegin() override;
    void ListItemEdited(uintptr_t wParam, intptr_t lParam) override;
    void ListItemChanged(int newIndex, const std::u16string& oldText) override;

    void Attach();
    void TakeBackground();
    void RetakeBackground();
    void ModelChanged();
    void UpdateScrollRange();
    void EnsureVisible(int row);
    void DrawRow(QPainter& painter, int index, const QRect& rect, bool selected) const;
    void UserSelects(int row);
    void OnScrollAction();

    std::unique_ptr<TransparentListModel> m_ownModel;
    TransparentListModel& m_model;

    QColor m_crText;
    QColor m_crSelText;
    QColor m_crShadow {Qt::black};
    bool m_bShadow = false;
    int m_iShadowOffset = 3;
    // The chosen row and its text as last told to a screen reader.
    int m_spokenRow = -1;
    QString m_spokenText;
    std::optional<QFont> m_font;
    QImage m_bmpBackground;
    bool m_bBackgroundTaken = false;
    QPointer<CEditHelper> m_edit;
};

} // namespace varkel
