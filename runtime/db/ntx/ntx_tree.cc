// The B-tree of an NTX file: searching, walking in key order, inserting with
// page splits and removing with borrowing from and merging with neighbours.
#include <cstring>

#include "runtime/db/ntx/ntx_impl.h"

namespace kalvento::rt::db {

using namespace ntx;

// A binary search on each page finds lo, the number of items ordered before the target. On a
// branch the descent follows child lo, and low/high narrow to the keys beside it. A key shorter
// than keySize compares as a prefix. With an empty key and no `upper`, every comparison is equal,
// so the path ends at the leftmost leaf with idx 0.
void NtxFile::Impl::descend(std::string_view key, bool useRec, uint32_t recNo, Path* path,
                            bool upper) {
  checkUsable();
  path->clear();
  const size_t len = std::min(key.size(), static_cast<size_t>(header_.keySize));
  // The record number breaks ties only against a whole key; with a prefix, equal prefixes do not
  // mean equal entries.
  useRec = useRec && len == static_cast<size_t>(header_.keySize);
  uint32_t offset = header_.root;
  // The keys a page may hold lie between the keys beside its pointer in the
  // pages above; a page outside them belongs elsewhere (or twice) in the tree.
  const char* low = nullptr;
  const char* high = nullptr;
  for (int depth = 0;; ++depth) {
    // The depth bound stops a cycle of child pointers from looping forever.
    if (depth >= kMaxDepth)
      fault("Baum tiefer als " + std::to_string(kMaxDepth) + " Ebenen (Zyklus?)");
    const uint8_t* p = page(offset);
    // The root has no bounds. Every lower page must hold items that lie within low/high.
    if (depth > 0) checkChild(offset, p, low, high);
    int lo = 0, hi = count(p);
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = len == 0 ? 0 : std::memcmp(keyAt(p, mid), key.data(), len);
      // An item counts as before the target when its key prefix is smaller, or equal and either
      // `upper` is set or its record number is smaller. Example: keys A,B,B,C with target B give
      // lo=1, or lo=3 with upper.
      bool less = c < 0 || (c == 0 && (upper || (useRec && recAt(p, mid) < recNo)));
      if (less)
        lo = mid + 1;
      else
        hi = mid;
    }
    path->push_back({offset, lo});
    if (isLeaf(p)) return;
    // Only the side that exists is narrowed; the other keeps the bound inherited from above.
    if (lo > 0) low = keyAt(p, lo - 1);
    if (lo < count(p)) high = keyAt(p, lo);
    // Child lo lies between item lo-1 and item lo, which is why those two keys bound it.
    offset = child(p, lo);
  }
}

// Only the first and last key are compared, since a page read through page() has been validated to
// hold its keys in order. The bounds are inclusive because equal keys may sit on either side of a
// separator.
void NtxFile::Impl::checkChild(uint32_t offset, const uint8_t* p, const char* low,
                               const char* high) {
  const int n = count(p);
  if (n == 0) fault("Seite " + std::to_string(offset) + ": leere Seite unter einer Verzweigung");
  const size_t ks = static_cast<size_t>(header_.keySize);
  if ((low != nullptr && std::memcmp(keyAt(p, 0), low, ks) < 0) ||
      (high != nullptr && std::memcmp(keyAt(p, n - 1), high, ks) > 0)) {
    fault("Seite " + std::to_string(offset) +
          ": Schlüssel außerhalb der Grenzen ihres Verweises (Seite doppelt im Baum?)");
  }
}

bool NtxFile::Impl::settleForward(Path* path) {
  while (!path->empty() && path->back().idx >= count(page(path->back().page))) path->pop_back();
  return !path->empty();
}

bool NtxFile::Impl::settleOn(Path* path) {
  if (!header_.descending) return settleForward(path);
  // In descending order the entry before the lower-bound position comes next. Example: lo=2 on a
  // leaf gives item 1; lo=0 makes settleBackward climb to the separator before this child.
  path->back().idx -= 1;
  return settleBackward(path);
}

bool NtxFile::Impl::settleBackward(Path* path) {
  // Climbing from child j sets the parent's idx to j-1, the separator preceding that child; -1
  // there climbs on.
  while (!path->empty() && path->back().idx < 0) {
    path->pop_back();
    if (!path->empty()) path->back().idx -= 1;
  }
  return !path->empty();
}

bool NtxFile::Impl::stepForward(Path* path, bool walk) {
  Frame& top = path->back();
  const uint8_t* p = page(top.page);
  // On a branch, the entry after item idx is the leftmost leaf entry of child idx+1. On a leaf it
  // is item idx+1, or a separator above, found by settleForward.
  top.idx += 1;
  if (!isLeaf(p)) {
    uint32_t offset = child(p, top.idx);
    for (;;) {
      if (static_cast<int>(path->size()) >= kMaxDepth) fault("Baum zu tief (Zyklus?)");
      // enter() checks each page below a branch and, in a walk, counts it as met.
      const uint8_t* q = enter(offset, walk);
      path->push_back({offset, 0});
      if (isLeaf(q)) break;
      offset = child(q, 0);
    }
  }
  return settleForward(path);
}

