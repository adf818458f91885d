#pragma once

#include "wyx/misc/types.h"

#include <string>
#include <vector>

namespace KVMISC
{

class IStream;

constexpr uint32 KV_SHEET_ID_TYPE_BITS = 8;
constexpr uint32 KV_SHEET_ID_ID_BITS = 24;

/// Names a data sheet in 32 bits: its type (one for each file extension) in the low byte, its number above.
///
/// The names come from "sheet_id.bin", or, after initWithoutSheet, are numbered in order of first use and then mean
/// nothing outside the process. Set the table up on the main thread; naming a sheet that gets a run-time number
/// changes it.
class CSheetId
{
public:
    static const CSheetId Unknown;
    /// What typeFromFileExtension gives for an extension that no sheet has.
    static constexpr uint32 NoType = 0xFFFFFFFF;
    static constexpr const char *TableFileName = "sheet_id.bin";

    constexpr explicit CSheetId(uint32 value = 0) : _Value(value) {}
    /// Warns and gives Unknown when there is no such sheet.
    explicit CSheetId(const std::string &name);
    /// `defaultType` is the extension for a name that has none.
    CSheetId(const std::string &name, const std::string &defaultType);
    constexpr CSheetId(const CSheetId &) = default;

    /// These two, the ordering and every query that needs names load the table if nothing has yet.
    CSheetId &operator=(const CSheetId &other);
    CSheetId &operator=(uint32 value);
    /// Unknown, without a warning, when there is no such sheet.
    CSheetId &operator=(const std::string &name);

    constexpr bool operator==(const CSheetId &) const = default;
    bool operator<(const CSheetId &other) const;

    constexpr uint32 asInt() const { return _Value; }
    constexpr uint32 getSheetType() const { return _Value & ((1u << KV_SHEET_ID_TYPE_BITS) - 1); }
    constexpr uint32 getShortId() const { return _Value >> KV_SHEET_ID_TYPE_BITS; }

    void buildSheetId(uint32 shortId, uint32 type);
    /// Takes a name in any letter case, or '#' and a value. False, and unchanged, when there is no such sheet.
    bool buildSheetId(const std::string &name);
    std::string toString(bool ifNotFoundUseNumericId = false) const;

    void serial(IStream &stream);
    /// Stores the name instead of the value.
    void serialString(IStream &stream, const std::string &defaultType);

    /// Loads the table, once. A missing file is an error report and leaves it empty; a damaged one throws EStream.
    static void init(bool removeUnknownSheets = true);
    static void initWithoutSheet();
    /// Reads the table again. Without sheet knowledge it does nothing, so that the numbers handed out stay.
    static void loadSheetId();
    /// Forgets everything: the next use starts over.
    static void uninit();
    /// Fits CFile::addFileChangeCallback.
    static void cbFileChange(const std::string &fileName);

    static uint32 typeFromFileExtension(const std::string &extension);
    static std::string fileExtensionFromType(uint32 type);

    /// These append the loaded identifiers in ascending order.
    static void buildIdVector(std::vector<CSheetId> &result);
    static void buildIdVector(std::vector<CSheetId> &result, uint32 type);
    static void buildIdVector(std::vector<CSheetId> &result, std::vector<std::string> &names, uint32 type);
    static void buildIdVector(std::vector<CSheetId> &result, const std::string &extension);
    static void buildIdVector(std::vector<CSheetId> &result, std::vector<std::string> &names,
                              const std::string &extension);

    static void display();
    static void display(uint32 type);

private:
    uint32 _Value;
};

inline constexpr CSheetId CSheetId::Unknown{0};

} // namespace KVMISC
