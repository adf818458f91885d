#include "wyx/misc/runtime/h_timer.h"

#include "bench_state.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/system_info.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

// The walks keep their own stack: a deep recursion in the code that is timed makes a tree as deep.
template <class TVisitor>
void forEachNode(CPathNode &root, const TVisitor &visit)
{
    for (std::vector<CPathNode *> pending = {&root}; !pending.empty();)
    {
        CPathNode &node = *pending.back();
        pending.pop_back();
        visit(node);
        for (const auto &son : node.Sons)
            pending.push_back(son.get());
    }
}

double getTickPeriod(bool quick)
{
    return 1000 / static_cast<double>(CSystemInfo::getProcessorFrequency(quick));
}

uint64 estimateClockOverhead()
{
    constexpr uint64 NumSamples = 10000;
    CSimpleClock outer;
    CSimpleClock inner;
    outer.start();
    for (uint64 sample = 0; sample < NumSamples; ++sample)
    {
        inner.start();
        inner.stop();
    }
    outer.stop();
    return outer.getNumTicks() / 2 / NumSamples;
}

/// Adds the visit that the node's clock has just timed to its figures, and returns its length without overheads.
uint64 recordVisit(CPathNode &node, uint64 clockOverhead)
{
    const uint64 overhead = node.SonsPreamble + clockOverhead;
    uint64 measure = std::max(node.Clock.getNumTicks(), overhead) - overhead;

    // The overheads are estimates, and must not leave a section shorter than those inside it.
    if (node.TotalTime + measure < node.SonsTotalTime)
        measure = node.SonsTotalTime - node.TotalTime;

    node.TotalTime += measure;
    node.MinTime = std::min(node.MinTime, measure);
    node.MaxTime = std::max(node.MaxTime, measure);
    node.LastSonsTotalTime = node.SonsTotalTime;
    node.SessionTime += measure;
    return measure;
}

/// Deletes the nodes of `owner` below `root` with all below them, and tells whether the current node was among them.
bool dropNodesOf(CPathNode &root, const CHTimer *owner, const CPathNode *current)
{
    bool droppedCurrent = false;
    for (const CPathNode *node = current; node; node = node->Parent)
        droppedCurrent = droppedCurrent || node->Owner == owner;

    forEachNode(root, [owner](CPathNode &node)
                { std::erase_if(node.Sons, [owner](const auto &son) { return son->Owner == owner; }); });
    return droppedCurrent;
}

} // namespace

constinit std::atomic<bool> CHTimer::_Benching = false;
constinit CHTimer CHTimer::_RootTimer("root", true);

bool CHTimer::openScope(uint32 &session)
{
    const CBenchState &bench = CBenchState::get();
    if (bench.Thread != std::this_thread::get_id())
        return false;
    session = bench.Session;
    doBefore();
    return true;
}

void CHTimer::closeScope(uint32 session)
{
    const CBenchState &bench = CBenchState::get();
    if (bench.Thread == std::this_thread::get_id() && session == bench.Session)
        doAfter();
}

void CHTimer::adopt(CHTimer &son)
{
    CHTimer **link = &_FirstSon;
    while (*link)
        link = &(*link)->_NextBrother;
    *link = &son;
    son._Parent = this;
}

void CHTimer::leaveTree()
{
    // Its sons take its place among its brothers, in order.
    CHTimer *const following = _NextBrother;
    CHTimer *lastSon = nullptr;
    for (CHTimer *son = _FirstSon; son; son = son->_NextBrother)
    {
        son->_Parent = _Parent;
        lastSon = son;
    }
    if (_Parent)
    {
        CHTimer **link = &_Parent->_FirstSon;
        while (*link != this)
            link = &(*link)->_NextBrother;
        *link = _FirstSon ? _FirstSon : following;
        if (lastSon)
            lastSon->_NextBrother = following;
    }
    else
    {
        // Without a place to take they wait to be adopted again.
        for (CHTimer *son = _FirstSon; son;)
            son = std::exchange(son->_NextBrother, nullptr);
    }
    _Parent = _FirstSon = _NextBrother = nullptr;
    // The library's own teardown may still be timed, and must take the timer out again.
    _WatchesUnload = false;

    CBenchState &bench = CBenchState::get();
    if (dropNodesOf(bench.RootNode, this, bench.CurrNode))
        bench.dropOpenSections();
}

void CHTimer::leaveTreeOf(void *timer)
{
    static_cast<CHTimer *>(timer)->leaveTree();
}

