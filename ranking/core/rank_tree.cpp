#include "ranking/core/rank_tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace pokoran::ranking {
namespace {

constexpr std::size_t LeafCapacity = 64;
constexpr std::size_t InnerCapacity = 64;
constexpr std::size_t LeafMinimum = LeafCapacity / 2;
constexpr std::size_t InnerMinimum = InnerCapacity / 2;
constexpr std::size_t LoadFill = 56;  // a fresh tree leaves room for inserts before splitting

// How many nodes to spread `items` over when building: full enough to keep each at least at
// its minimum, at most at its capacity.
std::size_t NodesFor(std::size_t items, std::size_t minimum) {
    const std::size_t byFill = (items + LoadFill - 1) / LoadFill;
    return std::max<std::size_t>(1, std::min(byFill, items / minimum));
}

}  // namespace

struct RankTree::Node {
    explicit Node(bool leaf) : IsLeaf(leaf) {}
    virtual ~Node() = default;
    const bool IsLeaf;
    std::size_t Count = 0;  // keys of a leaf, children of an inner node
};

struct RankTree::Leaf final : Node {
    Leaf() : Node(true) {}
    // One slot more than the capacity: a full leaf takes the key, then splits.
    std::array<BoardKey, LeafCapacity + 1> Keys;
};

struct RankTree::Inner final : Node {
    Inner() : Node(false) {}
    ~Inner() override {
        for (std::size_t i = 0; i < Count; ++i) {
            delete Children[i];
        }
    }
    std::array<Node*, InnerCapacity + 1> Children{};
    std::array<std::size_t, InnerCapacity + 1> Sizes{};  // keys under each child
    // Lows[i], i >= 1, separates child i - 1 (every key before it) from child i (every key at or
    // after it); Lows[0] only travels with its child when nodes move.
    std::array<BoardKey, InnerCapacity + 1> Lows;

    std::size_t ChildFor(const BoardKey& key) const {
        return static_cast<std::size_t>(
            std::upper_bound(Lows.begin() + 1, Lows.begin() + Count, key, ListedBefore) -
            (Lows.begin() + 1));
    }
    void InsertChild(std::size_t at, Node* child, std::size_t size, const BoardKey& low) {
        std::copy_backward(Children.begin() + at, Children.begin() + Count,
                           Children.begin() + Count + 1);
        std::copy_backward(Sizes.begin() + at, Sizes.begin() + Count, Sizes.begin() + Count + 1);
        std::copy_backward(Lows.begin() + at, Lows.begin() + Count, Lows.begin() + Count + 1);
        Children[at] = child;
        Sizes[at] = size;
        Lows[at] = low;
        ++Count;
    }
    void RemoveChild(std::size_t at) {
        std::copy(Children.begin() + at + 1, Children.begin() + Count, Children.begin() + at);
        std::copy(Sizes.begin() + at + 1, Sizes.begin() + Count, Sizes.begin() + at);
        std::copy(Lows.begin() + at + 1, Lows.begin() + Count, Lows.begin() + at);
        --Count;
    }
    std::size_t Total() const {
        return std::accumulate(Sizes.begin(), Sizes.begin() + Count, std::size_t{0});
    }
};

namespace {

// A node that split: its new right sibling, the keys it holds and the separator before it.
template <typename NodeType>
struct Split {
    NodeType* Right = nullptr;
    std::size_t RightSize = 0;
    BoardKey Low;
};

}  // namespace

RankTree::RankTree() : root_(std::make_unique<Leaf>()) {}
RankTree::~RankTree() = default;
RankTree::RankTree(RankTree&&) noexcept = default;
RankTree& RankTree::operator=(RankTree&&) noexcept = default;

RankTree::Builder::Builder() = default;
RankTree::Builder::~Builder() = default;

void RankTree::Builder::Add(const BoardKey& key) {
    if (leaves_.empty() || leaves_.back()->Count == LoadFill) {
        leaves_.push_back(std::make_unique<Leaf>());
    }
    auto& leaf = static_cast<Leaf&>(*leaves_.back());
    leaf.Keys[leaf.Count++] = key;
    ++size_;
}