bool NtxFile::Impl::stepBackward(Path* path, bool walk) {
  Frame& top = path->back();
  const uint8_t* p = page(top.page);
  if (!isLeaf(p)) {
    // Before item idx of a branch lies the last entry of child idx, reached through the rightmost
    // children.
    uint32_t offset = child(p, top.idx);
    for (;;) {
      if (static_cast<int>(path->size()) >= kMaxDepth) fault("Baum zu tief (Zyklus?)");
      const uint8_t* q = enter(offset, walk);
      int n = count(q);
      if (isLeaf(q)) {
        path->push_back({offset, n - 1});
        break;
      }
      path->push_back({offset, n});
      offset = child(q, n);
    }
  } else {
    // idx -1 makes settleBackward climb to the preceding separator.
    top.idx -= 1;
  }
  return settleBackward(path);
}

bool NtxFile::Impl::pathToFirst(Path* path) {
  // If the root is an empty leaf, idx 0 is already past its count and settleForward reports no
  // entry.
  descend(std::string_view(), false, 0, path);
  return settleForward(path);
}

bool NtxFile::Impl::pathToLast(Path* path) {
  checkUsable();
  path->clear();
  uint32_t offset = header_.root;
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxDepth)
      fault("Baum tiefer als " + std::to_string(kMaxDepth) + " Ebenen (Zyklus?)");
    // The root is read with page() because it sits below no branch and may be empty. An empty root
    // leaf gives idx -1, which settleBackward turns into no entry.
    const uint8_t* p = depth == 0 ? page(offset) : enter(offset, false);
    int n = count(p);
    if (isLeaf(p)) {
      path->push_back({offset, n - 1});
      break;
    }
    path->push_back({offset, n});
    offset = child(p, n);
  }
  return settleBackward(path);
}

bool NtxFile::Impl::entryEquals(const Path& path, std::string_view key, uint32_t recNo) {
  const uint8_t* p = page(path.back().page);
  int i = path.back().idx;
  // Only key.size() bytes are compared.
  return recAt(p, i) == recNo && std::memcmp(keyAt(p, i), key.data(), key.size()) == 0;
}

bool NtxFile::Impl::findExact(std::string_view key, uint32_t recNo, Path* path) {
  // The tie-breaking descent lands on the entry at once when equal keys are ordered by record
  // number.
  descend(key, true, recNo, path);
  if (settleForward(path) && entryEquals(*path, key, recNo)) return true;
  // Files of other writers may keep equal keys in another order: look at all.
  descend(key, false, 0, path);
  bool on = settleForward(path);
  while (on) {
    const uint8_t* p = page(path->back().page);
    int i = path->back().idx;
    if (std::memcmp(keyAt(p, i), key.data(), key.size()) != 0) break;
    if (recAt(p, i) == recNo) return true;
    on = stepForward(path);
  }
  // On failure the path is left empty rather than on some other entry.
  path->clear();
  return false;
}

// The common case of a leaf with room: the new item goes into the first free
// slot and only the offset table is reordered, as the classic writers do.
bool NtxFile::Impl::insertInLeaf(const Frame& at, std::string_view key, uint32_t recNo) {
  uint8_t* p = pageForChange(at.page);
  const int n = count(p);
  // With n equal to maxItems there is no free slot, and insertAt splits through decoded nodes
  // instead.
  if (n >= header_.maxItems) return false;
  uint8_t* table = p + 2;
  // Used slots are 0..n, since item n holds the right child, so n+1 is the first free one.
  // Example: n=3, idx=1: entries 1..3 move to 2..4, overwriting the free offset read here, and
  // entry 1 gets the new slot.
  const uint16_t slot = Get16(table + 2 * (n + 1));
  Put32(p + slot, 0);
  Put32(p + slot + 4, recNo);
  std::memcpy(p + slot + 8, key.data(), key.size());
  std::memmove(table + 2 * (at.idx + 1), table + 2 * at.idx,
               static_cast<size_t>(2 * (n + 1 - at.idx)));
  Put16(table + 2 * at.idx, slot);
  Put16(p, static_cast<uint32_t>(n + 1));
  return true;
}

