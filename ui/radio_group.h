// A captioned box of radio buttons in one column, with the index of the
// selected entry (-1 for none), as the menu default list needs it.
//
// The box is one stop in its window's tab order, kept by its own place in
// the order however often the entries are replaced: Tab and Shift+Tab enter
// it on the selected entry (the first when none is), the arrow keys move the
// choice within it, and the next Tab or Shift+Tab leaves it.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace quorbin {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);

    // Replaces the entries; nothing is selected afterwards.
    void SetItems(const QStringList& items);
    QStringList Items() const;

    int ItemIndex() const;
    void SetItemIndex(int index); // -1 or out of range: nothing selected

    QRadioButton* Button(int index) const;

signals:
    // Only a user's choice sends it, not SetItemIndex.
    void ItemClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ArrangeButtons();
    QRadioButton* TabStop() const;
    void UpdateTabStop();
    void MoveChoice(QObject* from, int step);

    QButtonGroup* buttons_;
};

} // namespace quorbin
