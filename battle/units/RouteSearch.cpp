#include "battle/units/RouteSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/MovePlanner.h"
#include "battle/units/RouteAgent.h"
#include "battle/units/RulesTables.h"
#include "battle/units/UnitInfo.h"
#include "engine/core/Random.h"

// ---------------------------------------------------------------- pools

ROUTENODE* ROUTENODEPOOL::Get() {
    if (spare.empty()) return nullptr;
    ROUTENODE* node = spare.back();
    spare.pop_back();
    return node;
}

void ROUTENODEPOOL::Put(ROUTENODE* node) {
    if (!node) return;
    // Without recursion (a path can be as long as the board): the tree is
    // taken layer by layer, then turned round so that every node's children
    // are kept before it. Searches make nodes layer by layer too, so the next
    // search gets them back in the order they were first made.
    const size_t first = spare.size();
    spare.push_back(node);
    for (size_t i = first; i < spare.size(); ++i)
        for (ROUTENODE*& child : spare[i]->children)
            if (child) {
                spare.push_back(child);
                child = nullptr;
            }
    std::reverse(spare.begin() + static_cast<std::ptrdiff_t>(first), spare.end());
}

void ROUTENODEPOOL::Reserve(size_t count) {
    if (spare.size() >= count) return;
    spare.reserve(count);
    while (spare.size() < count)
        spare.push_back(new ROUTENODE());
}

void ROUTENODEPOOL::Clear() {
    for (ROUTENODE* node : spare)
        delete node;
    spare.clear();
    spare.shrink_to_fit();
}

void ROUTEDISCARDPOOL::Put(ROUTECELLOBJECT** slot) {
    if (!slot || !*slot) return;
    waiting.push_back(*slot);
    *slot = nullptr;
}

void ROUTEDISCARDPOOL::Clear() {
    for (ROUTECELLOBJECT* object : waiting)
        delete object;
    waiting.clear();
}

ROUTENODEPOOL& RouteNodePool() {
    static ROUTENODEPOOL pool;
    return pool;
}

ROUTEDISCARDPOOL& RouteDiscardPool() {
    static ROUTEDISCARDPOOL pool;
    return pool;
}

void RoutePools_Clear() {
    RouteNodePool().Clear();
    RouteDiscardPool().Clear();
}

// ---------------------------------------------------------------- ROUTESEARCH

namespace {
// The storage of a finished search, for the next one: a grid of a 64 x 64
// board is too large to be asked of the heap every time.
struct SPARESEARCHSTORAGE {
    std::vector<ROUTECELL> cells;
    std::vector<uint64_t> used;
    std::vector<float> levels;
    std::vector<ROUTENODE*> current;
    std::vector<ROUTENODE*> next;
};
SPARESEARCHSTORAGE& SpareStorage() {
    static SPARESEARCHSTORAGE spare;
    return spare;
}
} // namespace

ROUTESEARCH::ROUTESEARCH(BATTLESYSTEM* battle, ROUTEAGENT* agent) : battle(battle), agent(agent) {}

ROUTESEARCH::~ROUTESEARCH() {
    ReleaseNode(&root);
    ForEachUsedCell([](ROUTECELL& cell, int32_t, int32_t) {
        delete cell.object;
        cell.object = nullptr;
    });
    SPARESEARCHSTORAGE& spare = SpareStorage();
    if (cells.capacity() > spare.cells.capacity()) {
        spare.cells.swap(cells);
        spare.used.swap(used);
        spare.levels.swap(levels);
        spare.current.swap(current);
        spare.next.swap(next);
    }
}

ROUTECELL* ROUTESEARCH::GetCellRecord(const GRIDPOINT& cell) {
    if (!InRectangle(cell.x, cell.z)) return nullptr;
    return &GridCell(cell.x, cell.z);
}

ROUTECELLOBJECT* ROUTESEARCH::GetCellObject(const GRIDPOINT& cell) {
    ROUTECELL* record = GetCellRecord(cell);
    return record ? record->object : nullptr;
}

bool ROUTESEARCH::BuildRoute(const GRIDPOINT& goalCell, std::vector<GRIDPOINT>* out) {
    out->clear();
    const ROUTECELL* record = GetCellRecord(goalCell);
    if (!record || !record->node) return false;
    for (const ROUTENODE* n = record->node; n && n->parent; n = n->parent)
        out->push_back(n->Cell());
    std::reverse(out->begin(), out->end());
    return !out->empty();
}

