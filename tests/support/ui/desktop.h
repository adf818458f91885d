#pragma once

#include "wyx/ui/windowed_program.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace KVTEST
{

using TTexts = std::vector<std::string>;

/// A desktop without a display, on which a stand-in for the user answers every modal window.
class CDesktopTest : public testing::Test
{
protected:
    CDesktopTest()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        _Desktop = std::make_unique<KVUI::CDesktop>();
        _User = std::make_unique<QTimer>();
        QObject::connect(_User.get(), &QTimer::timeout, [this] { answerModalWindow(); });
        _User->start(0);
    }

    static QAbstractButton &button(const QWidget &window, const QString &text)
    {
        for (QAbstractButton *candidate : window.findChildren<QAbstractButton *>())
            if (candidate->text() == text)
                return *candidate;
        throw std::runtime_error("No button " + text.toStdString());
    }

    static TTexts labels(const QWidget &window)
    {
        TTexts texts;
        for (const QLabel *label : window.findChildren<QLabel *>())
            texts.push_back(label->text().toStdString());
        return texts;
    }

    /// The texts of the message boxes so far.
    TTexts Messages;
    /// Pressed in the message boxes that have it; the others get Ok.
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    /// Must close any other modal window.
    std::function<void(QWidget &)> OnDialog;

private:
    void answerModalWindow()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (const auto *box = qobject_cast<QMessageBox *>(window))
        {
            Messages.push_back(box->text().toStdString());
            box->button(box->button(Answer) ? Answer : QMessageBox::Ok)->click();
        }
        else if (window)
            OnDialog(*window);
    }

    std::unique_ptr<KVUI::CDesktop> _Desktop;
    std::unique_ptr<QTimer> _User;
};

} // namespace KVTEST
