#pragma once
// The small pictures and buttons of the credential list: asset icons ("pen-nib", "eye-icn") and
// drawn stand-ins for the platform symbols (eye, eye with a slash, refresh arrow, magnifying
// glass, clear cross, fingerprint) in one colour.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QToolButton>

namespace quillmar::views {

enum class Symbol { eye, eyeSlash, arrowClockwise, magnifyingGlass, xmarkCircle };

QIcon symbolIcon(Symbol symbol, const QColor& colour, int side);

// A flat 16 x 16 button showing an asset icon untinted.
QToolButton* makeIconButton(const QString& asset, QWidget* parent, int side = 16);
// A flat button showing a symbol.
QToolButton* makeSymbolButton(Symbol symbol, const QColor& colour, QWidget* parent, int side = 16);
void setSymbol(QToolButton& button, Symbol symbol, const QColor& colour);

// A style sheet giving a label its text colour.
QString colourStyle(const QColor& colour);

}  // namespace quillmar::views