int32_t ROUTESEARCH::GetMoveKind(const GRIDPOINT&, const ROUTENODE*) {
    return -1;
}

ROUTENODE* ROUTESEARCH::MakeNode(const GRIDPOINT& cell, int32_t kind, const ROUTECOST& cost,
                                 ROUTENODE* parent) {
    ROUTENODE* node = RouteNodePool().Get();
    if (!node) node = new ROUTENODE();
    // A pooled node came back without children.
    node->x = cell.x;
    node->z = cell.z;
    node->height = cell.level;
    node->kind = kind;
    node->cost = cost;
    node->parent = parent;
    return node;
}

void ROUTESEARCH::ReleaseNode(ROUTENODE** slot) {
    if (!slot || !*slot) return;
    RouteNodePool().Put(*slot);
    *slot = nullptr;
}

void ROUTESEARCH::DiscardObject(ROUTECELLOBJECT** slot) {
    RouteDiscardPool().Put(slot);
}

namespace {

// GRIDSYS::CellHeight (cell, with objects) for a whole cell: the effective
// centre's height, 0 off the grid.
float BoardLevel(BATTLESYSTEM* battle, int32_t x, int32_t z) {
    if (!battle) return 0.0f;
    const GRIDCELL* gridCell = battle->grid.GetCell(x, z);
    return battle->grid.HeightToLevel(gridCell ? gridCell->effective.world.y : 0.0f);
}

// The direction order of one search.
void ShuffleDirections(int32_t order[4]) {
    for (int i = 0; i < 4; ++i)
        order[i] = i;
    for (int i = 1; i < 4; ++i)
        std::swap(order[i], order[Rand_BelowScaled(i + 1)]);
}

} // namespace

float ROUTESEARCH::CellHeight(const GRIDPOINT& cell) {
    return BoardLevel(battle, cell.x, cell.z);
}

bool ROUTESEARCH::Begin(const GRIDPOINT& from, const GRIDPOINT* to) {
    start = from;
    goal = to ? *to : from;
    const int32_t width = battle ? battle->grid.GetWidth() : 0;
    const int32_t height = battle ? battle->grid.GetHeight() : 0;
    xFrom = std::min(0, start.x);
    xTo = std::max(width, start.x + 1);
    zFrom = std::min(0, start.z);
    zTo = std::max(height, start.z + 1);

    // Only the cells the last run used can hold an object.
    ForEachUsedCell([this](ROUTECELL& cell, int32_t, int32_t) { DiscardObject(&cell.object); });
    gridX0 = xFrom - 1;
    gridZ0 = zFrom - 1;
    gridW = xTo - xFrom + 2;
    gridH = zTo - zFrom + 2;
    const size_t count = static_cast<size_t>(gridW) * static_cast<size_t>(gridH);
    SPARESEARCHSTORAGE& spare = SpareStorage();
    if (cells.capacity() < count && spare.cells.capacity() >= count) {
        cells.swap(spare.cells);
        used.swap(spare.used);
        levels.swap(spare.levels);
        current.swap(spare.current);
        next.swap(spare.next);
    }
    // No cell in use: each is made afresh, unreached with flag 1, when first
    // asked for.
    if (cells.size() < count) cells.resize(count);
    used.assign((count + 63) / 64, 0);
    unusedFlag = 1;
    levels.resize(count);
    for (int32_t z = gridZ0, i = 0; z < gridZ0 + gridH; ++z)
        for (int32_t x = gridX0; x < gridX0 + gridW; ++x, ++i)
            levels[static_cast<size_t>(i)] = CellHeight(GRIDPOINT{x, z, 0});

    ReleaseNode(&root);
    root = MakeNode(start, GetMoveKind(start, nullptr), ROUTECOST{0, 0, 0}, nullptr);
    if (!root) return false;
    root->height = CellHeight(start);
    return true;
}

bool ROUTESEARCH::GetStepCost(const GRIDPOINT&, const ROUTENODE*, int32_t, ROUTECOST* out) {
    *out = {1, 1.0f, 0.0f};
    return true;
}

