#pragma once

#include "porter_settings.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace DELTA_PORTER
{

/// A program, its arguments, and the files that stand for its standard streams.
struct CCommand
{
    std::vector<std::string> Words;
    /// Empty for none.
    std::string InputFile;
    std::string OutputFile;
    std::string ErrorFile;

    /// What does the same in a shell.
    std::string text() const;
};

struct CRunOutcome
{
    std::string Output;
    /// Empty when the program did its job.
    std::string Failure;
};

/// The private temporary folder of one window, and the runs of cvs and patch that fill it.
/// A file that cannot be read or written throws.
class CWorkFolder
{
public:
    CWorkFolder();

    std::string path() const;
    std::string diffFile() const { return path() + "tempFile.diff"; }
    std::string patchResultFile() const { return path() + "patchResult.txt"; }

    CCommand diffCommand() const;
    CCommand patchCommand(const CPorterSettings &settings) const;

    /// The output is the difference.
    CRunOutcome runDiff(const std::string &directory) const;
    /// The output is all that patch printed, its errors last.
    CRunOutcome runPatch(const CPorterSettings &settings) const;

    /// What cvs printed on its error stream in the last run.
    std::string diffLog() const;

    /// What to check after a run that printed nothing.
    std::string emptyDiffHelp() const;
    std::string emptyPatchHelp(const CPorterSettings &settings) const;

private:
    QTemporaryDir _Folder;
};

} // namespace DELTA_PORTER