RankTree RankTree::Builder::Finish() {
    RankTree tree;
    if (leaves_.empty()) {
        return tree;
    }
    // The last leaf may be short: merged with the one before, or the two shared evenly.
    if (leaves_.size() > 1 && leaves_.back()->Count < LeafMinimum) {
        auto& last = static_cast<Leaf&>(*leaves_.back());
        auto& before = static_cast<Leaf&>(*leaves_[leaves_.size() - 2]);
        std::vector<BoardKey> keys(before.Keys.begin(), before.Keys.begin() + before.Count);
        keys.insert(keys.end(), last.Keys.begin(), last.Keys.begin() + last.Count);
        const std::size_t first = keys.size() <= LeafCapacity ? keys.size() : keys.size() / 2;
        std::copy(keys.begin(), keys.begin() + first, before.Keys.begin());
        before.Count = first;
        std::copy(keys.begin() + first, keys.end(), last.Keys.begin());
        last.Count = keys.size() - first;
        if (last.Count == 0) {
            leaves_.pop_back();
        }
    }
    std::vector<std::unique_ptr<Node>> level = std::move(leaves_);
    std::vector<std::size_t> sizes;
    std::vector<BoardKey> lows;
    for (const auto& node : level) {
        const auto& leaf = static_cast<const Leaf&>(*node);
        sizes.push_back(leaf.Count);
        lows.push_back(leaf.Keys[0]);
    }
    while (level.size() > 1) {
        std::vector<std::unique_ptr<Node>> parents;
        std::vector<std::size_t> parentSizes;
        std::vector<BoardKey> parentLows;
        const std::size_t count = NodesFor(level.size(), InnerMinimum);
        for (std::size_t i = 0, start = 0; i < count; ++i) {
            const std::size_t end = level.size() * (i + 1) / count;
            auto inner = std::make_unique<Inner>();
            for (std::size_t c = start; c < end; ++c) {
                inner->Children[inner->Count] = level[c].release();
                inner->Sizes[inner->Count] = sizes[c];
                inner->Lows[inner->Count] = lows[c];
                ++inner->Count;
            }
            parentSizes.push_back(inner->Total());
            parentLows.push_back(lows[start]);
            parents.push_back(std::move(inner));
            start = end;
        }
        level = std::move(parents);
        sizes = std::move(parentSizes);
        lows = std::move(parentLows);
    }
    tree.root_ = std::move(level.front());
    tree.size_ = size_;
    size_ = 0;
    return tree;
}

RankTree RankTree::FromSorted(const std::vector<BoardKey>& keys) {
    Builder builder;
    for (const BoardKey& key : keys) {
        builder.Add(key);
    }
    return builder.Finish();
}

struct RankTree::Step {
    Inner* Node;
    std::size_t Child;
};

RankTree::Leaf* RankTree::Descend(const BoardKey& key, std::vector<Step>& path) {
    Node* node = root_.get();
    while (!node->IsLeaf) {
        auto* inner = static_cast<Inner*>(node);
        const std::size_t child = inner->ChildFor(key);
        path.push_back({inner, child});
        node = inner->Children[child];
    }
    return static_cast<Leaf*>(node);
}

bool RankTree::Insert(const BoardKey& key) {
    // Walks down, then splits full nodes on the way back up.
    std::vector<Step> path;
    Leaf* leaf = Descend(key, path);
    auto* const end = leaf->Keys.begin() + leaf->Count;
    auto* const place = std::lower_bound(leaf->Keys.begin(), end, key, ListedBefore);
    if (place != end && *place == key) {
        return false;
    }
    std::copy_backward(place, end, end + 1);
    *place = key;
    ++leaf->Count;
    ++size_;
    for (const Step& step : path) {
        ++step.Node->Sizes[step.Child];
    }

    Node* overfull = leaf;
    for (std::size_t depth = path.size() + 1; depth-- > 0;) {
        if (overfull->Count <= (overfull->IsLeaf ? LeafCapacity : InnerCapacity)) {
            return true;
        }
        Node* right = nullptr;
        std::size_t rightSize = 0;
        BoardKey low;
        if (overfull->IsLeaf) {
            auto* full = static_cast<Leaf*>(overfull);
            auto* sibling = new Leaf();
            const std::size_t keep = full->Count / 2;
            std::copy(full->Keys.begin() + keep, full->Keys.begin() + full->Count,
                      sibling->Keys.begin());
            sibling->Count = full->Count - keep;
            full->Count = keep;
            right = sibling, rightSize = sibling->Count, low = sibling->Keys[0];
        } else {
            auto* full = static_cast<Inner*>(overfull);
            auto* sibling = new Inner();
            const std::size_t keep = full->Count / 2;
            for (std::size_t c = keep; c < full->Count; ++c) {
                sibling->Children[sibling->Count] = full->Children[c];
                sibling->Sizes[sibling->Count] = full->Sizes[c];
                sibling->Lows[sibling->Count] = full->Lows[c];
                ++sibling->Count;
            }
            full->Count = keep;
            right = sibling, rightSize = sibling->Total(), low = sibling->Lows[0];
        }
        if (depth == 0) {
            auto newRoot = std::make_unique<Inner>();
            const std::size_t leftSize = size_ - rightSize;
            newRoot->InsertChild(0, root_.release(), leftSize, low);
            newRoot->InsertChild(1, right, rightSize, low);
            root_ = std::move(newRoot);
            return true;
        }
        const Step& parent = path[depth - 1];
        parent.Node->Sizes[parent.Child] -= rightSize;
        parent.Node->InsertChild(parent.Child + 1, right, rightSize, low);
        overfull = parent.Node;
    }
    return true;
}

