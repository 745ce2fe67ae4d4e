// The Note window: a note of caution about editing the system file.
#pragma once

#include <QWidget>

class QLabel;

namespace quorbin {

class TBitBtn;

struct TForm2Ui {
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label6;
    QLabel* Label4;
    QLabel* Label5;
    TBitBtn* BitBtn1;
};

TForm2Ui SetupForm2(QWidget* window);

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    const TForm2Ui& Ui() const { return ui_; }

    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TForm2Ui ui_;
};

} // namespace quorbin
