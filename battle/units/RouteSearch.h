// Which board cells a unit can reach, by which path and at what cost: a
// layered breadth-first expansion from the unit's cell, four directions per
// cell in an order shuffled once per search. Every cell keeps the first path
// that reached it in the fewest steps (the height cost only rides along) and,
// after the search, whether the unit may end its move there. Nodes are
// recycled through a program-wide pool, so a search allocates only while the
// pool is still filling.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/MovePlan.h"

class BATTLESYSTEM;
class ROUTEAGENT;

// Direction d moves by (ROUTE_DX[d], ROUTE_DZ[d]): 0 toward lower z, 1 lower
// x, 2 higher z, 3 higher x.
constexpr int32_t ROUTE_DX[4] = {0, -1, 0, 1};
constexpr int32_t ROUTE_DZ[4] = {-1, 0, 1, 0};

// Movement classes of a unit search.
constexpr int32_t ROUTECLASS_WALK = 0;
constexpr int32_t ROUTECLASS_FLY = 3;
constexpr int32_t ROUTECLASS_WARP = 4;

struct ROUTECOST {
    int32_t steps;
    float cost;
    float third;

    ROUTECOST operator+(const ROUTECOST& o) const {
        return {steps + o.steps, cost + o.cost, third + o.third};
    }
    static ROUTECOST Unreached() {
        return {INT32_MAX, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    }
};

struct ROUTENODE {
    int32_t x = 0;
    int32_t z = 0;
    float height = 0;
    int32_t kind = 0;
    ROUTECOST cost{0, 0, 0};
    ROUTENODE* parent = nullptr;
    ROUTENODE* children[4] = {}; // owned, one per direction

    GRIDPOINT Cell() const { return {x, z, height}; }
};

// What the battle may hang on a cell of a search; the search only hands it
// on and gives it back to the discard pool.
class ROUTECELLOBJECT {
  public:
    virtual ~ROUTECELLOBJECT() = default;
};

struct ROUTECELL {
    ROUTENODE* node = nullptr; // holds the cell's best path
    ROUTECOST best = ROUTECOST::Unreached();
    uint8_t flag = 1;                  // after a search: reached and a place to end a move
    ROUTECELLOBJECT* object = nullptr; // owned
};

// Spare nodes for every search of the program.
class ROUTENODEPOOL {
  public:
    ROUTENODEPOOL() = default;
    ROUTENODEPOOL(const ROUTENODEPOOL&) = delete;
    ROUTENODEPOOL& operator=(const ROUTENODEPOOL&) = delete;
    ~ROUTENODEPOOL() { Clear(); }

    // The last spare node, or null.
    ROUTENODE* Get();
    // Keeps the node and, before it, every node below it.
    void Put(ROUTENODE* node);
    void Clear();
    size_t Size() const { return spare.size(); }
    // Makes spare nodes until there are at least `count`.
    void Reserve(size_t count);

  private:
    std::vector<ROUTENODE*> spare;
};

// Cell objects waiting for deletion.
class ROUTEDISCARDPOOL {
  public:
    ROUTEDISCARDPOOL() = default;
    ROUTEDISCARDPOOL(const ROUTEDISCARDPOOL&) = delete;
    ROUTEDISCARDPOOL& operator=(const ROUTEDISCARDPOOL&) = delete;
    ~ROUTEDISCARDPOOL() { Clear(); }

    // Takes the object and nulls the caller's slot.
    void Put(ROUTECELLOBJECT** slot);
    void Clear();
    size_t Size() const { return waiting.size(); }

  private:
    std::vector<ROUTECELLOBJECT*> waiting;
};

ROUTENODEPOOL& RouteNodePool();
ROUTEDISCARDPOOL& RouteDiscardPool();
// Empties both pools (the battle's end).
void RoutePools_Clear();

class ROUTESEARCH {
  public:
    ROUTESEARCH(BATTLESYSTEM* battle, ROUTEAGENT* agent);
    ROUTESEARCH(const ROUTESEARCH&) = delete;
    ROUTESEARCH& operator=(const ROUTESEARCH&) = delete;
    virtual ~ROUTESEARCH();

