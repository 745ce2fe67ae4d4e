// The classic Windows look of Qt that the windows' places and sizes were
// made for, with the one standard icon that a menu bar asks for when it is
// created (the arrows of its overflow button) drawn here: Qt's own would be
// read from an image file, which makes Qt look through its image-format and
// icon-engine plugins at every start-up.
#pragma once

#include <QProxyStyle>

namespace quorbin {

class TClassicStyle : public QProxyStyle {
public:
    TClassicStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

} // namespace quorbin
