#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace KVMISC
{

class CLog;

/// What a program and the libraries it loads share: the five logs, three flags and the named singletons.
/// A context only points to logs and singletons; it never deletes them.
class IWyxContext
{
public:
    /// The current context. Makes a CApplicationContext, which lasts beyond `main`, when there is none.
    static IWyxContext &getInstance();
    static bool isContextInitialised();

    IWyxContext(const IWyxContext &) = delete;
    IWyxContext &operator=(const IWyxContext &) = delete;

    /// Destroying the current context unregisters every command and leaves the process without a context.
    virtual ~IWyxContext();

    /// Null when nothing is registered under the name.
    virtual void *getSingletonPointer(const std::string &singletonName) = 0;
    virtual void setSingletonPointer(const std::string &singletonName, void *ptr) = 0;
    virtual void releaseSingletonPointer(const std::string &singletonName, void *ptr) = 0;

    virtual CLog *getErrorLog() = 0;
    virtual void setErrorLog(CLog *log) = 0;
    virtual CLog *getWarningLog() = 0;
    virtual void setWarningLog(CLog *log) = 0;
    virtual CLog *getInfoLog() = 0;
    virtual void setInfoLog(CLog *log) = 0;
    virtual CLog *getDebugLog() = 0;
    virtual void setDebugLog(CLog *log) = 0;
    virtual CLog *getAssertLog() = 0;
    virtual void setAssertLog(CLog *log) = 0;

    /// Two pointers for the application's own use.
    virtual void *getSparePointer1() = 0;
    virtual void setSparePointer1(void *pointer) = 0;
    virtual void *getSparePointer2() = 0;
    virtual void setSparePointer2(void *pointer) = 0;

    /// Whether the site being reported must stop in the debugger.
    virtual bool getBreakOnAssert() = 0;
    virtual void setBreakOnAssert(bool value) = 0;
    virtual bool getAssertsDisabled() = 0;
    virtual void setAssertsDisabled(bool value) = 0;
    virtual bool getLoggingCreated() = 0;
    virtual void setLoggingCreated(bool value) = 0;

protected:
    IWyxContext() = default;

    /// Makes this context the current one and registers the commands built so far.
    void contextReady();

private:
    static std::atomic<IWyxContext *> *_getInstance();
};

/// The context of a program. Constructing one makes it current.
class CApplicationContext : public IWyxContext
{
public:
    CApplicationContext();
    ~CApplicationContext() override;

    void *getSingletonPointer(const std::string &singletonName) override;
    void setSingletonPointer(const std::string &singletonName, void *ptr) override;
    void releaseSingletonPointer(const std::string &singletonName, void *ptr) override;

    CLog *getErrorLog() override { return _ErrorLog; }
    void setErrorLog(CLog *log) override { _ErrorLog = log; }
    CLog *getWarningLog() override { return _WarningLog; }
    void setWarningLog(CLog *log) override { _WarningLog = log; }
    CLog *getInfoLog() override { return _InfoLog; }
    void setInfoLog(CLog *log) override { _InfoLog = log; }
    CLog *getDebugLog() override { return _DebugLog; }
    void setDebugLog(CLog *log) override { _DebugLog = log; }
    CLog *getAssertLog() override { return _AssertLog; }
    void setAssertLog(CLog *log) override { _AssertLog = log; }

    void *getSparePointer1() override { return _SparePointer1; }
    void setSparePointer1(void *pointer) override { _SparePointer1 = pointer; }
    void *getSparePointer2() override { return _SparePointer2; }
    void setSparePointer2(void *pointer) override { _SparePointer2 = pointer; }

    bool getBreakOnAssert() override { return _BreakOnAssert; }
    void setBreakOnAssert(bool value) override { _BreakOnAssert = value; }
    bool getAssertsDisabled() override { return _AssertsDisabled; }
    void setAssertsDisabled(bool value) override { _AssertsDisabled = value; }
    bool getLoggingCreated() override { return _LoggingCreated; }
    void setLoggingCreated(bool value) override { _LoggingCreated = value; }

private:
    class CSingletonRegistry;

    std::unique_ptr<CSingletonRegistry> _SingletonRegistry;
    std::atomic<CLog *> _ErrorLog = nullptr;
    std::atomic<CLog *> _WarningLog = nullptr;
    std::atomic<CLog *> _InfoLog = nullptr;
    std::atomic<CLog *> _DebugLog = nullptr;
    std::atomic<CLog *> _AssertLog = nullptr;
    void *_SparePointer1 = nullptr;
    void *_SparePointer2 = nullptr;
    std::atomic<bool> _BreakOnAssert = false;
    std::atomic<bool> _AssertsDisabled = false;
    std::atomic<bool> _LoggingCreated = false;
};

/// The part of CSafeSingleton that does not depend on the class.
class CSingletonSlot
{
public:
    /// Whether using the singleton before a context exists fails an assertion, or just makes the context.
    enum class TContext
    {
        Required,
        OnDemand
    };

    constexpr explicit CSingletonSlot(const char *name, TContext context = TContext::Required)
        : _Name(name), _Context(context)
    {
    }

protected:
    void *cached() const { return _Cached.load(std::memory_order_acquire); }
    void *findOrCreate(void *(*create)());
    void *unregister();

private:
    const char *_Name;
    TContext _Context;
    std::atomic<void *> _Cached = nullptr;
};

/// The one instance of `T`, made on first use by any thread and registered in the context under a name. It lives until
/// `release`, beyond `main` if need be. A class with a private constructor befriends `CSafeSingleton<T>`.
///
///     constinit CSafeSingleton<CBigFile> Instance("CBigFile");
///     CBigFile &CBigFile::getInstance() { return Instance.get(); }
template <class T>
class CSafeSingleton : public CSingletonSlot
{
public:
    using CSingletonSlot::CSingletonSlot;

    T &get()
    {
        T *instance = find();
        return instance ? *instance : *static_cast<T *>(findOrCreate(&create));
    }

    /// The instance if `get` has been called, else null.
    T *find() const { return static_cast<T *>(cached()); }

    /// Unregisters and deletes the instance, if there is one.
    void release() { delete static_cast<T *>(unregister()); }

private:
    static void *create() { return new T; }
};

} // namespace KVMISC
