/*
 * Shows modal message boxes, copies text to the clipboard and processes pending window events,
 * converting the callers' strings to Qt's.
 */
#include "wyx/ui/dialogs.h"

#include "wyx/misc/runtime/system_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace KVUI
{

namespace
{

int runMessageBox(QWidget *owner, QMessageBox::Icon icon, const std::string &caption, const std::string &text,
                  QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons, owner);
    // By default Qt guesses whether a text is rich, and a message with angle brackets could be
    // shown as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void showWarning(QWidget *owner, const std::string &caption, const std::string &text)
{
    runMessageBox(owner, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

void showError(QWidget *owner, const std::string &caption, const std::string &text)
{
    runMessageBox(owner, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

TAnswer askYesNoCancel(QWidget *owner, const std::string &caption, const std::string &question)
{
    const int button = runMessageBox(owner, QMessageBox::Question, caption, question,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes)
        return TAnswer::Yes;
    // Whatever is neither Yes nor No counts as Cancel, including Escape, which Qt maps to the
    // Cancel button.
    return button == QMessageBox::No ? TAnswer::No : TAnswer::Cancel;
}

bool copyToClipboard(const std::string &text)
{
    return KVMISC::CSystemUtils::copyTextToClipboard(QString::fromStdString(text).toStdU16String());
}

void redrawWindows()
{
    // Key presses and clicks stay queued for later event processing, so their handlers can't run
    // inside the caller.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace KVUI
