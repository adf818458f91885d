#pragma once

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <utility>

// Controls for hand-built dialogs. Each belongs to its `owner`.
namespace KVUI
{

/// A button that Enter presses only once it is made the default.
inline QPushButton *makeButton(QWidget *owner, const QString &text, std::function<void()> action)
{
    auto *button = new QPushButton(text, owner);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, owner, std::move(action));
    return button;
}

/// A label that shows its text as it stands, and wraps it rather than widen the window.
inline QLabel *makeParagraph(QWidget *owner, const QString &text = {})
{
    auto *label = new QLabel(owner);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

} // namespace KVUI
