#include "wyx/ui/windowed_program.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/stop_signals.h"
#include "wyx/ui/dialogs.h"
#include "wyx/ui/report_window.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace KVMISC;

namespace KVUI
{

namespace
{

/// Qt's windows and clipboard serve no other thread.
bool onWindowThread()
{
    return QThread::currentThread() == qApp->thread();
}

class CDesktopClipboard : public IClipboard
{
public:
    bool setText(const ucstring &text) override
    {
        if (!onWindowThread())
            return false;
        QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
        return true;
    }

    bool getText(ucstring &text) override
    {
        const QMimeData *content = onWindowThread() ? QGuiApplication::clipboard()->mimeData() : nullptr;
        if (!content || !content->hasText())
            return false;
        text = content->text().toStdU16String();
        return true;
    }
};

std::string &programName()
{
    static std::string name = CFile::getFilename(KVPLATFORM::getProgramPath());
    return name;
}

/// The signal that asked the program to stop, or 0.
int StopSignal = 0;

/// Ends every event loop, so that the windows close and their temporary files are removed as on a normal exit.
void stopOnSignals(int stopSignals, QObject *owner)
{
    if (stopSignals < 0)
        return;
    auto *notifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner,
                     [stopSignals]
                     {
                         StopSignal = KVPLATFORM::readStopSignal(stopSignals);
                         QCoreApplication::exit(EXIT_FAILURE);
                     });
}

/// Qt would abort after its fatal message.
void reportStartUpMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
    {
        std::fprintf(stderr, "%s: Can't open a display\n", programName().c_str());
        std::_Exit(EXIT_FAILURE);
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

CDesktop::CDesktop() : _Clipboard(std::make_unique<CDesktopClipboard>())
{
    // Qt keeps these. It is not shown the real arguments, from which it would take what look like its own options.
    static int argumentCount = 1;
    static char *arguments[] = {programName().data(), nullptr};

    // Before Qt starts its threads, which inherit the blocked stop signals.
    const int stopSignals = KVPLATFORM::catchStopSignals();

    const QtMessageHandler usualHandler = qInstallMessageHandler(&reportStartUpMessage);
    _Application = std::make_unique<QApplication>(argumentCount, arguments);
    qInstallMessageHandler(usualHandler);

    stopOnSignals(stopSignals, _Application.get());

    // Qt has just adopted the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    CSystemUtils::setClipboard(_Clipboard.get());
    setReportWindow(
        [](const CReport &report, bool dontShowAgain)
        { return onWindowThread() ? runReportWindow(report, dontShowAgain) : CReportAnswer{TReportResult::NoWindow}; });
}

CDesktop::~CDesktop()
{
    setReportWindow({});
    CSystemUtils::setClipboard(nullptr);
}

int runWindowedProgram(int argc, char **argv, const char *caption,
                       int (*body)(const std::vector<std::string> &arguments))
{
    // runProgram takes a plain function, which can capture nothing.
    static const char *programCaption = nullptr;
    static decltype(body) programBody = nullptr;
    programCaption = caption;
    programBody = body;

    return runProgram(argc, argv,
                      [](const std::vector<std::string> &arguments)
                      {
                          const CDesktop desktop;
                          try
                          {
                              const int status = programBody(arguments);
                              // As the shell reports a program that a signal ended.
                              return StopSignal != 0 ? 128 + StopSignal : status;
                          }
                          catch (const std::exception &error)
                          {
                              showWarning(nullptr, programCaption, error.what());
                              throw;
                          }
                      });
}

} // namespace KVUI