// Removing from a leaf that stays at least half full (or is the root): the
// freed slot moves behind the used ones.
bool NtxFile::Impl::removeFromLeaf(const Frame& at, bool isRoot) {
  const uint8_t* cp = page(at.page);
  const int n = count(cp);
  // A non-root leaf must keep at least halfPage items, or the general path rebalances. The root
  // may shrink to zero.
  if (!isRoot && n - 1 < header_.halfPage) return false;
  uint8_t* p = pageForChange(at.page);
  uint8_t* table = p + 2;
  const uint16_t slot = Get16(table + 2 * at.idx);
  // Example: n=3, idx=0: entries 1..3 move to 0..2, and entry 3, the first free position once the
  // count drops, gets the removed slot.
  std::memmove(table + 2 * at.idx, table + 2 * (at.idx + 1), static_cast<size_t>(2 * (n - at.idx)));
  Put16(table + 2 * n, slot);
  Put16(p, static_cast<uint32_t>(n - 1));
  return true;
}

// path must be a descend() position at a leaf. A full page holds maxItems+1 items after the
// insert. The left keeps mid items, the right gets n-mid-1, and item mid is carried up with the
// new right page as its right child, to be inserted at the parent's idx. Example: n=5 gives left
// 2, right 2, one carried.
void NtxFile::Impl::insertAt(Path path, std::string_view key, uint32_t recNo) {
  if (insertInLeaf(path.back(), key, recNo)) return;
  const int ks = header_.keySize;
  std::string carryKey(key);
  uint32_t carryRec = recNo;
  uint32_t carryRight = 0;
  for (int level = static_cast<int>(path.size()) - 1; level >= 0; --level) {
    Node node = decode(path[level].page);
    node.insertItem(path[level].idx, carryKey, carryRec, carryRight, ks);
    if (node.n <= header_.maxItems) {
      encode(node, path[level].page);
      return;
    }
    // Split: the middle item moves up, the right half goes to a new page.
    const int mid = node.n / 2;
    Node right;
    right.n = node.n - mid - 1;
    right.child.assign(node.child.begin() + mid + 1, node.child.end());
    right.rec.assign(node.rec.begin() + mid + 1, node.rec.end());
    right.keys = node.keys.substr(static_cast<size_t>(mid + 1) * ks);
    carryKey = node.keys.substr(static_cast<size_t>(mid) * ks, static_cast<size_t>(ks));
    carryRec = node.rec[mid];
    node.n = mid;
    node.child.resize(static_cast<size_t>(mid) + 1);
    node.rec.resize(static_cast<size_t>(mid));
    node.keys.resize(static_cast<size_t>(mid) * ks);
    // The new page comes from the free list or from past the end of the file.
    uint32_t rightPage = allocPage();
    encode(node, path[level].page);
    encode(right, rightPage);
    carryRight = rightPage;
  }
  // The root split: a new root above the two halves.
  Node root;
  root.n = 1;
  root.child = {path[0].page, carryRight};
  root.rec = {carryRec};
  root.keys = carryKey;
  uint32_t rootPage = allocPage();
  encode(root, rootPage);
  // The header changed, so writePending must write it.
  header_.root = rootPage;
  headerDirty_ = true;
}

void NtxFile::Impl::removeAt(Path path) {
  const int ks = header_.keySize;
  Frame found = path.back();
  const uint8_t* p = page(found.page);
  if (!isLeaf(p)) {
    // An entry on a branch page is replaced by its predecessor, the last
    // entry of the leaf at the right end of its left subtree.
    uint32_t offset = child(p, found.idx);
    for (;;) {
      if (static_cast<int>(path.size()) >= kMaxDepth) fault("Baum zu tief (Zyklus?)");
      const uint8_t* q = page(offset);
      int n = count(q);
      if (isLeaf(q)) {
        if (n == 0)
          fault("Seite " + std::to_string(offset) + ": leere Blattseite unter einer Verzweigung");
        path.push_back({offset, n - 1});
        break;
      }
      path.push_back({offset, n});
      offset = child(q, n);
    }
    Node leaf = decode(path.back().page);
    Node branch = decode(found.page);
    int last = leaf.n - 1;
    branch.rec[found.idx] = leaf.rec[last];
    std::memcpy(&branch.keys[static_cast<size_t>(found.idx) * ks],
                &leaf.keys[static_cast<size_t>(last) * ks], static_cast<size_t>(ks));
    // eraseItem(last, last+1) drops the last item and the trailing child, both 0 on a leaf,
    // keeping n+1 children.
    leaf.eraseItem(last, last + 1, ks);
    encode(branch, found.page);
    encode(leaf, path.back().page);
  } else {
    // The in-place removal keeps the slot layout when no rebalance is due. Otherwise the item is
    // erased through a decoded node, and fixUnderflow checks the page.
    if (removeFromLeaf(found, path.size() == 1)) return;
    Node leaf = decode(found.page);
    leaf.eraseItem(found.idx, found.idx + 1, ks);
    encode(leaf, found.page);
  }
  fixUnderflow(path);
}

