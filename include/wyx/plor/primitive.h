#pragma once

#include "wyx/misc/math/vector.h"
#include "wyx/misc/stream/streamable.h"
#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"
#include "wyx/plor/property.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KVPLOR
{

class CPlorConfig;
class CPrimitives;

/// Makes the kinds of primitive and of property known to the class registry, which reading needs.
/// A second call does nothing.
void registerPrimitiveClasses();

struct CPrimVertex : KVMISC::CVector
{
    CPrimVertex() = default;
    CPrimVertex(const KVMISC::CVector &position, bool selected = false) : CVector(position), Selected(selected) {}

    void serial(KVMISC::IStream &stream);

    /// In the editor.
    bool Selected = false;
};

/// An object placed by a level designer: a node of a tree, which owns its children and its named properties.
/// A bad index, a foreign child or a property of another kind gives a warning and false, and changes nothing.
class IPrimitive : public KVMISC::IStreamable
{
public:
    static constexpr uint32 AtTheEnd = 0xFFFFFFFF;

    IPrimitive() = default;

    /// The copy has no parent, and its branch is not linked: its aliases belong to no file yet.
    IPrimitive(const IPrimitive &other);

    /// Copies children, properties and comment. An attached primitive keeps its place.
    IPrimitive &operator=(const IPrimitive &other);

    virtual std::unique_ptr<IPrimitive> clone() const = 0;

    /// The vertices are null when there is none.
    virtual uint32 getVertexCount() const { return 0; }
    virtual const CPrimVertex *getVertices() const { return nullptr; }
    CPrimVertex *getVertices();

    // The tree

    IPrimitive *getParentPrimitive() const { return _ParentPrimitive; }
    uint32 getChildCount() const { return uint32(_ChildPrimitives.size()); }
    bool getChild(const IPrimitive *&result, uint32 index) const;
    bool getChild(IPrimitive *&result, uint32 index);
    bool findChildIndex(uint32 &index, const IPrimitive *child) const;

    /// Takes the child and links its branch. False, silently and with `child` untouched, for an index past the end.
    bool insertChildAt(std::unique_ptr<IPrimitive> &&child, uint32 index = AtTheEnd);

    /// Unlinks the child's branch and hands it back; null for a foreign child.
    std::unique_ptr<IPrimitive> unlinkChild(IPrimitive *child);

    /// These delete, and send no notification.
    bool removeChild(IPrimitive *child);
    bool removeChild(uint32 index);
    void deleteAllChildren();

    /// Notify this primitive, then its descendants, depth first.
    void propagateBranchLink();
    void propagateBranchUnlink();

    /// "//" starts at the root and ".." goes up; any other component is the "class" of a child, in any letter case.
    const IPrimitive *findPrimitiveByPath(std::string_view path) const;

    // Properties. Their positions follow the order of their names; a missing one is never reported.

    uint32 getPropertyCount() const { return uint32(_PropertyMap.size()); }
    bool getProperty(uint32 position, std::string &name, const IProperty *&result) const;
    bool getProperty(uint32 position, std::string &name, IProperty *&result);
    bool hasPropertyNamed(const std::string &name) const { return _PropertyMap.contains(name); }

    bool getPropertyByName(const std::string &name, const IProperty *&result) const;
    bool getPropertyByName(const std::string &name, IProperty *&result);
    bool getPropertyByName(const std::string &name, std::string &result) const;
    bool getPropertyByName(const std::string &name, std::string *&result);
    bool getPropertyByName(const std::string &name, const std::vector<std::string> *&result) const;
    bool getPropertyByName(const std::string &name, std::vector<std::string> *&result);
    bool getPropertyByName(const std::string &name, KVMISC::CRGBA &result) const;

    /// The property "name", or empty.
    std::string getNameProperty() const;

    /// False, with `property` untouched, when the name is taken.
    bool addPropertyByName(const std::string &name, std::unique_ptr<IProperty> &&property);
    bool removeProperty(uint32 position);
    bool removePropertyNamed(const std::string &name);
    void deleteAllProperties();

    /// Gives the class's default to each of its parameters that is missing or empty here.
    void initDefaultValues(const CPlorConfig &config);

    const std::string &getCommentText() const { return _CommentText; }
    void setCommentText(const std::string &text) { _CommentText = text; }

    // Stored forms. `fileName` is for messages.

    /// Replaces the properties and appends the children. A failure is logged and leaves what was read so far. A child
    /// that fails is kept with what it read, its brothers are read after it, and the result is false.
    virtual bool read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config);
    virtual void write(xmlNodePtr element, const std::string &fileName) const;

    /// The comment is not stored.
    void serial(KVMISC::IStream &stream) override;

protected:
    virtual void onAttachedToParent() {}
    virtual void onDetachedFromParent() {}
    virtual void onBranchLink() {}
    virtual void onBranchUnlink() {}

    /// The file generated a new alias for this primitive.
    virtual void onAliasAssigned(CPrimitives &) {}

private:
    std::unique_ptr<IPrimitive> takeChild(uint32 index);
    void renumberChildrenFrom(uint32 first);
    const IPrimitive *findChildOfClass(std::string_view className) const;

    IProperty *findProperty(const std::string &name) const;
    template <class Kind>
    Kind *findPropertyOfKind(const std::string &name) const;
    bool checkPropertyPosition(uint32 position, const char *operation) const;

    /// `initDefaultValues`, giving about how many bytes the properties and values that it made take.
    size_t fillDefaultValues(const CPlorConfig &config);
    bool readProperties(xmlNodePtr element, const std::string &fileName);
    bool readChildren(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config);
    void serialProperties(KVMISC::IStream &stream);
    void serialChildren(KVMISC::IStream &stream);

    uint32 _IndexInParent = 0;
    IPrimitive *_ParentPrimitive = nullptr;
    std::vector<std::unique_ptr<IPrimitive>> _ChildPrimitives;
    std::map<std::string, std::unique_ptr<IProperty>> _PropertyMap;
    std::string _CommentText;
};

} // namespace KVPLOR
