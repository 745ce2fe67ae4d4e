// The About window: the program's name, version and what it is.
#pragma once

#include <QWidget>

class QLabel;

namespace quorbin {

class TBitBtn;
class TPanel;
class TPictureView;

struct TAboutBoxUi {
    TPanel* Panel1;
    TPictureView* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Label3;
    QLabel* MakerLine1;
    TPictureView* Image1;
    QLabel* MakerLine2;
    QLabel* MakerLine3;
    TBitBtn* OKButton;
};

TAboutBoxUi SetupAboutBox(QWidget* window);

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    const TAboutBoxUi& Ui() const { return ui_; }

    // Shows the window in the middle of the screen, or brings it to the front.
    void ShowCentred();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAboutBoxUi ui_;
};

} // namespace quorbin
