#pragma once

#include "wyx/misc/log/displayer.h"

#include <string>
#include <vector>

namespace KVTEST
{

/// Announces that an engine assertion or stop is going to fail; any other fails the test. The test also fails when
/// none has by the time this object is destroyed.
class CExpectedAssertion
{
public:
    /// `text` is a part of the expression, "STOP" for a stop, or empty to accept any.
    explicit CExpectedAssertion(std::string text = {});
    CExpectedAssertion(const CExpectedAssertion &) = delete;
    CExpectedAssertion &operator=(const CExpectedAssertion &) = delete;
    ~CExpectedAssertion();

    /// How many have failed so far.
    int count() const;

private:
    friend class CAssertionWatcher;

    std::string _Text;
    int _Count = 0;
};

/// The functions that the assertions failed in name, and their source files, while it lives.
class CAssertionSites : private KVMISC::IDisplayer
{
public:
    CAssertionSites();
    CAssertionSites(const CAssertionSites &) = delete;
    CAssertionSites &operator=(const CAssertionSites &) = delete;
    ~CAssertionSites() override;

    std::vector<std::string> Functions;
    std::vector<std::string> Files;

private:
    void doDisplay(const KVMISC::CDisplayInfo &info, const char *) override;
};

/// Gives every test a context, logs that write no file and show only when it fails, and a failure for each assertion
/// that it does not expect.
/// Call once, after GoogleTest is initialised.
void watchEngineAssertions();

} // namespace KVTEST
