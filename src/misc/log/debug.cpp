/*
 * Turns a failed assertion, an error or a message into a line on the matching log and decides
 * whether to stop in the debugger. The SITE functions format the caller's text, set the position
 * on the log and then display, in that order, because the position belongs to the thread's next
 * line. For assertions, a flag kept by the caller travels to the message box before the line is
 * shown and back afterwards; once it is set, SITE::fail reports nothing. The decision to break
 * goes through the context, which is set before the line is displayed and read after it.
 */
#include "wyx/misc/log/debug.h"

#include "qualified_name.h"
#include "wyx/misc/log/default_displayers.h"
#include "wyx/misc/log/msg_box_displayer.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/debugger.h"

#include <cstdarg>

namespace KVMISC
{

constinit bool DisableKVDebug = false;

namespace
{

void reportError(const std::string &text)
{
    // Dereferenced first, because this creates the default logs if need be; only then can
    // getDefaultMsgBoxDisplayer find the box.
    CLog &log = *ErrorLog;
    IWyxContext &context = IWyxContext::getInstance();
    context.setBreakOnAssert(!getDefaultMsgBoxDisplayer());
    log.displayLine("%s", text.c_str());
    if (context.getBreakOnAssert())
        KVPLATFORM::breakIntoDebugger();
}

} // namespace

void reportAssertFailure(bool &ignoreNextTime, int line, const char *file, const char *function, const char *expression)
{
    CLog &log = *AssertLog;
    IWyxContext &context = IWyxContext::getInstance();
    CMsgBoxDisplayer *messageBox = getDefaultMsgBoxDisplayer();
    // Without a box the default is to break, unless assertions are disabled; with one the flag
    // starts as false.
    context.setBreakOnAssert(!messageBox && !context.getAssertsDisabled());
    if (messageBox)
        messageBox->DontShowAgain = ignoreNextTime;

    log.setPosition(line, file, function);
    if (expression)
        log.displayLine("\"%s\" ", expression);
    else
        log.displayLine("STOP");
}

bool assertShouldBreak(bool &ignoreNextTime)
{
    // Written only when the user has asked, so that threads may fail at one site together.
    const CMsgBoxDisplayer *messageBox = getDefaultMsgBoxDisplayer();
    // With the flag false and DontShowAgain now true, the flag flips to true and the site stays
    // quiet from then on.
    if (messageBox && messageBox->DontShowAgain != ignoreNextTime)
        ignoreNextTime = !ignoreNextTime;
    return IWyxContext::getInstance().getBreakOnAssert();
}

bool reportFailedAssertion(bool &ignoreNextTime, int line, const char *file, const char *function,
                           const char *expression)
{
    reportAssertFailure(ignoreNextTime, line, file, function, expression);
    return assertShouldBreak(ignoreNextTime);
}

void errorHandler(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);
    reportError(text);
}

void SITE::log(const CLogAccessor &log, int line, const char *file, const char *function, const char *format, ...)
{
    CLog &target = *log;
    if (target.noDisplayer())
        return;

    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);

    // setPosition keeps only the pointer, so this string has to live until displayLine has
    // delivered the line.
    const std::string name = qualifiedNameOf(function);
    target.setPosition(line, file, name.c_str());
    target.displayLine("%s", text.c_str());
}

void SITE::error(int line, const char *file, const char *function, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);

    const std::string name = qualifiedNameOf(function);
    ErrorLog->setPosition(line, file, name.c_str());
    reportError(text);
}

void SITE::fail(bool &ignoreNextTime, int line, const char *file, const char *function, const char *expression)
{
    if (!ignoreNextTime &&
        reportFailedAssertion(ignoreNextTime, line, file, qualifiedNameOf(function).c_str(), expression))
        KVPLATFORM::breakIntoDebugger();
}

void SITE::fail(bool &ignoreNextTime, int line, const char *file, const char *function, const char *expression,
                const char *format, ...)
{
    if (ignoreNextTime)
        return;

    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);

    reportAssertFailure(ignoreNextTime, line, file, qualifiedNameOf(function).c_str(), expression);
    // The header went out with the expression; this line follows it without one.
    AssertLog->displayRawLine("%s", text.c_str());
    if (assertShouldBreak(ignoreNextTime))
        KVPLATFORM::breakIntoDebugger();
}

} // namespace KVMISC
