// An editor opened on a scratch drive, as start-up opens it, with its main
// window on the screen.
#pragma once

#include "application.h"
#include "bit_btn.h"
#include "panel.h"
#include "qt_printers.h"
#include "radio_group.h"
#include "scratch_drive.h"
#include "spin_edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quorbin::test {

class TEditorTest : public testing::Test {
protected:
    void Open(const std::optional<std::string>& systemFile) {
        drive_ = std::make_unique<TScratchDrive>(systemFile);
        app_ = std::make_unique<TApplication>(drive_->Folder());
    }
    void OpenShown(const std::optional<std::string>& systemFile) {
        Open(systemFile);
        Form1().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form1()));
    }

    // Runs the application's loop with `step` as its first event; the loop
    // must end by itself within a few seconds.
    int RunWith(const std::function<void()>& step);

    TForm1& Form1() { return app_->Form1(); }
    const TForm1Ui& Ui() { return app_->Form1().Ui(); }
    TScratchDrive& Drive() { return *drive_; }
    TApplication& App() { return *app_; }

    QString Hint() { return Ui().Label3->text(); }
    // Two moves, so that the mouse really moves even if it was already there.
    void Hover(QWidget* control) {
        QTest::mouseMove(control, QPoint(3, 3));
        QTest::mouseMove(control, QPoint(6, 6));
    }
    void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5)); }

private:
    std::unique_ptr<TScratchDrive> drive_;
    std::unique_ptr<TApplication> app_;
};

} // namespace quorbin::test
