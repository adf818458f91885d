#pragma once

#include "wyx/vesk/global_retriever.h"

#include <string>

/// The walkable surfaces of the world that the groups stand in.
struct CCollisionData
{
    KVVESK::CRetrieverBank Bank;
    KVVESK::CGlobalRetriever World{&Bank};
    /// Of the newer of the two files.
    uint32 ModificationDate = 0;

    /// Finds both through the search paths. Throws an Exception unless they and every retriever of the bank load.
    CCollisionData(const std::string &bankName, const std::string &worldName);
};
