// Forms (data sheets), laid out by the sample world's definitions, and every value of them read, formulas resolved.
#include "input.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/dravik/u_form_elm.h"
#include "wyx/misc/file/path.h"

#include <string>

namespace
{

void readAll(const KVDRAVIK::UFormElm &node)
{
    std::string value;
    uint32 size = 0;
    const KVDRAVIK::UFormElm *child = nullptr;
    if (node.isAtom())
        node.getValue(value);
    if (node.isArray() && node.getArraySize(size))
        for (uint32 index = 0; index < size; ++index)
        {
            node.getArrayValue(value, index);
            if (node.getArrayNode(&child, index) && child)
                readAll(*child);
        }
    if (node.isStruct() && node.getStructSize(size))
        for (uint32 index = 0; index < size; ++index)
            if (node.getStructNode(index, &child) && child)
                readAll(*child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KVMISC::CPath::addSearchPath(KVFUZZ::samplePath("design/definitions"));
    // The sample world's form, which a form may name as its parent.
    KVMISC::CPath::addSearchPath(KVFUZZ::samplePath("design/world"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The extension names the definition that lays the form out.
    const std::string path = KVFUZZ::writeInputFile(data, size, ".continent");
    KVFUZZ::refusing(
        [&]
        {
            const auto loader = KVDRAVIK::UFormLoader::makeLoader();
            if (const auto form = loader->loadForm(path))
                readAll(form->getRootNode());
        });
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
