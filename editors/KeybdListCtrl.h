#pragma once
// The keystroke capture list of the keyboard action dialog: every key typed into it (Tab, Return and Escape
// included) becomes a row holding a keystroke word (virtual key in bits 0-7, Alt 0x100, Ctrl 0x200, Shift
// 0x400, the key's flags masked with 0x21FF in bits 16-31), shown as its key trigger text. New rows go in
// front of the clicked row, or at the end when no row is clicked. Rows are reordered by dragging them, as in
// every drag list; the dropped row is then the insertion point. Losing the focus disables the list, so it
// stops capturing; the dialog enables it again when the user clicks on it.
#include "editors/DragList.h"
#include "editors/KeyMessages.h"

#include <QList>

class CKeybdListCtrl : public CDragListCtrl
{
    Q_OBJECT
public:
    static constexpr UINT IDS_COLUMN = 2257;
    static constexpr int kColumnDialogUnits = 80;

    explicit CKeybdListCtrl(QWidget* parent = nullptr);

    void InitColumns();
    // Inserts a row at the insertion point and moves the insertion point behind it.
    void AddKey(DWORD word);
    // word = (flags & 0x21FF) * 65536 + virtual key, plus the held modifiers unless the key is Alt.
    void RecordKey(UINT vk, UINT repeat, DWORD flags);
    // Deletes the selected rows and selects the row now in the place of the last one deleted (or the row
    // before it at the end); nothing selected: the refusal beep and 0. Returns the rows deleted.
    int DeleteSelected();
    // Every row goes; the insertion point is the start.
    void DeleteAllKeys();
    // A key message as the list's capture rules take it; recorded keys are replayed through here.
    void OnKeyMessage(const KEY_MESSAGE& message);
    // The rows' words in list order.
    QList<quint32> Keys() const;

    DWORD m_nModifiers = 0; // Alt 0x100, Ctrl 0x200, Shift 0x400 while held
    // The inherited m_nSelected is the insertion point: a row, or the row count for the end.

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
