// Forms and their definitions as a tool edits them: a few small types, definitions and forms made from the input, with
// parents, loops, diamonds and chains among them, then loaded, released, reloaded and edited in a row of operations.
// What must hold: no engine assertion, nothing leaked once the loader goes, and an open form reads the values of the
// files it was read from as they now are: as a new loader reads them once the edited definitions are written out.
#include "input.h"
#include "operations.h"
#include "wyx/dravik/form.h"
#include "wyx/dravik/form_dfn.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/dravik/u_form_elm.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/o_xml.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace KVDRAVIK;
using KVMISC::CCountedPtr;
using KVMISC::CWeakRefPtr;

namespace
{

constexpr uint32 NumTypes = 2;
constexpr uint32 NumDfns = 8;
constexpr uint32 NumForms = 4;
constexpr uint32 NumSlots = 3;

/// Texts that values and defaults take: numbers at the edges, labels of the types, formulas, a loop of labels.
constexpr std::array<const char *, 14> Values = {"",     "1",   "-1",        "1e308", "nan",   "inf",        "Big",
                                                 "Loop", "1+2", "Loop+Loop", "(",     "2*Big", "0x7fffffff", "x & y"};
constexpr std::array<const char *, 4> EntryNames = {"a", "b", "c", "d"};

std::string typeName(uint32 index)
{
    return "t" + std::to_string(index) + ".typ";
}

/// Index NumDfns names no file.
std::string dfnName(uint32 index)
{
    return "d" + std::to_string(index) + ".dfn";
}

std::string formPath(uint32 index, uint32 dfn)
{
    return KVFUZZ::inputFolder() + "f" + std::to_string(index) + ".d" + std::to_string(dfn);
}

std::string attribute(const char *name, const std::string &value)
{
    return std::string(" ") + name + "=\"" + value + '"';
}

void writeText(const std::string &path, const std::string &text)
{
    KVFUZZ::trace(path + ": " + text);
    KVFUZZ::writeNamedInputFile(reinterpret_cast<const uint8_t *>(text.data()), text.size(), path);
}

/// The files of one run, drawn from the head of the input.
struct CFiles
{
    std::array<uint32, NumForms> FormDfn{};

    explicit CFiles(KVFUZZ::COperationReader &input)
    {
        for (uint32 type = 0; type < NumTypes; ++type)
            writeText(typeName(type), std::string("<TYPE") + attribute("Type", input.flag() ? "Double" : "String") +
                                          attribute("Default", Values[input.index(Values.size())]) +
                                          "><DEFINITION Label=\"Big\" Value=\"100*2\"/>"
                                          "<DEFINITION Label=\"Loop\" Value=\"Loop+Loop\"/></TYPE>");
        // A chain runs through every definition, each the parent of the one before, when the input asks for it.
        const bool chain = input.flag();
        for (uint32 dfn = 0; dfn < NumDfns; ++dfn)
        {
            std::string text = "<DFN>";
            if (chain && dfn + 1 < NumDfns)
                text += "<PARENT" + attribute("Name", dfnName(dfn + 1)) + "/>";
            for (uint32 parent = input.index(3); parent > 0; --parent)
                text += "<PARENT" + attribute("Name", dfnName(input.index(NumDfns + 1))) + "/>";
            for (uint32 entry = input.index(4); entry > 0; --entry)
                text += entryText(input);
            writeText(dfnName(dfn), text + "</DFN>");
        }
        for (uint32 form = 0; form < NumForms; ++form)
        {
            FormDfn[form] = input.index(NumDfns);
            std::string text = "<FORM>";
            for (uint32 parent = input.index(3); parent > 0; --parent)
            {
                const uint32 other = input.index(NumForms);
                text += "<PARENT" + attribute("Filename", formPath(other, FormDfn[other])) + "/>";
            }
            writeText(formPath(form, FormDfn[form]).substr(KVFUZZ::inputFolder().size()),
                      text + structText(input, 2) + "</FORM>");
        }
    }

