/*
 * Decodes, validates and encodes the 1024-byte header page of an NTX file. ParseDefinition checks
 * the signature and the key and page geometry, then reads the expression, the flags and an
 * optional condition. ParseHeader adds the checks against the file size and the root and free-page
 * offsets. WriteHeader produces the page from an NtxHeader, and NewHeader fills in the geometry
 * for a new file. Faults come back as text, and an empty string means the header is sound.
 */
#include "runtime/db/ntx/ntx_format.h"

namespace kalvento::rt::db::ntx {
namespace {

// A NUL-terminated text inside [p, p + max); false if no NUL is there.
bool ReadText(const uint8_t* p, int max, std::string* out) {
  // The search is bounded by max, so a field without a terminator is never read past.
  const void* nul = std::memchr(p, 0, static_cast<size_t>(max));
  if (nul == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
  return true;
}

bool PageOffsetOk(uint32_t offset, uint64_t fileSize) {
  // Page 0 is the header, so valid offsets start at kPageSize, and the sum is widened to avoid
  // overflow near 2^32. With a fileSize of 3072, offsets 1024 and 2048 pass and 3072 fails.
  return offset >= kPageSize && offset % kPageSize == 0 && uint64_t{offset} + kPageSize <= fileSize;
}

}  // namespace

std::string ParseDefinition(const uint8_t* page, NtxHeader* h) {
  h->signature = Get16(page);
  int flags = h->signature & 0xFF;
  int high = h->signature >> 8;
  // 0x06 (bits 1-2) marks an NTX file, bit 0 a FOR condition, bit 4 the new
  // lock offset; 0x03 is the older format with the same layout.
  bool known = (flags & 0x06) == 0x06 || flags == 0x03;
  if (!known || high > 1) {
    return "unbekannte Kennung " + std::to_string(h->signature);
  }
  h->version = Get16(page + 2);
  h->root = Get32(page + 4);
  h->freePage = Get32(page + 8);
  h->itemSize = Get16(page + 12);
  h->keySize = Get16(page + 14);
  h->keyDecimals = Get16(page + 16);
  h->maxItems = Get16(page + 18);
  h->halfPage = Get16(page + 20);
  if (h->keySize < 1 || h->keySize > kMaxKeySize) {
    return "Schlüssellänge " + std::to_string(h->keySize) + " außerhalb 1 bis " +
           std::to_string(kMaxKeySize);
  }
  // Each item is the key plus 8 further bytes.
  if (h->itemSize != h->keySize + 8) return "Eintragslänge " + std::to_string(h->itemSize) + " passt nicht zur Schlüssellänge";
  // Decimals must be fewer than the key's bytes, unless they are 0.
  if (h->keyDecimals >= h->keySize && h->keyDecimals != 0) {
    return "Dezimalstellen " + std::to_string(h->keyDecimals) + " zu groß";
  }
  // The offset table and max + 1 slots must fit the page.
  if (h->maxItems < 2 ||
      FirstSlotOffset(h->maxItems) + (h->maxItems + 1) * h->itemSize > static_cast<int>(kPageSize)) {
    return "Einträge je Seite " + std::to_string(h->maxItems) + " passen nicht in eine Seite";
  }
  // halfPage may be at most half of maxItems.
  if (h->halfPage < 1 || h->halfPage > h->maxItems / 2) {
    return "halbe Seite " + std::to_string(h->halfPage) + " passt nicht zu " + std::to_string(h->maxItems);
  }
  if (!ReadText(page + kExpressionOffset, 256, &h->expression)) return "Schlüsselausdruck ohne Ende";
  if (h->expression.empty()) return "Schlüsselausdruck leer";
  h->unique = page[kUniqueOffset] != 0;
  h->descending = Get16(page + kDescendingOffset) != 0;
  h->writing = std::memcmp(page + kWritingMarkOffset, kWritingMark, sizeof kWritingMark) == 0;
  h->condition.clear();
  // A condition is read only when flag bit 0 is set.
  if ((flags & 0x01) != 0 && !ReadText(page + kConditionOffset, 256, &h->condition)) {
    return "Bedingung ohne Ende";
  }
  return {};
}

std::string ParseHeader(const uint8_t* page, uint64_t fileSize, NtxHeader* h) {
  std::string problem = ParseDefinition(page, h);
  if (!problem.empty()) return problem;
  // The file needs at least the header page and one tree page.
  if (fileSize < 2 * kPageSize) return "Datei zu kurz (" + std::to_string(fileSize) + " Bytes)";
  if (!PageOffsetOk(h->root, fileSize)) return "Wurzelseite " + std::to_string(h->root) + " außerhalb der Datei";
  if (h->freePage != 0 && !PageOffsetOk(h->freePage, fileSize)) {
    return "freie Seite " + std::to_string(h->freePage) + " außerhalb der Datei";
  }
  return {};
}

void WriteHeader(const NtxHeader& h, uint8_t* page) {
  // Zeroing terminates both texts and leaves the writing mark clear unless h.writing is set.
  std::memset(page, 0, kPageSize);
  Put16(page, h.signature);
  Put16(page + 2, h.version);
  Put32(page + 4, h.root);
  Put32(page + 8, h.freePage);
  Put16(page + 12, static_cast<uint32_t>(h.itemSize));
  Put16(page + 14, static_cast<uint32_t>(h.keySize));
  Put16(page + 16, static_cast<uint32_t>(h.keyDecimals));
  Put16(page + 18, static_cast<uint32_t>(h.maxItems));
  Put16(page + 20, static_cast<uint32_t>(h.halfPage));
  // Cutting at 255 leaves a NUL within the 256 bytes that ReadText scans; the condition is cut the
  // same way.
  std::memcpy(page + kExpressionOffset, h.expression.data(), std::min<size_t>(h.expression.size(), 255));
  page[kUniqueOffset] = h.unique ? 1 : 0;
  Put16(page + kDescendingOffset, h.descending ? 1 : 0);
  if (h.writing) std::memcpy(page + kWritingMarkOffset, kWritingMark, sizeof kWritingMark);
  if ((h.signature & 0x01) != 0) {
    std::memcpy(page + kConditionOffset, h.condition.data(), std::min<size_t>(h.condition.size(), 255));
  }
}

NtxHeader NewHeader(const std::string& expression, int keySize, int keyDecimals, bool unique) {
  NtxHeader h;
  // Signature 6 carries no condition bit and no new-lock bit.
  h.signature = 6;
  h.version = 1;
  h.keySize = keySize;
  h.itemSize = keySize + 8;
  h.keyDecimals = keyDecimals;
  h.halfPage = HalfPageFor(keySize);
  // Twice halfPage, so ParseDefinition's halfPage check holds for new files.
  h.maxItems = 2 * h.halfPage;
  h.expression = expression;
  h.unique = unique;
  return h;
}

}  // namespace kalvento::rt::db::ntx