bool ROUTESEARCH::Accept(const GRIDPOINT& cell, const ROUTENODE* from, const ROUTECOST& step) {
    // A cell without a record (outside the rectangle) is never entered.
    const ROUTECELL* record = GetCellRecord(cell);
    if (!record) return false;
    const ROUTECOST reached = from->cost + step;
    return record->best.steps > reached.steps && reached.cost < record->best.cost;
}

int ROUTESEARCH::Expand(ROUTENODE* node, std::vector<ROUTENODE*>* nextLayer) {
    if (!node) return 3;
    for (int32_t d : order) {
        GRIDPOINT cell{node->x + ROUTE_DX[d], node->z + ROUTE_DZ[d], 0};
        cell.level = InGrid(cell.x, cell.z) ? GridLevel(cell.x, cell.z) : CellHeight(cell);
        const int32_t kind = GetMoveKind(cell, node);
        ROUTECOST step{0, 0, 0};
        GetStepCost(cell, node, kind, &step);
        if (!Accept(cell, node, step)) continue;
        if (AddChild(this, node, d, cell, kind, step + node->cost, GetCellRecord(cell), nextLayer)) return 3;
        const int r = IsGoal(nextLayer->back());
        if (r) return r == 1 ? 0 : r;
    }
    return 0;
}

bool ROUTESEARCH::Run(const GRIDPOINT& from, const GRIDPOINT* to) {
    ShuffleDirections(order);
    if (!Begin(from, to)) return false;
    if (ROUTECELL* record = GetCellRecord(start)) {
        record->node = root;
        record->best = root->cost;
    }
    current.assign(1, root);
    const int result = IsGoal(root);
    bool stop = false;
    while (result == 0 && !current.empty() && !stop) {
        next.clear();
        for (ROUTENODE* node : current) {
            const int r = Expand(node, &next);
            if (r == 1 || r == 3) {
                stop = true;
                break;
            }
        }
        if (!stop) std::swap(current, next);
    }
    current.clear();
    next.clear();
    return Finish(result < 3);
}

// ---------------------------------------------------------------- GRIDROUTESEARCH

GRIDROUTESEARCH::GRIDROUTESEARCH(BATTLESYSTEM* battle, ROUTEAGENT* agent, const BTLUNIT* unit)
    : ROUTESEARCH(battle, agent), filter(UNITFILTER_ON_BOARD) {
    if (unit) filter.exclude.push_back(unit);
}

bool GRIDROUTESEARCH::Finish(bool success) {
    if (!success) return success;
    ForEachUsedCell([](ROUTECELL& cell, int32_t, int32_t) {
        if (!cell.node) cell.flag = 0;
    });
    SetUnusedFlag(0);
    return success;
}

// ---------------------------------------------------------------- UNITROUTESEARCH

namespace {

struct ROUTECOSTTABLE {
    bool read = false;
    float factor[4];
    float base[4];
};
ROUTECOSTTABLE g_costs;

const ROUTECOSTTABLE& Costs() {
    if (!g_costs.read) {
        auto value = [](int entry) { return std::max(0.0f, Battle_Config(entry, 0.0f)); };
        const float f[4] = {value(3), value(5), value(7), value(3)};
        const float b[4] = {value(4), value(6), value(8), value(4)};
        std::copy(f, f + 4, g_costs.factor);
        std::copy(b, b + 4, g_costs.base);
        g_costs.read = true;
    }
    return g_costs;
}

// The cost of one step of a unit search, the same sum wherever it is made:
// whether a cell is taken can hang on the last bit (a sum that overflows).
float UnitStepCost(float level, float fromHeight, float factor, float base) {
    return std::fabs(level - fromHeight) * factor + base + 1.0f;
}

// Walk, fly (3) or warp (4); the later test wins.
int32_t UnitMoveClass(const BTLUNIT* unit) {
    const UnitInfo* info = unit ? unit->GetUnitInfo() : nullptr;
    if (!info) return ROUTECLASS_WALK;
    int32_t moveClass = ROUTECLASS_WALK;
    if (info->CanFly()) moveClass = ROUTECLASS_FLY;
    const RaceData* race = BtlThinkGetRace(info->race);
    if (race && (race->flags & RACE_WARPS)) moveClass = ROUTECLASS_WARP;
    return moveClass;
}

int32_t UnitMoveKind(int32_t moveClass) {
    return moveClass == ROUTECLASS_FLY || moveClass == ROUTECLASS_WARP ? moveClass : 0;
}

// The entry of the cost tables for a move kind.
int CostSlot(int32_t kind) {
    return kind >= 0 && kind <= 3 ? kind : 0;
}

} // namespace