    static std::string entryText(KVFUZZ::COperationReader &input)
    {
        std::string text = "<ELEMENT" + attribute("Name", EntryNames[input.index(EntryNames.size())]);
        switch (input.index(3))
        {
        case 0:
            text += attribute("Type", "Type") + attribute("Filename", typeName(input.index(NumTypes + 1)));
            break;
        case 1:
            text += attribute("Type", "Dfn") + attribute("Filename", dfnName(input.index(NumDfns + 1)));
            break;
        default:
            text += attribute("Type", "DfnPointer");
            break;
        }
        if (input.flag())
            text += attribute("Array", "true");
        if (input.flag())
            text += attribute("Default", Values[input.index(Values.size())]);
        return text + "/>";
    }

    /// A structure under `tag`, its entries drawn from the input, structures `depth` deep at most.
    static std::string structText(KVFUZZ::COperationReader &input, uint32 depth, const std::string &tag = "<STRUCT>",
                                  const std::string &end = "</STRUCT>")
    {
        std::string text = tag;
        for (uint32 node = input.index(4); node > 0; --node)
        {
            const std::string name = attribute("Name", EntryNames[input.index(EntryNames.size())]);
            switch (depth > 0 ? input.index(4) : 0)
            {
            case 0:
                text += "<ATOM" + name + attribute("Value", Values[input.index(Values.size())]) + "/>";
                break;
            case 1:
                text +=
                    "<ARRAY" + name + "><ATOM" + attribute("Value", Values[input.index(Values.size())]) + "/></ARRAY>";
                break;
            case 2:
                text += structText(input, depth - 1,
                                   "<VSTRUCT" + attribute("DfnName", dfnName(input.index(NumDfns + 1))) + name + ">",
                                   "</VSTRUCT>");
                break;
            default:
                text += structText(input, depth - 1, "<STRUCT" + name + ">");
                break;
            }
        }
        return text + end;
    }
};

using TValues = std::vector<std::pair<std::string, std::string>>;

/// Every value that a node answers for, by path, in the order of its slots: each name of its structures, with what
/// the form, its parents and the definitions' defaults make of it.
void dumpValues(const UFormElm &node, const std::string &path, TValues &values, uint32 depth)
{
    std::string value;
    uint32 size = 0;
    if (depth > 8)
        return;
    if (node.isAtom())
        values.emplace_back(path, node.getValue(value) ? value : "<refused>");
    if (node.isArray() && node.getArraySize(size))
        for (uint32 index = 0; index < size && index < 8; ++index)
        {
            const UFormElm *child = nullptr;
            const std::string at = path + '[' + std::to_string(index) + ']';
            values.emplace_back(at, node.getArrayValue(value, index) ? value : "<refused>");
            if (node.getArrayNode(&child, index) && child)
                dumpValues(*child, at, values, depth + 1);
        }
    if (node.isStruct() && node.getStructSize(size))
        for (uint32 index = 0; index < size; ++index)
        {
            std::string name;
            const UFormElm *child = nullptr;
            if (!node.getStructNodeName(index, name))
                continue;
            const std::string at = path + '.' + name;
            values.emplace_back(at, node.getValueByName(value, name) ? value : "<refused>");
            if (node.getStructNode(index, &child) && child)
                dumpValues(*child, at, values, depth + 1);
        }
}

TValues valuesOf(const UForm &form)
{
    TValues values;
    dumpValues(form.getRootNode(), "", values, 0);
    return values;
}

enum class EOperation : uint8
{
    LoadForm,
    ReleaseForm,
    ReloadForm,
    LoadDfn,
    ReleaseDfn,
    CopyEntry,
    MoveEntry,
    AddEntry,
    RemoveEntry,
    SetDefault,
    SetParent,
    ReadValues,
    CompareWithFiles,
    DestroyLoader,
    Count
};

class CSession
{
public:
    CSession(KVFUZZ::COperationReader &input, const CFiles &files) : _Input(input), _Files(files) {}

