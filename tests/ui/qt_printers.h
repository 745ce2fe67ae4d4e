// Lets GoogleTest print Qt strings as text when a comparison fails.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '(' << list.join(QStringLiteral(" | ")).toStdString() << ')';
}

inline void PrintTo(const QFont& font, std::ostream* out) {
    *out << font.toString().toStdString();
}

// The colours a box shows most of.
inline void PrintTo(const QPalette& palette, std::ostream* out) {
    *out << "window " << palette.color(QPalette::Window).name().toStdString() << ", text "
         << palette.color(QPalette::WindowText).name().toStdString() << ", button "
         << palette.color(QPalette::Button).name().toStdString();
}