bool RankTree::Erase(const BoardKey& key) {
    std::vector<Step> path;
    Leaf* leaf = Descend(key, path);
    auto* const end = leaf->Keys.begin() + leaf->Count;
    auto* const place = std::lower_bound(leaf->Keys.begin(), end, key, ListedBefore);
    if (place == end || !(*place == key)) {
        return false;
    }
    std::copy(place + 1, end, place);
    --leaf->Count;
    --size_;
    for (const Step& step : path) {
        --step.Node->Sizes[step.Child];
    }

    // Refills a node that fell below its minimum from a sibling, or merges the two.
    for (std::size_t depth = path.size(); depth-- > 0;) {
        Inner& parent = *path[depth].Node;
        Node* child = parent.Children[path[depth].Child];
        if (child->Count >= (child->IsLeaf ? LeafMinimum : InnerMinimum)) {
            break;
        }
        const std::size_t i =
            path[depth].Child + 1 < parent.Count ? path[depth].Child : path[depth].Child - 1;
        Node* left = parent.Children[i];
        Node* right = parent.Children[i + 1];
        const std::size_t capacity = left->IsLeaf ? LeafCapacity : InnerCapacity;
        if (left->Count + right->Count <= capacity) {
            if (left->IsLeaf) {
                auto* l = static_cast<Leaf*>(left);
                auto* r = static_cast<Leaf*>(right);
                std::copy(r->Keys.begin(), r->Keys.begin() + r->Count, l->Keys.begin() + l->Count);
                l->Count += r->Count;
                r->Count = 0;
            } else {
                auto* l = static_cast<Inner*>(left);
                auto* r = static_cast<Inner*>(right);
                r->Lows[0] = parent.Lows[i + 1];
                for (std::size_t c = 0; c < r->Count; ++c) {
                    l->Children[l->Count] = r->Children[c];
                    l->Sizes[l->Count] = r->Sizes[c];
                    l->Lows[l->Count] = r->Lows[c];
                    ++l->Count;
                }
                r->Count = 0;  // its children live on in the left node
            }
            parent.Sizes[i] += parent.Sizes[i + 1];
            delete right;
            parent.RemoveChild(i + 1);
        } else if (left->Count < right->Count) {
            if (left->IsLeaf) {
                auto* l = static_cast<Leaf*>(left);
                auto* r = static_cast<Leaf*>(right);
                l->Keys[l->Count++] = r->Keys[0];
                std::copy(r->Keys.begin() + 1, r->Keys.begin() + r->Count, r->Keys.begin());
                --r->Count;
                parent.Lows[i + 1] = r->Keys[0];
                ++parent.Sizes[i];
                --parent.Sizes[i + 1];
            } else {
                auto* l = static_cast<Inner*>(left);
                auto* r = static_cast<Inner*>(right);
                const std::size_t moved = r->Sizes[0];
                l->Children[l->Count] = r->Children[0];
                l->Sizes[l->Count] = moved;
                l->Lows[l->Count] = parent.Lows[i + 1];
                ++l->Count;
                parent.Lows[i + 1] = r->Lows[1];
                r->RemoveChild(0);
                parent.Sizes[i] += moved;
                parent.Sizes[i + 1] -= moved;
            }
        } else {
            if (left->IsLeaf) {
                auto* l = static_cast<Leaf*>(left);
                auto* r = static_cast<Leaf*>(right);
                std::copy_backward(r->Keys.begin(), r->Keys.begin() + r->Count,
                                   r->Keys.begin() + r->Count + 1);
                r->Keys[0] = l->Keys[--l->Count];
                ++r->Count;
                parent.Lows[i + 1] = r->Keys[0];
                --parent.Sizes[i];
                ++parent.Sizes[i + 1];
            } else {
                auto* l = static_cast<Inner*>(left);
                auto* r = static_cast<Inner*>(right);
                const std::size_t last = l->Count - 1;
                const std::size_t moved = l->Sizes[last];
                r->Lows[0] = parent.Lows[i + 1];
                r->InsertChild(0, l->Children[last], moved, l->Lows[last]);
                parent.Lows[i + 1] = l->Lows[last];
                --l->Count;
                parent.Sizes[i] -= moved;
                parent.Sizes[i + 1] += moved;
            }
        }
    }
    if (!root_->IsLeaf && root_->Count == 1) {
        auto* inner = static_cast<Inner*>(root_.get());
        Node* only = inner->Children[0];
        inner->Count = 0;
        root_.reset(only);
    }
    return true;
}