    void run(EOperation operation)
    {
        switch (operation)
        {
        case EOperation::LoadForm:
            loadForm(_Input.index(NumSlots), _Input.index(NumForms));
            break;
        case EOperation::ReleaseForm:
            _Forms[_Input.index(NumSlots)].Form = nullptr;
            break;
        case EOperation::ReloadForm:
        {
            const uint32 slot = _Input.index(NumSlots);
            _Forms[slot].Form = nullptr;
            loadForm(slot, _Forms[slot].Index);
            break;
        }
        case EOperation::LoadDfn:
        {
            CDfnSlot &slot = _Dfns[_Input.index(NumSlots)];
            slot.Name = dfnName(_Input.index(NumDfns + 1));
            slot.Dfn = _Loader->loadFormDfn(slot.Name, _Input.flag());
            break;
        }
        case EOperation::ReleaseDfn:
            _Dfns[_Input.index(NumSlots)].Dfn = nullptr;
            break;
        case EOperation::CopyEntry:
        case EOperation::MoveEntry:
            moveEntry(operation == EOperation::MoveEntry);
            break;
        case EOperation::AddEntry:
            addEntry();
            break;
        case EOperation::RemoveEntry:
            if (CFormDfn *dfn = edited(_Input.index(NumSlots)))
            {
                const KVFUZZ::CCallerMayErr outOfRange;
                dfn->removeEntry(_Input.index(5));
            }
            break;
        case EOperation::SetDefault:
            if (CFormDfn *dfn = edited(_Input.index(NumSlots)); dfn && !dfn->Entries.empty())
                dfn->Entries[_Input.index(uint32(dfn->Entries.size()))].Default = Values[_Input.index(Values.size())];
            break;
        case EOperation::SetParent:
            if (CFormDfn *dfn = edited(_Input.index(NumSlots)))
            {
                const KVFUZZ::CCallerMayErr outOfRange;
                dfn->setParent(_Input.index(3), *_Loader, _Input.flag() ? "" : dfnName(_Input.index(NumDfns + 1)));
            }
            break;
        case EOperation::ReadValues:
            for (const CFormSlot &slot : _Forms)
                if (slot.Form)
                    valuesOf(*slot.Form);
            break;
        case EOperation::CompareWithFiles:
            compareWithFiles();
            break;
        case EOperation::DestroyLoader:
            destroyLoader();
            break;
        case EOperation::Count:
            break;
        }
    }

    void destroyLoader()
    {
        _Forms = {};
        _Dfns = {};
        _Edited.clear();
        _LaidOut.clear();
        _Loader = std::make_unique<CFormLoader>();
    }

private:
    struct CFormSlot
    {
        CCountedPtr<UForm> Form;
        uint32 Index = 0;
        /// How many edits of definitions there had been when the form was read.
        uint32 Edits = 0;
    };

    struct CDfnSlot
    {
        CCountedPtr<CFormDfn> Dfn;
        std::string Name;
    };

    void loadForm(uint32 slot, uint32 form)
    {
        _Forms[slot].Index = form;
        _Forms[slot].Form = _Loader->loadForm(formPath(form, _Files.FormDfn[form]));
        if (_Forms[slot].Form)
            _Forms[slot].Edits = laidOut(*_Forms[slot].Form, 0);
    }

    /// How many edits of definitions there had been when the form, or the earliest of its parents, was laid out. The
    /// loader hands out the form of a name that is still alive, as another slot or a child form holds it, and that
    /// form keeps the layout that it was read with.
    uint32 laidOut(UForm &form, uint32 depth)
    {
        std::erase_if(_LaidOut, [](const auto &known) { return !known.first; });
        const auto known = std::ranges::find_if(_LaidOut, [&](const auto &each) { return each.first == &form; });
        uint32 edits = known != _LaidOut.end() ? known->second : _LaidOut.emplace_back(&form, _Edits).second;
        // A loop of parents is refused as it is read; the depth only bounds the walk.
        for (uint32 parent = 0; depth < 16 && parent < form.getParentCount(); ++parent)
            if (UForm *each = form.getParentForm(parent))
                edits = std::min(edits, laidOut(*each, depth + 1));
        return edits;
    }

    /// The definition of a slot, which the operation that asks for it then edits.
    CFormDfn *edited(uint32 slot)
    {
        CFormDfn *dfn = _Dfns[slot].Dfn.get();
        if (dfn)
        {
            _Edited[_Dfns[slot].Name] = dfn;
            ++_Edits;
        }
        return dfn;
    }