// This walks up from the page that lost an item. A level below halfPage first borrows one item
// through the parent from the left neighbour, then from the right; each needs more than half.
// Failing both, it merges with a neighbour and their separator, which takes an item from the
// parent, so the loop moves to the parent level. Level 0, the root, is never rebalanced.
void NtxFile::Impl::fixUnderflow(Path& path) {
  const int ks = header_.keySize;
  const int half = header_.halfPage;
  for (int level = static_cast<int>(path.size()) - 1; level > 0; --level) {
    uint32_t offset = path[level].page;
    Node node = decode(offset);
    // Once a page holds enough, the levels above lost nothing.
    if (node.n >= half) break;
    uint32_t parentPage = path[level - 1].page;
    Node parent = decode(parentPage);
    int j = path[level - 1].idx;  // this page is the parent's child j
    if (parent.n == 0) break;     // a branch page of other writers with no key: no neighbour
    const bool leaf = node.child[0] == 0;
    auto neighbour = [&](uint32_t at) {
      Node other = decode(at);
      // A neighbour must be a leaf exactly when this page is.
      if ((other.child[0] == 0) != leaf)
        fault("Seite " + std::to_string(at) + ": Blattseiten auf verschiedenen Ebenen");
      return other;
    };
    auto sepKey = [&](int i) {
      return std::string_view(parent.keys).substr(static_cast<size_t>(i) * ks, ks);
    };
    if (j > 0) {
      uint32_t leftPage = parent.child[j - 1];
      Node left = neighbour(leftPage);
      if (left.n > half) {
        // Borrow through the parent from the left neighbour.
        node.keys.insert(0, sepKey(j - 1));
        node.rec.insert(node.rec.begin(), parent.rec[j - 1]);
        // The left neighbour's rightmost child moves across, keeping n+1 children on both pages.
        // Example: parent separator S, left [a b c], node [x] become parent c, left [a b], node [S
        // x].
        node.child.insert(node.child.begin(), left.child.back());
        ++node.n;
        std::memcpy(&parent.keys[static_cast<size_t>(j - 1) * ks],
                    &left.keys[static_cast<size_t>(left.n - 1) * ks], static_cast<size_t>(ks));
        parent.rec[j - 1] = left.rec.back();
        left.eraseItem(left.n - 1, left.n, ks);
        encode(left, leftPage);
        encode(node, offset);
        encode(parent, parentPage);
        return;
      }
    }
    if (j < parent.n) {
      uint32_t rightPage = parent.child[j + 1];
      Node right = neighbour(rightPage);
      if (right.n > half) {
        // Borrow through the parent from the right neighbour.
        node.keys.append(sepKey(j));
        node.rec.push_back(parent.rec[j]);
        // The right neighbour's first child moves across with the separator, mirroring the left
        // case.
        node.child.push_back(right.child.front());
        ++node.n;
        std::memcpy(&parent.keys[static_cast<size_t>(j) * ks], right.keys.data(),
                    static_cast<size_t>(ks));
        parent.rec[j] = right.rec.front();
        // This drops the first item and the first child, the one that moved to the node.
        right.eraseItem(0, 0, ks);
        encode(right, rightPage);
        encode(node, offset);
        encode(parent, parentPage);
        return;
      }
    }
    // Merge with a neighbour and the separator between them.
    int sep = j > 0 ? j - 1 : j;
    uint32_t leftPage = parent.child[sep];
    uint32_t rightPage = parent.child[sep + 1];
    Node left = sep == j ? node : neighbour(leftPage);
    Node right = sep == j ? neighbour(rightPage) : node;
    // Neither neighbour had more than half, so the sum fits maxItems unless the pages are damaged.
    if (left.n + 1 + right.n > header_.maxItems) fault("Seiten zu voll zum Zusammenlegen");
    left.keys.append(sepKey(sep));
    left.rec.push_back(parent.rec[sep]);
    left.keys.append(right.keys);
    left.rec.insert(left.rec.end(), right.rec.begin(), right.rec.end());
    left.child.insert(left.child.end(), right.child.begin(), right.child.end());
    left.n += 1 + right.n;
    // This removes the separator and the pointer to the right page, which then goes on the free
    // list.
    parent.eraseItem(sep, sep + 1, ks);
    encode(left, leftPage);
    freePage(rightPage);
    encode(parent, parentPage);
  }
  // A root left without entries hands over to its only child.
  const uint8_t* root = page(header_.root);
  // After merges the root can be a branch with no items and one child, which becomes the root. An
  // empty leaf root stays as the empty tree.
  if (count(root) == 0 && !isLeaf(root)) {
    uint32_t old = header_.root;
    header_.root = child(root, 0);
    headerDirty_ = true;
    freePage(old);
  }
}

}  // namespace kalvento::rt::db