void ResetRouteCosts() {
    g_costs.read = false;
}

ROUTEAGENT* RouteAgentOf(BTLUNIT* unit) {
    return dynamic_cast<ROUTEAGENT*>(unit);
}

UNITROUTESEARCH::UNITROUTESEARCH(BATTLESYSTEM* battle, BTLUNIT* unit)
    : GRIDROUTESEARCH(battle, RouteAgentOf(unit), unit), unit(unit), moveClass(UnitMoveClass(unit)) {}

int32_t UNITROUTESEARCH::GetMoveKind(const GRIDPOINT&, const ROUTENODE*) {
    return UnitMoveKind(moveClass);
}

bool UNITROUTESEARCH::GetStepCost(const GRIDPOINT& cell, const ROUTENODE* from, int32_t kind,
                                  ROUTECOST* out) {
    const ROUTECOSTTABLE& costs = Costs();
    const int k = CostSlot(kind);
    out->steps = 1;
    out->third = 0;
    out->cost = UnitStepCost(cell.level, from->height, costs.factor[k], costs.base[k]);
    return true;
}

bool UNITROUTESEARCH::Accept(const GRIDPOINT& cell, const ROUTENODE* from, const ROUTECOST& step) {
    if (!ROUTESEARCH::Accept(cell, from, step)) return false;
    return !agent || agent->CanEnter(cell, 0);
}

int UNITROUTESEARCH::Expand(ROUTENODE* node, std::vector<ROUTENODE*>* nextLayer) {
    if (!node) return 3;
    // The steps of this search have no side effects, so a direction is given
    // up as soon as its answer is known: a cell outside the rectangle, or one
    // already reached in as few steps.
    const int32_t kind = GetMoveKind(GRIDPOINT{}, node);
    const ROUTECOSTTABLE& costs = Costs();
    const int k = CostSlot(kind);
    const float factor = costs.factor[k], base = costs.base[k];
    const int32_t steps = node->cost.steps + 1;
    const int32_t* order = GetDirectionOrder();
    // Neighbours of a cell of the rectangle lie in the grid (its margin
    // included): their indices are the node's plus a fixed offset.
    const bool inside = InRectangle(node->x, node->z);
    const size_t here = inside ? GridIndex(node->x, node->z) : 0;
    const ptrdiff_t width = GridWidth();
    const ptrdiff_t offset[4] = {-width, -1, width, 1};
    for (int i = 0; i < 4; ++i) {
        const int32_t d = order[i];
        GRIDPOINT cell{node->x + ROUTE_DX[d], node->z + ROUTE_DZ[d], 0};
        if (!InRectangle(cell.x, cell.z)) continue;
        const size_t index = inside ? static_cast<size_t>(static_cast<ptrdiff_t>(here) + offset[d])
                                    : GridIndex(cell.x, cell.z);
        ROUTECELL& record = GridCellAt(index);
        if (!(record.best.steps > steps)) continue;
        cell.level = GridLevelAt(index);
        const ROUTECOST step{1, UnitStepCost(cell.level, node->height, factor, base), 0.0f};
        const ROUTECOST reached = node->cost + step;
        if (!(reached.cost < record.best.cost)) continue;
        if (agent && !agent->CanEnter(cell, 0)) continue;
        if (AddChild(this, node, d, cell, kind, reached, &record, nextLayer)) return 3;
    }
    return 0;
}

bool UNITROUTESEARCH::Finish(bool success) {
    if (!success) return success;
    // Only used cells can have been reached; the rest read as unflagged.
    ForEachUsedCell([this](ROUTECELL& cell, int32_t x, int32_t z) {
        if (!cell.node) {
            cell.flag = 0;
            return;
        }
        const GRIDPOINT at{x, z, cell.node->height};
        cell.flag = !agent || agent->CanStopAt(at, 0) ? 1 : 0;
    });
    SetUnusedFlag(0);
    return success;
}

