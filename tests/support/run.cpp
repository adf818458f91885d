/*
 * Runs programs as child processes and gathers their output, exit status and peak memory. The two
 * tool runners build a command from the build's bin folder and pass it to runCommand, which spawns
 * the child with a pipe as its output, reads that pipe to the end and only then waits. The file
 * check at the end repeats a caller's run for each file, with a folder in the file's place.
 */
#include "support/run.h"

#include "support/temp_dir.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/text/string_utils.h"

#include "wyx/platform/stop_signals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KVTEST
{
namespace
{

/// The process, or 0 when it could not be started.
pid_t spawn(const std::vector<std::string> &command, const std::string &workingDir, int output)
{
    // The pointers lead into the strings of `command`, which must stay unchanged until the spawn
    // is done. The null pointer marks the end of the arguments.
    std::vector<char *> words;
    for (const std::string &word : command)
        words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies that dup2 makes do not inherit close-on-exec, so the child keeps its output
    // although both ends of the pipe were opened with O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);

    // A test that made a desktop holds the stop signals; the program it runs must not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const sigset_t mask = KVPLATFORM::childSignalMask();
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t process = 0;
    const int error = posix_spawnp(&process, words[0], &actions, &attributes, words.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? process : 0;
}

std::string readToEnd(int input)
{
    std::string text;
    char block[4096];
    for (;;)
    {
        // Zero means that the last holder of the write end has closed it. A read broken off by a
        // signal is tried again; another error ends the text with what has arrived.
        const ssize_t size = read(input, block, sizeof block);
        if (size > 0)
            text.append(block, std::size_t(size));
        else if (size == 0 || errno != EINTR)
            return text;
    }
}

} // namespace

std::string buildDir()
{
    // The running program lies in a folder of the build, so two steps up lead to it: /b/bin/tests
    // gives /b.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

std::string programPath(const std::string &name)
{
    return buildDir() + "/bin/" + name;
}

CRunResult runTool(const std::string &name, const std::vector<std::string> &arguments, const std::string &workingDir)
{
    std::vector<std::string> command{programPath(name)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, workingDir);
}

CRunResult runToolUnprivileged(const std::string &name, const std::vector<std::string> &arguments,
                               const std::string &workingDir)
{
    // The second "sh" of the command fills $0, so the program and its arguments become "$@". Both
    // ways end in exec, so the status or signal seen by the caller is the program's own and not a
    // shell's.
    const char *const dropRights = R"sh(if [ "$(id -u)" = 0 ]; then
        exec setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -all -- "$@"
    fi
    exec "$@")sh";
    std::vector<std::string> command{"sh", "-c", dropRights, "sh", programPath(name)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, workingDir);
}

CRunResult runCommand(const std::vector<std::string> &command, const std::string &workingDir)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("Can't make a pipe");

    const pid_t process = spawn(command, workingDir, ends[1]);
    // This copy of the write end has to go before the reading starts: while it is open, the pipe
    // never reports its end and readToEnd would hang.
    close(ends[1]);
    CRunResult result;
    // Read before the wait, since a child that fills the pipe blocks until somebody drains it and
    // would never exit.
    result.Output = readToEnd(ends[0]);
    close(ends[0]);

    int status = 0;
    rusage usage{};
    // A process of 0 must not reach wait4, which would take it as any child of the process group.
    if (process == 0 || wait4(process, &status, 0, &usage) != process)
        throw std::runtime_error("Can't run " + command.front());

    // A program ended by signal 9 gives 128 + 9 = 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux reports the peak in kilobytes.
    result.PeakMegabytes = double(usage.ru_maxrss) / 1024;
    return result;
}

void expectEachUnopenableFileFails(const CTempDir &dir, const std::vector<std::string> &files,
                                   const std::function<CRunResult()> &run, bool byBaseName)
{
    for (const std::string &file : files)
    {
        const Bytes whole = dir.readBytes(file);
        dir.remove(file);
        // Reading a folder as a file fails even for the superuser, whom permission bits would not
        // stop.
        dir.makeDir(file);
        const CRunResult result = run();
        EXPECT_TRUE(result.failedCleanly()) << file << '\n' << result.Output;
        const std::string name = byBaseName ? KVMISC::CFile::getBaseName(file) : KVMISC::CFile::getFilename(file);
        // Both sides are lowered, so the message may spell the name in another case.
        EXPECT_NE(KVMISC::toLower(result.Output).find(KVMISC::toLower(name)), std::string::npos) << file << '\n'
                                                                                                 << result.Output;
        dir.remove(file);
        dir.write(file, whole);
    }
}

} // namespace KVTEST
