// What reading an NTX file checks as it goes: a root that reaches the file's
// pages, pages below branches that are not empty, and walks of the cursor
// that meet keys in order, each page and each record once.
#include <cstring>

#include "runtime/db/ntx/ntx_impl.h"

namespace kalvento::rt::db {

using namespace ntx;

namespace {

// Record numbers below this are counted in a bit vector (at most 16 MB);
// larger ones, which only a damaged file holds, in a set.
constexpr uint32_t kWalkRecordBits = 1u << 27;

}  // namespace

void NtxFile::Impl::checkRootReach() {
  // The depth of the tree, down its left edge.
  int depth = 1;
  for (uint32_t offset = header_.root;; ++depth) {
    if (depth > kMaxDepth) fault("Baum tiefer als " + std::to_string(kMaxDepth) + " Ebenen");
    const uint8_t* p = page(offset);
    if (isLeaf(p)) break;
    offset = child(p, 0);
  }
  // The most pages a tree of that depth can have, against the pages of the
  // file; what the tree cannot hold must be on the free list.
  uint64_t reach = 0;
  uint64_t level = 1;
  for (int d = 0; d < depth && reach < fileSize_; ++d) {
    reach += level;
    level *= static_cast<uint64_t>(header_.maxItems) + 1;
  }
  const uint64_t pages = fileSize_ / kPageSize - 1;
  if (pages <= reach) {
    rootChecked_ = true;
    return;
  }
  const uint64_t needFree = pages - reach;
  uint64_t freeCount = 0;
  for (uint32_t offset = header_.freePage; offset != 0 && freeCount < needFree; ++freeCount) {
    if (!pageOffsetOk(offset))
      fault("freie Seite " + std::to_string(offset) + " außerhalb der Datei");
    offset = Get32(rawPage(offset));
  }
  if (freeCount < needFree) {
    fault("Wurzelseite " + std::to_string(header_.root) + ": der Baum darunter fasst höchstens " +
          std::to_string(reach) + " der " + std::to_string(pages) +
          " Seiten der Datei (eine Seite mitten im Baum als Wurzel?)");
  }
  rootChecked_ = true;
}

const uint8_t* NtxFile::Impl::enter(uint32_t offset, bool walk) {
  const uint8_t* p = page(offset);
  if (count(p) == 0) {
    fault("Seite " + std::to_string(offset) + ": leere Seite unter einer Verzweigung");
  }
  if (walk) {
    if (!walkPages_.insert(offset / kPageSize)) {
      fault("Seite " + std::to_string(offset) + " im Durchlauf zweimal erreicht");
    }
  }
  return p;
}

void NtxFile::Impl::walkStart(int direction, bool withCurrentEntry) {
  walkPages_.clear();
  walkRecords_.clear();
  walkFarRecords_.clear();
  walkDirection_ = direction;
  walkGeneration_ = generation_;
  for (const Frame& f : cursor_) walkPages_.insert(f.page / kPageSize);
  if (withCurrentEntry && !eof_) {
    if (curRec_ < kWalkRecordBits) {
      walkRecords_.insert(curRec_);
    } else {
      walkFarRecords_.insert(curRec_);
    }
  }
}

void NtxFile::Impl::walkMeet(const uint8_t* p, int i) {
  const uint32_t rec = recAt(p, i);
  // Neighbours on one page are in order (the page was checked when read).
  const bool ascending = (walkDirection_ > 0) != header_.descending;
  const int c = cursor_.back().page == curPage_
                    ? 0
                    : std::memcmp(keyAt(p, i), curKey_.data(), curKey_.size());
  if (ascending ? c < 0 : c > 0) {
    fault("Seite " + std::to_string(cursor_.back().page) + ": Satz " + std::to_string(rec) +
          " steht nicht in Schlüsselfolge hinter Satz " + std::to_string(curRec_));
  }
  const bool first =
      rec < kWalkRecordBits ? walkRecords_.insert(rec) : walkFarRecords_.insert(rec).second;
  if (!first) fault("Satz " + std::to_string(rec) + " mehrfach im Index");
}

}  // namespace kalvento::rt::db
