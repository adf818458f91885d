#include "wyx/dravik/form_loader.h"

#include "report.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/string_utils.h"

#include <memory>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

bool readDocument(const std::string &fileName, const char *operation, const std::function<void(xmlNodePtr)> &readRoot)
{
    const CReporter report("CFormLoader", operation);
    try
    {
        const std::string path = CPath::lookup(fileName, false, false);
        CIFile file;
        if (!file.open(path.empty() ? fileName : path))
            return report.warning("Can't open the form file (%s).", fileName.c_str());

        CIXml document;
        document.init(file);
        readRoot(document.getRootNode());
        return true;
    }
    catch (const Exception &error)
    {
        return report.warning("Error while loading the form (%s): %s", fileName.c_str(), error.what());
    }
}

} // namespace

std::string getFileKey(const std::string &fileName)
{
    return CFile::getFilename(toLower(fileName));
}

std::unique_ptr<UFormLoader> UFormLoader::makeLoader()
{
    return std::make_unique<CFormLoader>();
}

template <class T>
CCountedPtr<T> CFormLoader::loadCached(TCache<T> &cache, const std::string &fileName, const char *operation,
                                       const std::function<bool(T &)> &read)
{
    const std::string key = getFileKey(fileName);
    if (T *cached = cache[key])
        return cached;
    if (_Nesting == MaxNesting)
    {
        cache.erase(key);
        CReporter("CFormLoader", operation)
            .warning("Can't load the file (%s): it is named through more than %u files, each read inside the one "
                     "before.",
                     fileName.c_str(), MaxNesting);
        return nullptr;
    }

    // Cached before it is read, so that a file that leads back to itself is not loaded without end.
    const CCountedPtr<T> object = new T;
    cache[key] = object.get();
    const struct CNested
    {
        uint32 &Nesting;
        explicit CNested(uint32 &nesting) : Nesting(++nesting) {}
        ~CNested() { --Nesting; }
    } nested(_Nesting);
    if (read(*object))
        return object;

    cache.erase(key);
    return nullptr;
}

CCountedPtr<UType> CFormLoader::loadType(const std::string &fileName)
{
    const auto read = [&](CType &type)
    { return readDocument(fileName, "loadType", [&](xmlNodePtr root) { type.read(root); }); };
    return loadCached<CType>(_Types, fileName, "loadType", read);
}

CCountedPtr<UFormDfn> CFormLoader::loadFormDfn(const std::string &fileName)
{
    return loadFormDfn(fileName, false);
}

CCountedPtr<CFormDfn> CFormLoader::loadFormDfn(const std::string &fileName, bool forceLoad)
{
    const auto read = [&](CFormDfn &dfn) {
        return readDocument(fileName, "loadFormDfn",
                            [&](xmlNodePtr root) { dfn.read(root, *this, forceLoad, fileName); });
    };
    return loadCached<CFormDfn>(_Definitions, fileName, "loadFormDfn", read);
}

CCountedPtr<UForm> CFormLoader::loadForm(const std::string &fileName)
{
    return loadCached<CForm>(_Forms, fileName, "loadForm", [&](CForm &form) { return readForm(form, fileName); });
}

bool CFormLoader::readForm(CForm &form, const std::string &fileName)
{
    const CReporter report("CFormLoader", "loadForm");
    const std::string name = CFile::getFilename(fileName);
    if (name.find('.') == std::string::npos)
        return report.warning("Form name is invalid (%s). It should have the extension of its DFN type.", name.c_str());

    const std::string dfnName = CFile::getExtension(name) + ".dfn";
    const CCountedPtr<CFormDfn> dfn = loadFormDfn(dfnName, false);
    if (!dfn)
        return report.warning("Can't open the dfn file (%s).", dfnName.c_str());
    return readDocument(fileName, "loadForm", [&](xmlNodePtr root) { form.read(root, *this, *dfn, fileName); });
}

} // namespace KVDRAVIK
