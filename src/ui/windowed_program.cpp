#include "wyx/ui/windowed_program.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/platform/environment.h"
#include "wyx/ui/dialogs.h"
#include "wyx/ui/report_window.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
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

    const QtMessageHandler usualHandler = qInstallMessageHandler(&reportStartUpMessage);
    _Application = std::make_unique<QApplication>(argumentCount, arguments);
    qInstallMessageHandler(usualHandler);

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
                              return programBody(arguments);
                          }
                          catch (const std::exception &error)
                          {
                              showWarning(nullptr, programCaption, error.what());
                              throw;
                          }
                      });
}

} // namespace KVUI
