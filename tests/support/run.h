#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KVTEST
{

struct CRunResult
{
    /// The exit status, or 128 plus the signal that ended the program.
    int Status = 0;
    /// Standard output and standard error, interleaved.
    std::string Output;
    double PeakMegabytes = 0;

    /// The program ended by itself and reported a failure: neither a signal nor a sanitizer stopped it.
    bool failedCleanly() const { return (Status > 0 && Status < 99) || Status > 192; }
    bool says(std::string_view text) const { return Output.find(text) != std::string::npos; }
};

/// The folder of this build that holds bin/ and lib/.
std::string buildDir();

/// The path of one of this build's programs.
std::string programPath(const std::string &name);

/// Runs one of this build's programs in `workingDir` and waits for it. Its standard input is empty.
CRunResult runTool(const std::string &name, const std::vector<std::string> &arguments, const std::string &workingDir);

/// The same without the superuser's right to pass over the permissions of files, so that a file that nobody may read
/// cannot be read by the program, whoever runs the tests.
CRunResult runToolUnprivileged(const std::string &name, const std::vector<std::string> &arguments,
                               const std::string &workingDir);

/// The same for any command; its first word is a path, or a name found on PATH.
CRunResult runCommand(const std::vector<std::string> &command, const std::string &workingDir);

class CTempDir;

/// Puts a folder in place of each of `files` of `dir` in turn, and checks that `run` then fails cleanly and names the
/// file: by its whole name, or by its name without extension where `byBaseName`. Each file is put back after.
void expectEachUnopenableFileFails(const CTempDir &dir, const std::vector<std::string> &files,
                                   const std::function<CRunResult()> &run, bool byBaseName = false);

} // namespace KVTEST