void CHTimer::enterNode()
{
    if (_IsRoot)
        return;
    if (!_WatchesUnload)
    {
        _WatchesUnload = true;
        KVPLATFORM::callWhenUnloaded(_Module, &CHTimer::leaveTreeOf, this);
    }

    CBenchState &bench = CBenchState::get();
    CPathNode &parent = *bench.CurrNode;
    if (!_Parent && parent.Owner)
        parent.Owner->adopt(*this);

    const auto known =
        std::find_if(parent.Sons.begin(), parent.Sons.end(), [this](const auto &son) { return son->Owner == this; });
    if (known != parent.Sons.end())
    {
        bench.CurrNode = known->get();
        return;
    }
    bench.CurrNode = parent.Sons.emplace_back(std::make_unique<CPathNode>()).get();
    bench.CurrNode->Parent = &parent;
    bench.CurrNode->Owner = this;
}

void CHTimer::doBefore()
{
    CSimpleClock preamble;
    preamble.start();

    enterNode();
    CPathNode &node = *CBenchState::get().CurrNode;
    ++node.NumVisits;
    node.SonsPreamble = 0;

    preamble.stop();
    if (node.Parent)
        node.Parent->SonsPreamble += preamble.getNumTicks();
    node.Clock.start();
}

void CHTimer::doAfter(bool reportLoop)
{
    CBenchState &bench = CBenchState::get();
    CPathNode &node = *bench.CurrNode;
    node.Clock.stop();
    CSimpleClock preamble;
    preamble.start();

    const uint64 measure = recordVisit(node, bench.ClockOverhead);
    const double milliseconds = static_cast<double>(measure) * bench.TickPeriod;
    if (reportLoop)
        kvinfo("HTIMER: %s %.3fms loop number %d", _Name, milliseconds, static_cast<int>(node.NumVisits));
    if (bench.KeepMeasures)
        node.Measures.push_back(milliseconds);
    if (!node.Parent)
        return;

    node.Parent->SonsTotalTime += measure;
    preamble.stop();
    node.Parent->SonsPreamble += preamble.getNumTicks() + node.SonsPreamble + bench.PairOverhead;
    bench.CurrNode = node.Parent;
}

void CHTimer::clear()
{
    CBenchState &bench = CBenchState::get();
    kvassertAs(bench.CurrNode == &bench.RootNode, "_CurrNode == &_RootNode");
    bench.dropOpenSections();

    // A benchmark that is running goes on from here.
    CHTimer *const owner = bench.RootNode.Owner;
    bench.RootNode = {};
    bench.RootNode.Owner = owner;
    bench.RootNode.Clock.start();
}

void CHTimer::openRoot(bool keepMeasures)
{
    CBenchState &bench = CBenchState::get();
    bench.dropOpenSections();
    bench.BenchStartedOnce = true;
    bench.KeepMeasures = keepMeasures;
    bench.RootNode.Owner = &_RootTimer;
    _RootTimer.doBefore();
}

void CHTimer::estimateOverheads()
{
    constexpr uint64 NumSamples = 1000;
    static constinit CHTimer sampleTimer("sampleTimer");

    CBenchState &bench = CBenchState::get();
    bench.TickPeriod = getTickPeriod(false);
    bench.ClockOverhead = estimateClockOverhead();

    openRoot(false);
    for (uint64 sample = 0; sample < NumSamples; ++sample)
    {
        sampleTimer.doBefore();
        sampleTimer.doAfter();
    }
    _RootTimer.doAfter();
    bench.PairOverhead = (bench.RootNode.TotalTime - bench.RootNode.SonsTotalTime) / NumSamples;
    clear();
}

void CHTimer::startBench(bool keepMeasures, bool quickFrequency, bool reset)
{
    kvassert(!_Benching);
    CBenchState &bench = CBenchState::get();
    if (!bench.BenchStartedOnce)
        estimateOverheads();
    if (reset)
    {
        clear();
        bench.TickPeriod = getTickPeriod(quickFrequency);
    }
    forEachNode(bench.RootNode, [](CPathNode &node) { node.SessionTime = 0; });

    bench.Thread = std::this_thread::get_id();
    _Benching = true;
    openRoot(keepMeasures);
}

void CHTimer::endBench()
{
    if (!_Benching)
        return;

    CBenchState &bench = CBenchState::get();
    if (bench.CurrNode == &bench.RootNode)
        _RootTimer.doAfter();
    else
        kvwarning("HTIMER: Stopping the bench inside a benched functions !");
    _Benching = false;
    bench.Thread = std::thread::id();
    bench.dropOpenSections();

    if (bench.RootNode.SessionTime > bench.RootNode.SessionMax)
        forEachNode(bench.RootNode, [](CPathNode &node) { node.SessionMax = node.SessionTime; });
}

} // namespace KVMISC