namespace {

// L(anime): the length on the unit's visual, 0 when not a finite number.
double AnimeLength(ROUTEAGENT* agent, int32_t kind, int32_t number) {
    const double length = agent->GetAnimeLengthOf(ANIMEID::FromKind(kind, number));
    return std::isfinite(length) ? length : 0.0;
}

} // namespace

bool UNITROUTESEARCH::GetStepTiming(int32_t previousKind, int32_t kind, int32_t nextKind, double t,
                                    double out[4], float dh) {
    if (!agent) return false;
    switch (kind) {
    case MOVEKIND_WALK:
        out[0] = out[1] = t;
        out[2] = out[3] = t + agent->GetWalkTime();
        return true;
    case MOVEKIND_JUMP:
    case MOVEKIND_JUMP2:
        out[0] = t;
        out[1] = out[0] + AnimeLength(agent, ANIMEKIND_JUMP, 0);
        out[2] = out[1] + agent->GetJumpTime(dh);
        out[3] = out[2] + AnimeLength(agent, ANIMEKIND_JUMP, 2);
        return true;
    case MOVEKIND_FLY:
        out[0] = out[1] = t;
        if (previousKind != MOVEKIND_FLY) out[1] += AnimeLength(agent, ANIMEKIND_FLY, 0);
        out[2] = out[3] = out[1] + agent->GetFlyTime(dh);
        if (nextKind != MOVEKIND_FLY) out[3] += AnimeLength(agent, ANIMEKIND_FLY, 2);
        return true;
    case MOVEKIND_WARP:
        out[0] = out[1] = out[2] = t;
        if (previousKind != MOVEKIND_WARP) {
            out[1] += AnimeLength(agent, ANIMEKIND_WARP, 0);
            out[2] = out[1] + 0.25;
        }
        out[3] = out[2];
        if (nextKind != MOVEKIND_WARP) out[3] += AnimeLength(agent, ANIMEKIND_WARP, 2);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- ROUTEHOLDER

ROUTEHOLDER::ROUTEHOLDER(ROUTEAGENT* agent, ROUTESEARCH* search, bool owned)
    : agent(agent), search(search), owned(owned) {}

ROUTEHOLDER::~ROUTEHOLDER() {
    if (owned) delete search;
}

bool ROUTEHOLDER::Search(const GRIDPOINT& start) {
    plan.Clear();
    state = search && search->Run(start, nullptr) ? SEARCHED : NOT_SEARCHED;
    return state == SEARCHED;
}

bool ROUTEHOLDER::SearchFromAgent() {
    if (!agent) {
        plan.Clear();
        state = NOT_SEARCHED;
        return false;
    }
    return Search(agent->GetAgentCell());
}

bool ROUTEHOLDER::PlanTo(const GRIDPOINT& goal) {
    if (state == NOT_SEARCHED && !SearchFromAgent()) return false;
    if (!search) return false;
    plan.Clear();
    plan.start = FloatTriple::FromIntTriple(search->GetStart());
    plan.end = FloatTriple::FromIntTriple(search->GetGoal());
    const ROUTECELL* record = search->GetCellRecord(goal);
    std::vector<GRIDPOINT> path;
    if (record && record->flag && search->BuildRoute(goal, &path)) {
        std::vector<MOVESTEP> steps;
        steps.reserve(path.size());
        for (const ROUTENODE* n = record->node; n && n->parent; n = n->parent)
            steps.push_back(MOVESTEP{n->x, n->z, n->height, n->kind, n->cost.third});
        std::reverse(steps.begin(), steps.end());
        const ROUTENODE* root = search->GetRoot();
        MOVEPLANNER::TimeSteps(search, &plan, steps, root ? root->height : 0.0f, search->GetStartTime());
        state = PLANNED;
        return true;
    }
    state = SEARCHED;
    return false;
}

bool ComputeUnitRouteBySearch(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal,
                              std::vector<GRIDPOINT>* out) {
    std::vector<GRIDPOINT> local;
    if (!out) out = &local;
    out->clear();
    if (!unit) return false;
    ROUTEHOLDER holder(RouteAgentOf(unit), new UNITROUTESEARCH(battle, unit), true);
    if (!holder.SearchFromAgent() || !holder.PlanTo(goal)) return false;
    const FloatTriple& s = holder.plan.start;
    for (const MOVEPLANSTEP& step : holder.plan.steps)
        if (static_cast<float>(step.x) != s.x || static_cast<float>(step.z) != s.z)
            out->push_back(GRIDPOINT{step.x, step.z, 0});
    return !out->empty();
}

namespace {

struct FLATCELL {
    int32_t x, z;
    uint32_t index;
};

// The storage of the flat walk, kept for the next call: a 64 x 64 board is
// too large to be asked of the heap every time. The arrays cover the search
// rectangle and a ring of margin around it.
struct FLATROUTESTORAGE {
    bool busy = false;
    std::vector<int32_t> from; // the cell a cell was reached from, or a mark below
    std::vector<float> cost;
    std::vector<float> levels;
    std::vector<FLATCELL> queue; // the reached cells in the order they were reached
};

constexpr int32_t kFlatUnreached = -1;
constexpr int32_t kFlatStart = -2;
constexpr int32_t kFlatMargin = -3; // never entered: outside the rectangle

FLATROUTESTORAGE& FlatStorage() {
    static FLATROUTESTORAGE storage;
    return storage;
}

// The layered expansion of the unit search from the start: each layer in the
// order it was reached is a queue. With `Costs` false no sum of step costs
// can overflow, so every cost test would pass and is left out. Answers the
// number of reached cells.
template <bool Costs>
size_t FlatWalk(FLATROUTESTORAGE& flat, ROUTEAGENT* agent, const int32_t order[4], const FLATCELL& start,
                int32_t rowLength, float factor, float base) {
    int32_t* from = flat.from.data();
    float* cost = flat.cost.data();
    const float* levels = flat.levels.data();
    FLATCELL* queue = flat.queue.data();
    const float unreachedCost = ROUTECOST::Unreached().cost;
    const int32_t step[4] = {-rowLength, -1, rowLength, 1};
    int32_t offset[4], dx[4], dz[4];
    for (int i = 0; i < 4; ++i) {
        offset[i] = step[order[i]];
        dx[i] = ROUTE_DX[order[i]];
        dz[i] = ROUTE_DZ[order[i]];
    }
    size_t tail = 0;
    queue[tail++] = start;
    from[start.index] = kFlatStart;
    if (Costs) cost[start.index] = 0.0f;
    for (size_t head = 0; head < tail; ++head) {
        const FLATCELL at = queue[head];
        const float level = levels[at.index];
        for (int i = 0; i < 4; ++i) {
            const uint32_t next = at.index + static_cast<uint32_t>(offset[i]);
            if (from[next] != kFlatUnreached) continue;
            float reached = 0.0f;
            if (Costs) {
                reached = cost[at.index] + UnitStepCost(levels[next], level, factor, base);
                if (!(reached < unreachedCost)) continue;
            }
            const FLATCELL cell{at.x + dx[i], at.z + dz[i], next};
            if (!agent->CanEnter(GRIDPOINT{cell.x, cell.z, levels[next]}, 0)) continue;
            from[next] = static_cast<int32_t>(at.index);
            if (Costs) cost[next] = reached;
            queue[tail++] = cell;
        }
    }
    return tail;
}

} // namespace

// The unit search gives a route to one cell the same answer without its
// general machinery: the cells reached in the same order from flat arrays,
// the agent asked whether it may enter exactly as the search asks it, and
// whether it may stop only of the goal, the one cell whose flag is read.
// Nothing else is asked of the agent (the plan's timing is not handed out).
// The node pool is left as the search leaves it, holding at least a node
// per reached cell.
bool ComputeUnitRoute(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal,
                      std::vector<GRIDPOINT>* out) {
    FLATROUTESTORAGE& flat = FlatStorage();
    // An agent that asks for a route while it is being asked gets the search.
    if (flat.busy) return ComputeUnitRouteBySearch(battle, unit, goal, out);
    std::vector<GRIDPOINT> local;
    if (!out) out = &local;
    out->clear();
    if (!unit) return false;
    ROUTEAGENT* agent = RouteAgentOf(unit);
    const int32_t kind = UnitMoveKind(UnitMoveClass(unit));
    if (!agent) return false;
    const GRIDPOINT start = agent->GetAgentCell();
    const int32_t boardW = battle ? battle->grid.GetWidth() : 0;
    const int32_t boardH = battle ? battle->grid.GetHeight() : 0;
    const int32_t xFrom = std::min(0, start.x), xTo = std::max(boardW, start.x + 1);
    const int32_t zFrom = std::min(0, start.z), zTo = std::max(boardH, start.z + 1);
    const int64_t rowLength = int64_t{xTo} - xFrom + 2, rows = int64_t{zTo} - zFrom + 2;
    // Cells are numbered in 32 bits here; a unit that far off the board
    // (asking again only reads the unit) gets the search.
    if (rowLength * rows > INT32_MAX) return ComputeUnitRouteBySearch(battle, unit, goal, out);
    const size_t count = static_cast<size_t>(rowLength * rows);
    auto cellAt = [&](int32_t x, int32_t z) {
        return FLATCELL{x, z, static_cast<uint32_t>((z - zFrom + 1) * rowLength + (x - xFrom + 1))};
    };
    int32_t order[4];
    ShuffleDirections(order);

    struct BUSY {
        FLATROUTESTORAGE& flat;
        explicit BUSY(FLATROUTESTORAGE& f) : flat(f) { flat.busy = true; }
        ~BUSY() { flat.busy = false; }
    } busy(flat);
    flat.from.resize(count);
    flat.cost.resize(count);
    flat.levels.resize(count);
    flat.queue.resize(count);
    // The levels, and whether any sum of steps could overflow: not when the
    // costs are finite and a path through every cell at the dearest step
    // stays far below the largest float, rounding included.
    const ROUTECOSTTABLE& costs = Costs();
    const float factor = costs.factor[CostSlot(kind)], base = costs.base[CostSlot(kind)];
    float low = 0.0f, high = 0.0f;
    bool finite = std::isfinite(factor) && std::isfinite(base);
    std::fill(flat.from.begin(), flat.from.begin() + rowLength, kFlatMargin);
    for (int32_t z = zFrom; z < zTo; ++z) {
        const size_t row = static_cast<size_t>((z - zFrom + 1) * rowLength);
        flat.from[row] = kFlatMargin;
        flat.from[row + static_cast<size_t>(rowLength) - 1] = kFlatMargin;
        for (int32_t x = xFrom; x < xTo; ++x) {
            const size_t i = row + static_cast<size_t>(x - xFrom + 1);
            const float level = BoardLevel(battle, x, z);
            flat.from[i] = kFlatUnreached;
            flat.levels[i] = level;
            finite = finite && std::isfinite(level);
            low = std::min(low, level);
            high = std::max(high, level);
        }
    }
    std::fill(flat.from.end() - rowLength, flat.from.end(), kFlatMargin);
    const double dearest = (static_cast<double>(high) - low) * factor + base + 1.0;
    const bool bounded = finite && count < (size_t{1} << 22) &&
                         dearest * 2.0 * static_cast<double>(count) < std::numeric_limits<float>::max();
    const FLATCELL first = cellAt(start.x, start.z);
    const int32_t row32 = static_cast<int32_t>(rowLength);
    const size_t reached = bounded ? FlatWalk<false>(flat, agent, order, first, row32, factor, base)
                                   : FlatWalk<true>(flat, agent, order, first, row32, factor, base);
    // The search's tree would have held a node per reached cell.
    RouteNodePool().Reserve(reached);

    // A goal outside the rectangle has no record; one not reached, or the
    // start itself, has no route; else its flag decides.
    if (goal.x < xFrom || goal.x >= xTo || goal.z < zFrom || goal.z >= zTo) return false;
    const uint32_t end = cellAt(goal.x, goal.z).index;
    if (flat.from[end] < 0) return false;
    if (!agent->CanStopAt(GRIDPOINT{goal.x, goal.z, flat.levels[end]}, 0)) return false;
    const float startX = static_cast<float>(start.x), startZ = static_cast<float>(start.z);
    for (int32_t i = static_cast<int32_t>(end); flat.from[static_cast<size_t>(i)] != kFlatStart;
         i = flat.from[static_cast<size_t>(i)]) {
        const int32_t x = xFrom - 1 + static_cast<int32_t>(i % rowLength);
        const int32_t z = zFrom - 1 + static_cast<int32_t>(i / rowLength);
        if (static_cast<float>(x) != startX || static_cast<float>(z) != startZ)
            out->push_back(GRIDPOINT{x, z, 0});
    }
    std::reverse(out->begin(), out->end());
    return !out->empty();
}