    virtual double GetStartTime() { return 0.0; }
    // Times of one step (seconds from `time`); false for a kind it cannot time.
    virtual bool GetStepTiming(int32_t previousKind, int32_t kind, int32_t nextKind, double time,
                               double out[4], float heightDifference) = 0;
    virtual double GetLeadTime() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    // Null outside the search rectangle.
    virtual ROUTECELL* GetCellRecord(const GRIDPOINT& cell);
    virtual bool BuildRoute(const GRIDPOINT& goal, std::vector<GRIDPOINT>* out);
    virtual int32_t GetMoveKind(const GRIDPOINT& cell, const ROUTENODE* from);
    virtual ROUTENODE* MakeNode(const GRIDPOINT& cell, int32_t kind, const ROUTECOST& cost,
                                ROUTENODE* parent);
    virtual void ReleaseNode(ROUTENODE** slot);
    virtual void DiscardObject(ROUTECELLOBJECT** slot);
    virtual bool Begin(const GRIDPOINT& start, const GRIDPOINT* goal);
    // 0 go on; 1 a goal was reached; 3 no node could be made.
    virtual int Expand(ROUTENODE* node, std::vector<ROUTENODE*>* next);
    virtual int IsGoal(const ROUTENODE* node) = 0;
    virtual bool GetStepCost(const GRIDPOINT& cell, const ROUTENODE* from, int32_t kind, ROUTECOST* out);
    virtual bool Accept(const GRIDPOINT& cell, const ROUTENODE* from, const ROUTECOST& step);
    virtual bool Finish(bool success) { return success; }
    virtual ROUTECELLOBJECT* GetCellObject(const GRIDPOINT& cell);

    // Shuffles the direction order, expands layer by layer from the start and
    // marks the cells; the goal defaults to the start.
    bool Run(const GRIDPOINT& start, const GRIDPOINT* goal);

    BATTLESYSTEM* GetBattle() const { return battle; }
    ROUTEAGENT* GetAgent() const { return agent; }
    const GRIDPOINT& GetStart() const { return start; }
    const GRIDPOINT& GetGoal() const { return goal; }
    const int32_t* GetDirectionOrder() const { return order; }
    const ROUTENODE* GetRoot() const { return root; }
    // The search rectangle: x in [xFrom, xTo), z in [zFrom, zTo).
    int32_t xFrom = 0, xTo = 0, zFrom = 0, zTo = 0;

  protected:
    // The board's cell height, with the pieces that raise it.
    float CellHeight(const GRIDPOINT& cell);
    bool InRectangle(int32_t x, int32_t z) const { return x >= xFrom && x < xTo && z >= zFrom && z < zTo; }
    bool InGrid(int32_t x, int32_t z) const {
        return x >= gridX0 && z >= gridZ0 && x < gridX0 + gridW && z < gridZ0 + gridH;
    }
    // CellHeight of a grid cell (margin included), measured at Begin.
    float GridLevel(int32_t x, int32_t z) const { return levels[GridIndex(x, z)]; }
    float GridLevelAt(size_t index) const { return levels[index]; }
    // The record of a cell of the grid (margin included), made fresh on its
    // first use in this search.
    ROUTECELL& GridCell(int32_t x, int32_t z) { return Record(GridIndex(x, z)); }
    size_t GridIndex(int32_t x, int32_t z) const {
        return static_cast<size_t>(z - gridZ0) * static_cast<size_t>(gridW) + static_cast<size_t>(x - gridX0);
    }
    // Calls f (record, x, z) for every grid cell this search has used, z
    // outer, x inner: every other cell is unreached and holds no object.
    template <class F> void ForEachUsedCell(F&& f) {
        const size_t width = static_cast<size_t>(gridW);
        for (int32_t row = 0; row < gridH; ++row) {
            const size_t begin = static_cast<size_t>(row) * width, end = begin + width;
            for (size_t word = begin / 64; word * 64 < end; ++word) {
                uint64_t bits = used[word];
                if (word * 64 < begin) bits &= ~uint64_t{0} << (begin - word * 64);
                if (end - word * 64 < 64) bits &= (uint64_t{1} << (end - word * 64)) - 1;
                for (; bits; bits &= bits - 1) {
                    const size_t index = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                    f(cells[index], gridX0 + static_cast<int32_t>(index - begin), gridZ0 + row);
                }
            }
        }
    }
    // The flag of a cell not yet used: 1 until a finished search clears the
    // flags of unreached cells.
    void SetUnusedFlag(uint8_t flag) { unusedFlag = flag; }
    // The node of a new path to `cell`, stored as the cell's best and put in
    // the next layer: 0, or 3 when no node can be made. `S` is the search's
    // own class, so that a final one calls its steps directly.
    template <class S>
    static int AddChild(S* self, ROUTENODE* node, int32_t direction, const GRIDPOINT& cell, int32_t kind,
                        const ROUTECOST& cost, ROUTECELL* record, std::vector<ROUTENODE*>* nextLayer) {
        self->ReleaseNode(&node->children[direction]);
        ROUTENODE* child = self->MakeNode(cell, kind, cost, node);
        if (!child) return 3;
        node->children[direction] = child;
        record->node = child;
        record->best = child->cost;
        nextLayer->push_back(child);
        return 0;
    }
    // GridCell by the cell's GridIndex; a row of the grid is GridWidth long.
    ROUTECELL& GridCellAt(size_t index) { return Record(index); }
    int32_t GridWidth() const { return gridW; }

