/*
 * Lends the primitive tests short helpers to fill, read and walk a tree of primitives, and a base
 * fixture that registers the primitive classes before a test body runs. Class descriptions are
 * given as bare elements; the fixture wraps them in their root element, stores them in its
 * temporary folder and lets its configuration parse that file.
 */
#pragma once

#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/prim_kinds.h"

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace KVTEST
{

inline void setText(KVPLOR::IPrimitive &primitive, const std::string &name, const std::string &value)
{
    primitive.addPropertyByName(name, std::make_unique<KVPLOR::CPropertyString>(value));
}

inline std::string textOf(const KVPLOR::IPrimitive &primitive, const std::string &name)
{
    // A lookup that writes nothing leaves this marker, which a failed comparison then prints.
    std::string value = "(missing)";
    primitive.getPropertyByName(name, value);
    return value;
}

inline KVPLOR::IPrimitive &childOf(KVPLOR::IPrimitive &parent, uint32 index)
{
    KVPLOR::IPrimitive *child = nullptr;
    if (!parent.getChild(child, index))
        throw std::out_of_range("no such child");
    return *child;
}

template <class Kind = KVPLOR::CPrimNode>
Kind &addChild(KVPLOR::IPrimitive &parent, const std::string &className = {}, const std::string &name = {})
{
    auto child = std::make_unique<Kind>();
    // Taken before the move below, which empties the pointer but leaves the object where it is.
    Kind &added = *child;
    if (!className.empty())
        setText(added, "class", className);
    if (!name.empty())
        setText(added, "name", name);
    parent.insertChildAt(std::move(child));
    return added;
}

class CPlorTest : public testing::Test
{
protected:
    CPlorTest() { KVPLOR::registerPrimitiveClasses(); }

    bool readClasses(const std::string &elements, bool listComboFiles = false)
    {
        const std::string text = "<WYX_PLOR_PRIMITIVE_CLASS>\n" + elements + "</WYX_PLOR_PRIMITIVE_CLASS>";
        return Config.readPrimitiveClass(Folder.write("data/classes.xml", text), listComboFiles);
    }

    CTempDir Folder;
    CLogCapture Log;
    KVPLOR::CPlorConfig Config;
};

} // namespace KVTEST
