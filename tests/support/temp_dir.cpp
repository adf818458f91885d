/*
 * Makes a uniquely named folder under the system's temporary one, and writes, reads and lists
 * files in it by relative name. The versions for bytes go through those for text, which open files
 * in binary mode, so contents pass unchanged. Both classes undo their change when destroyed.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace KVTEST
{

// canonical resolves symbolic links, so the path agrees with what a program inside the folder gets
// as its working directory.
CTempDir::CTempDir() : _Path((fs::canonical(fs::temp_directory_path()) / "wyx-XXXXXX").string())
{
    // mkdtemp overwrites the six X in place, so from here on _Path is the real name.
    if (!mkdtemp(_Path.data()))
        throw std::runtime_error("Can't make " + _Path);
}

CTempDir::~CTempDir()
{
    // With an error code, a failed removal does not throw; an exception that left a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(_Path, ignored);
}

std::string CTempDir::write(const std::string &name, std::string_view text) const
{
    const std::string path = *this / name;
    fs::create_directories(fs::path(path).parent_path());
    // Flushing makes a failed write show here and not pass unnoticed when the stream closes. The
    // stream is a temporary, so the file is closed before its path is returned.
    if (!std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size())).flush())
        throw std::runtime_error("Can't write " + path);
    return path;
}

std::string CTempDir::write(const std::string &name, const Bytes &bytes) const
{
    return write(name, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string CTempDir::makeDir(const std::string &name) const
{
    fs::create_directories(*this / name);
    return *this / name;
}

std::string CTempDir::readText(const std::string &name) const
{
    const std::string path = *this / name;
    // file_size throws for a missing file. An empty file gives a read of 0 bytes, which succeeds.
    std::string text(fs::file_size(path), '\0');
    if (!std::ifstream(path, std::ios::binary).read(text.data(), std::streamsize(text.size())))
        throw std::runtime_error("Can't read " + path);
    return text;
}

Bytes CTempDir::readBytes(const std::string &name) const
{
    const std::string text = readText(name);
    return Bytes(text.begin(), text.end());
}

bool CTempDir::has(const std::string &name) const
{
    return fs::exists(*this / name);
}

// Takes a file or a folder with all its content; a missing name is no error.
void CTempDir::remove(const std::string &name) const
{
    fs::remove_all(*this / name);
}

std::vector<std::string> CTempDir::files(const std::string &folder) const
{
    const fs::path root = *this / folder;
    std::vector<std::string> names;
    // Folders are passed over, so an empty one leaves no trace in the list.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            names.push_back(entry.path().lexically_relative(root).string());
    // The iterator promises no order, so sorting is what makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// The old folder is noted before the body changes it. Nested objects must end in reverse order to
// get back to the first folder.
CWorkingDir::CWorkingDir(const std::string &path) : _Previous(fs::current_path().string())
{
    fs::current_path(path);
}

CWorkingDir::~CWorkingDir()
{
    std::error_code ignored;
    fs::current_path(_Previous, ignored);
}

} // namespace KVTEST
