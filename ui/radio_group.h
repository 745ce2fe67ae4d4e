// A captioned box of radio buttons in one column, with the index of the
// selected entry (-1 for none), as the menu default list needs it.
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

private:
    void ArrangeButtons();

    QButtonGroup* buttons_;
};

} // namespace quorbin
