// The model of a sorted list box: entries stay in order as they are added,
// repeated entries included.
#pragma once

#include <string>
#include <vector>

class SortedList {
  public:
    void Clear() { items_.clear(); }
    // Placed after every entry that does not sort behind it.
    void AddItem(const std::string& item);
    int ListCount() const { return static_cast<int>(items_.size()); }
    const std::vector<std::string>& Items() const { return items_; }

    // The list box's order: bytes compared with ASCII letters folded to one case.
    static bool Before(const std::string& a, const std::string& b);

  private:
    std::vector<std::string> items_;
};
