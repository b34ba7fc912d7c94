// The application's one dispatch point for event handlers and its default display of errors.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace errors {

// The title every error message box carries.
inline const QString applicationTitle = QStringLiteral("Capturar Imagem");

// The error's text with a period appended unless it already ends in one.
QString displayText(const char *what);

// Shows the error in a modal message box: the application's title, an error icon, OK.
void show(QWidget *parent, const QString &text);

// Runs a handler; an error it raises is shown and goes no further.
// Returns whether the handler ran to its end.
bool dispatch(QWidget *parent, const std::function<void()> &handler) noexcept;

} // namespace errors
