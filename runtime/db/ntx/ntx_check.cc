// Verifying a whole NTX file for the table tool's check command.
#include <cstring>
#include <unordered_set>

#include "runtime/db/ntx/ntx_impl.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {

using namespace ntx;

namespace {

// Caps the fault list so a badly damaged file yields a bounded report. add() still clears ok for
// every later fault, and walk() stops descending once the cap is reached.
constexpr size_t kMaxFaults = 50;

// Carries state across one check: the tree pages seen, the record numbers seen, the depth of the
// first leaf and the previous entry in key order. walk() must run before walkFreeList(), which
// compares free pages against the tree's pages.
class Checker {
 public:
  Checker(NtxFile::Impl& impl, bool strictFill, NtxCheckResult* result)
      : impl_(impl), strictFill_(strictFill), result_(result) {}

  void add(const std::string& fault) {
    result_->ok = false;
    if (result_->faults.size() < kMaxFaults) result_->faults.push_back(fault);
  }

  // Walks the subtree at `offset` in key order.
  void walk(uint32_t offset, int depth, bool isRoot) {
    if (result_->faults.size() >= kMaxFaults) return;
    if (depth >= kMaxDepth) {
      add("Baum tiefer als " + std::to_string(kMaxDepth) + " Ebenen");
      return;
    }
    // An offset already inserted is reached from two places. Returning here keeps a cycle from
    // looping.
    if (!pages_.insert(offset).second) {
      add("Seite " + std::to_string(offset) + " mehrfach im Baum (Zyklus)");
      return;
    }
    const uint8_t* p;
    try {
      // page() throws RuntimeError for an offset or page it rejects; the message is recorded and
      // this subtree is skipped.
      p = impl_.page(offset);
    } catch (const RuntimeError& e) {
      add(e.operation());
      return;
    }
    // Copy what is needed: walking the children may evict nothing, but keep
    // the loop independent of the page buffer anyway.
    const int n = impl_.count(p);
    const bool leaf = impl_.isLeaf(p);
    // An empty non-root page is always a fault, and an underfull one only in strict mode. With
    // halfPage 10, n 0 is reported always, while n 4 is reported only with strictFill.
    if (!isRoot && n < impl_.header_.halfPage && (strictFill_ || n == 0)) {
      add("Seite " + std::to_string(offset) + ": nur " + std::to_string(n) + " Einträge");
    }
    if (leaf) {
      // The first leaf reached fixes the expected depth, and every later leaf must match it.
      if (leafDepth_ < 0) leafDepth_ = depth;
      else if (leafDepth_ != depth) {
        add("Blattseite " + std::to_string(offset) + " auf Ebene " + std::to_string(depth) + " statt " +
            std::to_string(leafDepth_));
      }
    }
    // n keys sit between n + 1 child slots, so the loop also reads child n.
    std::vector<uint32_t> kids(static_cast<size_t>(n) + 1);
    std::vector<uint32_t> recs(static_cast<size_t>(n));
    std::string keys(static_cast<size_t>(n) * impl_.header_.keySize, '\0');
    const size_t ks = static_cast<size_t>(impl_.header_.keySize);
    for (int k = 0; k <= n; ++k) {
      kids[k] = impl_.child(p, k);
      if (k < n) {
        recs[k] = impl_.recAt(p, k);
        std::memcpy(&keys[k * ks], impl_.keyAt(p, k), ks);
      }
    }
    // In-order traversal: child k comes before key k and the last child after the last key, so
    // visit() sees keys in ascending order.
    for (int k = 0; k <= n; ++k) {
      if (!leaf) walk(kids[k], depth + 1, false);
      if (k < n) visit(offset, std::string_view(keys).substr(k * ks, ks), recs[k]);
    }
  }