    BATTLESYSTEM* battle;
    ROUTEAGENT* agent;

  private:
    // Records are made afresh on their first use in a search: the storage
    // outlives searches, and one bit per cell says which are in use.
    ROUTECELL& Record(size_t index) {
        uint64_t& word = used[index / 64];
        const uint64_t bit = uint64_t{1} << (index % 64);
        ROUTECELL& cell = cells[index];
        if (!(word & bit)) {
            word |= bit;
            cell = ROUTECELL{};
            cell.flag = unusedFlag;
        }
        return cell;
    }

    int32_t order[4] = {0, 1, 2, 3};
    GRIDPOINT start{0, 0, 0};
    GRIDPOINT goal{0, 0, 0};
    // The cell grid: one ring of margin around the rectangle.
    int32_t gridX0 = 0, gridZ0 = 0, gridW = 0, gridH = 0;
    uint8_t unusedFlag = 1;
    std::vector<ROUTECELL> cells;
    std::vector<uint64_t> used; // a bit per cell
    // The board's heights under the grid: the search asks for each cell's
    // height at least once, and reading them in board order is far quicker
    // than in the order the search spreads.
    std::vector<float> levels;
    ROUTENODE* root = nullptr;
    std::vector<ROUTENODE*> current;
    std::vector<ROUTENODE*> next;
};

// A search for a piece on the board: the pieces in the way are the units
// alive or staying on the board, other than the searching one.
class GRIDROUTESEARCH : public ROUTESEARCH {
  public:
    GRIDROUTESEARCH(BATTLESYSTEM* battle, ROUTEAGENT* agent, const BTLUNIT* unit);
    // On success the cells no path reached lose their flag.
    bool Finish(bool success) override;

    UNITFILTER filter;
};

// The search of one unit: it walks, flies (3) or warps (4), pays for height
// differences by its class, and marks the cells where it may stop.
class UNITROUTESEARCH final : public GRIDROUTESEARCH {
  public:
    UNITROUTESEARCH(BATTLESYSTEM* battle, BTLUNIT* unit);

    bool GetStepTiming(int32_t previousKind, int32_t kind, int32_t nextKind, double time, double out[4],
                       float heightDifference) override;
    int32_t GetMoveKind(const GRIDPOINT& cell, const ROUTENODE* from) override;
    int IsGoal(const ROUTENODE*) override { return 0; }
    bool GetStepCost(const GRIDPOINT& cell, const ROUTENODE* from, int32_t kind, ROUTECOST* out) override;
    bool Accept(const GRIDPOINT& cell, const ROUTENODE* from, const ROUTECOST& step) override;
    // The base expansion with this search's own steps called directly.
    int Expand(ROUTENODE* node, std::vector<ROUTENODE*>* next) override;
    // On success a cell keeps its flag when it was reached and the unit may stop there.
    bool Finish(bool success) override;

    BTLUNIT* GetUnit() const { return unit; }
    int32_t GetMoveClass() const { return moveClass; }

  private:
    BTLUNIT* unit;
    int32_t moveClass = ROUTECLASS_WALK;
};

// The unit's route agent, or null.
ROUTEAGENT* RouteAgentOf(BTLUNIT* unit);

// The route costs from BtConfig 3-8, read on first use; forgets them.
void ResetRouteCosts();

// Holds a search and the move planned from it.
class ROUTEHOLDER {
  public:
    enum State : int32_t { NOT_SEARCHED = 0, SEARCHED = 1, PLANNED = 2 };

    ROUTEHOLDER(ROUTEAGENT* agent, ROUTESEARCH* search, bool owned);
    ROUTEHOLDER(const ROUTEHOLDER&) = delete;
    ROUTEHOLDER& operator=(const ROUTEHOLDER&) = delete;
    ~ROUTEHOLDER();

    // Clears the plan and searches without a goal.
    bool Search(const GRIDPOINT& start);
    bool SearchFromAgent();
    // Plans the move to a flagged cell along its best path.
    bool PlanTo(const GRIDPOINT& goal);

    ROUTEAGENT* agent;
    int32_t state = NOT_SEARCHED;
    ROUTESEARCH* search;
    bool owned;
    MOVEPLAN plan;
};

// The cells (x, z) of the unit's planned move to the goal, without the start.
// True when there is at least one; the list is emptied on failure. Answers
// as ComputeUnitRouteBySearch and asks the unit the same CanEnter questions,
// but CanStopAt only of the goal and nothing of its timing.
bool ComputeUnitRoute(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal,
                      std::vector<GRIDPOINT>* out);
// The same answer through a route holder and a full unit search.
bool ComputeUnitRouteBySearch(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& goal,
                              std::vector<GRIDPOINT>* out);