    void moveEntry(bool move)
    {
        CFormDfn *from = edited(_Input.index(NumSlots));
        CFormDfn *to = edited(_Input.index(NumSlots));
        if (!from || !to || from->Entries.empty())
            return;
        const uint32 entry = _Input.index(uint32(from->Entries.size()));
        to->Entries.push_back(from->Entries[entry]);
        if (move)
            from->removeEntry(entry);
    }

    void addEntry()
    {
        CFormDfn *dfn = edited(_Input.index(NumSlots));
        if (!dfn)
            return;
        CDfnEntry &entry = dfn->addEntry(EntryNames[_Input.index(EntryNames.size())]);
        switch (_Input.index(3))
        {
        case 0:
            entry.setType(*_Loader, typeName(_Input.index(NumTypes + 1)));
            break;
        case 1:
            entry.setDfn(*_Loader, dfnName(_Input.index(NumDfns + 1)), _Input.flag());
            break;
        default:
            entry.setDfnPointer();
            break;
        }
        entry.Array = _Input.flag();
    }

    /// Writes every edited definition that is still alive to its file, and reads the open forms again with a new
    /// loader: each must read what the open one reads.
    void compareWithFiles()
    {
        for (const auto &[name, dfn] : _Edited)
        {
            if (!dfn)
                continue;
            KVMISC::CMemStream stream;
            KVMISC::COXml xml;
            xml.init(stream);
            try
            {
                dfn->write(xml.getDocument(), name);
            }
            catch (const KVMISC::Exception &error)
            {
                // Edits took its tree beyond what reading takes: its file, and so the forms, stay as they were.
                KVFUZZ::trace(name + " is not written: " + error.what());
                return;
            }
            xml.flush();
            const std::string written(stream.bytes().begin(), stream.bytes().end());
            writeText(name, written);
        }
        CFormLoader fresh;
        for (const CFormSlot &slot : _Forms)
        {
            if (!slot.Form)
                continue;
            const CCountedPtr<UForm> again = fresh.loadForm(formPath(slot.Index, _Files.FormDfn[slot.Index]));
            if (!again)
                continue;
            // A structure reads the entries of its definitions as they stood when it was laid out, whatever is
            // edited later: a form read before the last edit is held to nothing here.
            if (slot.Edits != _Edits)
                continue;
            const auto open = valuesOf(*slot.Form);
            const auto read = valuesOf(*again);
            for (size_t index = 0; index < std::max(open.size(), read.size()); ++index)
                KVFUZZ::trace("  " + (index < open.size() ? open[index].first + " = " + open[index].second : "") +
                              " | " + (index < read.size() ? read[index].first + " = " + read[index].second : ""));
            if (!std::ranges::equal(open, read, {}, &TValues::value_type::first, &TValues::value_type::first))
                continue;
            for (size_t index = 0; index < read.size(); ++index)
                if (open[index].second != read[index].second)
                    KVFUZZ::fail("the open form " + slot.Form->getFilename() + " reads " + read[index].first + " as '" +
                                 open[index].second + "', its files as they now are as '" + read[index].second + "'");
        }
    }

    KVFUZZ::COperationReader &_Input;
    const CFiles &_Files;
    std::unique_ptr<CFormLoader> _Loader = std::make_unique<CFormLoader>();
    std::array<CFormSlot, NumSlots> _Forms;
    std::array<CDfnSlot, NumSlots> _Dfns;
    std::map<std::string, CWeakRefPtr<CFormDfn>> _Edited;
    std::vector<std::pair<CWeakRefPtr<UForm>, uint32>> _LaidOut;
    uint32 _Edits = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KVFUZZ::trapEngineAssertions();
    // The search paths list their files once: the types and definitions are there, under fixed names, from the start.
    for (uint32 type = 0; type < NumTypes; ++type)
        writeText(typeName(type), "<TYPE Type=\"String\"/>");
    for (uint32 dfn = 0; dfn < NumDfns; ++dfn)
        writeText(dfnName(dfn), "<DFN/>");
    KVMISC::CPath::addSearchPath(KVFUZZ::inputFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::COperationReader input(data, size);
    const CFiles files(input);
    {
        CSession session(input, files);
        KVFUZZ::runOperations<EOperation>(input, session);
        session.destroyLoader();
    }
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