  void visit(uint32_t offset, std::string_view key, uint32_t rec) {
    ++result_->entries;
    if (rec == 0) add("Seite " + std::to_string(offset) + ": Eintrag ohne Satznummer");
    if (havePrev_) {
      int c = std::memcmp(prevKey_.data(), key.data(), key.size());
      // Equal keys need strictly rising record numbers. After (ABC, 7), (ABC, 5) is out of order,
      // while (ABC, 9) is in order but is a fault in a unique index.
      if (c > 0 || (c == 0 && prevRec_ >= rec)) {
        add("Seite " + std::to_string(offset) + ": Satz " + std::to_string(rec) +
            " steht nicht in Schlüsselfolge hinter Satz " + std::to_string(prevRec_));
      } else if (c == 0 && impl_.header_.unique) {
        add("eindeutiger Index mit Schlüssel doppelt (Sätze " + std::to_string(prevRec_) + " und " +
            std::to_string(rec) + ")");
      }
    }
    havePrev_ = true;
    prevKey_.assign(key);
    prevRec_ = rec;
    // A record number may appear once in the whole tree, whatever its key.
    if (!records_.insert(rec).second) add("Satz " + std::to_string(rec) + " mehrfach im Index");
  }

  void walkFreeList() {
    uint32_t offset = impl_.header_.freePage;
    std::unordered_set<uint32_t> seen;
    // A zero pointer ends the list. Each offset is checked before rawPage reads it, and a repeated
    // offset ends the walk.
    while (offset != 0) {
      if (!impl_.pageOffsetOk(offset)) {
        add("freie Seite " + std::to_string(offset) + " außerhalb der Datei");
        return;
      }
      if (pages_.count(offset) != 0) add("freie Seite " + std::to_string(offset) + " ist auch im Baum");
      if (!seen.insert(offset).second) {
        add("Liste freier Seiten im Kreis bei " + std::to_string(offset));
        return;
      }
      // The first four bytes of a free page hold the offset of the next free page.
      offset = Get32(impl_.rawPage(offset));
    }
  }

  const std::unordered_set<uint32_t>& records() const { return records_; }

 private:
  NtxFile::Impl& impl_;
  bool strictFill_;
  NtxCheckResult* result_;
  std::unordered_set<uint32_t> pages_;
  std::unordered_set<uint32_t> records_;
  int leafDepth_ = -1;
  bool havePrev_ = false;
  std::string prevKey_;
  uint32_t prevRec_ = 0;
};

}  // namespace

NtxCheckResult NtxFile::check(uint32_t expectedRecords, bool strictFill) {
  // Faults from the interrupted mark and from checkRootReach are recorded rather than thrown, so
  // the tree walk still runs.
  NtxOperation op(*impl_);
  NtxCheckResult result;
  Checker checker(*impl_, strictFill, &result);
  if (impl_->interrupted_) {
    checker.add(
        "unvollständig geschrieben (ein Programm wurde beim Schreiben beendet), bitte neu "
        "aufbauen");
  }
  try {
    impl_->checkRootReach();
  } catch (const RuntimeError& e) {
    checker.add(e.operation());
  }
  checker.walk(impl_->header_.root, 0, true);
  checker.walkFreeList();
  // An expectedRecords of 0 skips the record-range checks. With 100 expected, a record 105 in the
  // tree is reported.
  if (expectedRecords > 0) {
    uint32_t missing = 0, firstMissing = 0;
    for (uint32_t rec : checker.records()) {
      if (rec > expectedRecords) {
        checker.add("Satz " + std::to_string(rec) + " hinter dem letzten Satz " + std::to_string(expectedRecords));
      }
    }
    // A unique index holds only the first record of each key.
    if (!impl_->header_.unique) {
      for (uint32_t rec = 1; rec <= expectedRecords; ++rec) {
        // missing++ == 0 holds only for the first gap. With records 3, 4 and 9 missing,
        // firstMissing is 3, missing ends at 3, and one fault is added.
        if (checker.records().count(rec) == 0 && missing++ == 0) firstMissing = rec;
      }
      if (missing > 0) {
        checker.add(missing == 1 ? "Satz " + std::to_string(firstMissing) + " fehlt im Index"
                                 : std::to_string(missing) +
                                       " Sätze fehlen im Index, der erste ist Satz " +
                                       std::to_string(firstMissing));
      }
    }
  }
  return result;
}

}  // namespace kalvento::rt::db
