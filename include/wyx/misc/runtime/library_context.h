#pragma once

#include "wyx/misc/runtime/app_context.h"

namespace KVMISC
{

class CLibrary;

/// The context that a library loaded at run time holds: every operation goes to the program's context.
///
/// It never becomes the current context. The foundation is one shared object, so the library already sees the
/// program's, and its commands come and go with its own global objects.
class CLibraryContext : public IWyxContext
{
public:
    explicit CLibraryContext(IWyxContext &parent) : _Parent(parent) {}

    void *getSingletonPointer(const std::string &name) override { return _Parent.getSingletonPointer(name); }
    void setSingletonPointer(const std::string &name, void *ptr) override { _Parent.setSingletonPointer(name, ptr); }
    void releaseSingletonPointer(const std::string &name, void *ptr) override
    {
        _Parent.releaseSingletonPointer(name, ptr);
    }

    CLog *getErrorLog() override { return _Parent.getErrorLog(); }
    void setErrorLog(CLog *log) override { _Parent.setErrorLog(log); }
    CLog *getWarningLog() override { return _Parent.getWarningLog(); }
    void setWarningLog(CLog *log) override { _Parent.setWarningLog(log); }
    CLog *getInfoLog() override { return _Parent.getInfoLog(); }
    void setInfoLog(CLog *log) override { _Parent.setInfoLog(log); }
    CLog *getDebugLog() override { return _Parent.getDebugLog(); }
    void setDebugLog(CLog *log) override { _Parent.setDebugLog(log); }
    CLog *getAssertLog() override { return _Parent.getAssertLog(); }
    void setAssertLog(CLog *log) override { _Parent.setAssertLog(log); }

    void *getSparePointer1() override { return _Parent.getSparePointer1(); }
    void setSparePointer1(void *pointer) override { _Parent.setSparePointer1(pointer); }
    void *getSparePointer2() override { return _Parent.getSparePointer2(); }
    void setSparePointer2(void *pointer) override { _Parent.setSparePointer2(pointer); }

    bool getBreakOnAssert() override { return _Parent.getBreakOnAssert(); }
    void setBreakOnAssert(bool value) override { _Parent.setBreakOnAssert(value); }
    bool getAssertsDisabled() override { return _Parent.getAssertsDisabled(); }
    void setAssertsDisabled(bool value) override { _Parent.setAssertsDisabled(value); }
    bool getLoggingCreated() override { return _Parent.getLoggingCreated(); }
    void setLoggingCreated(bool value) override { _Parent.setLoggingCreated(value); }

private:
    IWyxContext &_Parent;
};

/// Calls the `void (*)(IWyxContext *)` that a loaded library exports as the variable "libraryEntry".
void initWyxLibrary(CLibrary &lib);

} // namespace KVMISC