std::size_t RankTree::CountBefore(const BoardKey& key) const {
    std::size_t before = 0;
    const Node* node = root_.get();
    while (!node->IsLeaf) {
        const auto* inner = static_cast<const Inner*>(node);
        const std::size_t child = inner->ChildFor(key);
        before = std::accumulate(inner->Sizes.begin(), inner->Sizes.begin() + child, before);
        node = inner->Children[child];
    }
    const auto* leaf = static_cast<const Leaf*>(node);
    return before + static_cast<std::size_t>(std::lower_bound(leaf->Keys.begin(),
                                                              leaf->Keys.begin() + leaf->Count, key,
                                                              ListedBefore) -
                                             leaf->Keys.begin());
}

std::size_t RankTree::CountAbove(std::int32_t coins) const {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    return CountBefore(BoardKey{coins, lowest, lowest});
}

std::vector<BoardKey> RankTree::Range(std::size_t offset, std::size_t count) const {
    std::vector<BoardKey> keys;
    if (offset >= size_) {
        return keys;
    }
    count = std::min(count, size_ - offset);
    keys.reserve(count);
    // Down to the leaf holding `offset`, keeping the way back up for the next leaves.
    struct Visit {
        const Inner* Node;
        std::size_t Child;
    };
    std::vector<Visit> path;
    const Node* node = root_.get();
    std::size_t skip = offset;
    while (!node->IsLeaf) {
        const auto* inner = static_cast<const Inner*>(node);
        std::size_t child = 0;
        while (skip >= inner->Sizes[child]) {
            skip -= inner->Sizes[child++];
        }
        path.push_back({inner, child});
        node = inner->Children[child];
    }
    while (true) {
        const auto* leaf = static_cast<const Leaf*>(node);
        for (std::size_t k = skip; k < leaf->Count && keys.size() < count; ++k) {
            keys.push_back(leaf->Keys[k]);
        }
        if (keys.size() == count) {
            return keys;
        }
        skip = 0;
        // The next leaf: up to the first node with a child further right, then down its left.
        while (path.back().Child + 1 == path.back().Node->Count) {
            path.pop_back();
        }
        ++path.back().Child;
        node = path.back().Node->Children[path.back().Child];
        while (!node->IsLeaf) {
            const auto* inner = static_cast<const Inner*>(node);
            path.push_back({inner, 0});
            node = inner->Children[0];
        }
    }
}

bool RankTree::Valid() const {
    // Checks the subtree under `node`, whose keys must lie in [low, high) where given; returns
    // its key count, or none when something is wrong. `depth` counts up to the leaves.
    struct Checker {
        int LeafDepth = -1;
        bool Fine = true;
        std::size_t Check(const Node* node, const BoardKey* low, const BoardKey* high, bool root,
                          int depth) {
            if (node->IsLeaf) {
                const auto* leaf = static_cast<const Leaf*>(node);
                if (LeafDepth < 0) {
                    LeafDepth = depth;
                }
                Fine = Fine && LeafDepth == depth && leaf->Count <= LeafCapacity &&
                       (root || leaf->Count >= LeafMinimum);
                for (std::size_t k = 0; k < leaf->Count; ++k) {
                    Fine = Fine && (k == 0 || ListedBefore(leaf->Keys[k - 1], leaf->Keys[k]));
                    Fine = Fine && (low == nullptr || !ListedBefore(leaf->Keys[k], *low));
                    Fine = Fine && (high == nullptr || ListedBefore(leaf->Keys[k], *high));
                }
                return leaf->Count;
            }
            const auto* inner = static_cast<const Inner*>(node);
            Fine = Fine && inner->Count <= InnerCapacity &&
                   (root ? inner->Count >= 2 : inner->Count >= InnerMinimum);
            std::size_t total = 0;
            for (std::size_t c = 0; c < inner->Count; ++c) {
                const BoardKey* childLow = c == 0 ? low : &inner->Lows[c];
                const BoardKey* childHigh = c + 1 < inner->Count ? &inner->Lows[c + 1] : high;
                const std::size_t size =
                    Check(inner->Children[c], childLow, childHigh, false, depth + 1);
                Fine = Fine && size == inner->Sizes[c];
                total += size;
            }
            return total;
        }
    } checker;
    const std::size_t total = checker.Check(root_.get(), nullptr, nullptr, true, 0);
    return checker.Fine && total == size_;
}

}  // namespace pokoran::ranking
