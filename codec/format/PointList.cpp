/*
 * Holds the progress table as a linked list kept in ascending x with no x or y repeated, and maps
 * it both ways by linear interpolation and extrapolation. It stores the table as differences going
 * down from a top point whose y is 0xFFFF. A short table is read by inserting each point into the
 * list; a long one is checked against tables of every x and y, then built in one pass in x order.
 */
#include "codec/format/PointList.h"

#include <new>

#include "codec/format/VarUInt.h"

namespace ov {
namespace {

constexpr std::uint32_t kPointLimit = 0x10000;
// Up to this many pairs the list itself is searched.
constexpr std::uint32_t kShortTable = 64;

// y = from + trunc(slope * distance), clamped to the 16-bit range before conversion.
std::uint16_t Along(double from, double slope, double distance) {
  double v = slope * distance;
  // Truncates the product toward zero, so -2.7 becomes -2 and 2.7 becomes 2, before adding the
  // start.
  v = v < 0 ? -static_cast<double>(static_cast<std::int64_t>(-v)) : static_cast<double>(static_cast<std::int64_t>(v));
  v += from;
  return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<std::uint16_t>(v);
}

// Both directions of the mapping in one place: `key` and `value` select x->y or y->x. A
// point between two others is interpolated linearly, one outside them extrapolated along
// the nearest two. The neighbours are found by key value, so the inverse works on a list
// that is not monotone.
template <class Key, class Value>
int Map(const PointNode* head, std::uint32_t count, std::uint16_t at, std::uint16_t* out, Key key, Value value) {
  // A line needs two points.
  if (count < 2) return 51;
  const PointNode* lower = nullptr;  // largest key below `at`
  const PointNode* upper = nullptr;  // smallest key above `at`
  for (const PointNode* p = head; p; p = p->next) {
    if (key(p) == at) {
      *out = value(p);
      return 0;
    }
    if (key(p) < at && (!lower || key(p) > key(lower))) lower = p;
    if (key(p) > at && (!upper || key(p) < key(upper))) upper = p;
  }
  // The next key beyond `of` in the given direction; with at least two distinct keys it exists for
  // the outermost point.
  auto neighbour = [&](const PointNode* of, bool below) {
    const PointNode* best = nullptr;
    for (const PointNode* p = head; p; p = p->next) {
      if (below ? key(p) < key(of) && (!best || key(p) > key(best))
                : key(p) > key(of) && (!best || key(p) < key(best)))
        best = p;
    }
    return best;
  };
  if (lower && upper) {
    // Example: keys 0 and 100 with values 0 and 50, at 30: t = 0.3, so 0 + trunc(0.3 * 50) = 15.
    const double t = static_cast<double>(at - key(lower)) / static_cast<double>(key(upper) - key(lower));
    *out = Along(value(lower), t, static_cast<double>(value(upper)) - value(lower));
  } else if (lower) {
    const PointNode* k = neighbour(lower, true);
    // Beyond the largest key: the line through the two largest keys.
    const double slope = (static_cast<double>(value(lower)) - value(k)) / (static_cast<double>(key(lower)) - key(k));
    *out = Along(value(lower), slope, static_cast<double>(at) - key(lower));
  } else {
    const PointNode* k = neighbour(upper, false);
    // Below the smallest key: the line through the two smallest, followed backwards; keys 10 and
    // 20 with values 100 and 200, at 5, give slope 10 and 100 + trunc(-10 * 5) = 50.
    const double slope = (static_cast<double>(value(k)) - value(upper)) / (static_cast<double>(key(k)) - key(upper));
    *out = Along(value(upper), -slope, static_cast<double>(key(upper)) - at);
  }
  return 0;
}

std::uint16_t X(const PointNode* p) { return p->x; }
std::uint16_t Y(const PointNode* p) { return p->y; }

}  // namespace

void PointList::Clear() {
  while (head) {
    PointNode* next = head->next;
    delete head;
    head = next;
  }
  count = 0;
}

int PointList::Insert(std::uint16_t x, std::uint16_t y) {
  for (const PointNode* p = head; p; p = p->next) {
    // The same point again is accepted with no change; a point sharing only x or only y is
    // refused, keeping the list a one-to-one map.
    if (p->y == y) return p->x == x ? 0 : 52;
    if (p->x == x) return p->y == y ? 0 : 52;
  }
  auto* node = new (std::nothrow) PointNode();
  if (node == nullptr) return 1;
  node->x = x;
  node->y = y;
  // Finds the first node with a larger x; an equal x has already returned above, so the order
  // stays strictly ascending.
  PointNode** at = &head;
  while (*at && (*at)->x < x) at = &(*at)->next;
  node->next = *at;
  *at = node;
  ++count;
  return 0;
}

int PointList::RemoveAt(std::uint32_t n) {
  if (n >= count) return 51;
  PointNode** at = &head;
  for (std::uint32_t i = 0; i < n; ++i) at = &(*at)->next;
  PointNode* gone = *at;
  *at = gone->next;
  delete gone;
  --count;
  return 0;
}

int PointList::GetAt(std::uint32_t n, std::uint16_t* x, std::uint16_t* y) const {
  if (n >= count) return 51;
  const PointNode* p = head;
  for (std::uint32_t i = 0; i < n; ++i) p = p->next;
  *x = p->x;
  *y = p->y;
  return 0;
}

int PointList::MapXToY(std::uint16_t x, std::uint16_t* y) const { return Map(head, count, x, y, X, Y); }

int PointList::MapYToX(std::uint16_t y, std::uint16_t* x) const { return Map(head, count, y, x, Y, X); }

int WritePointList(const PointList& list, ByteStream& sink) {
  if (list.count == 0) return 51;
  std::uint16_t lastX = 0, lastY = 0;
  int status = list.GetAt(list.count - 1, &lastX, &lastY);
  if (status) return status;
  std::uint16_t topX = lastX;
  std::uint32_t below = list.count - 1;
  // When the largest-x point lies below the top, the top x is extrapolated for y 0xFFFF and all
  // points are written beneath it; otherwise that point is the top and the rest lie beneath. With
  // a single point below the top, MapYToX returns 51.
  if (lastY < 0xFFFF) {
    status = list.MapYToX(0xFFFF, &topX);
    if (status) return status;
    below = list.count;
  }
  WriteVarUInt(sink, below);
  WriteVarUInt(sink, topX);
  std::uint16_t prevX = topX, prevY = 0xFFFF;
  for (std::uint32_t i = below; i-- > 0;) {
    std::uint16_t x = 0, y = 0;
    status = list.GetAt(i, &x, &y);
    if (status) return status;
    // Differences wrap to 16 bits: from (500, 0xFFFF) down to (300, 40000) the pair is 200, 25535.
    WriteVarUInt(sink, static_cast<std::uint16_t>(prevX - x));
    WriteVarUInt(sink, static_cast<std::uint16_t>(prevY - y));
    prevX = x;
    prevY = y;
  }
  return sink.error;
}

int ReadPointList(ByteStream& payload, PointList* list) {
  list->Clear();
  payload.error = 0;
  const std::uint32_t n = ReadVarUInt(payload);
  if (payload.error) return payload.error;
  // 65536 distinct x values exist, so no table holds more pairs than that minus the top.
  if (n == 0 || n >= kPointLimit) return 4;
  const std::uint32_t topX = ReadVarUInt(payload);
  if (payload.error) return payload.error;
  // The top x is kept only to 16 bits, and 0 is refused.
  if (static_cast<std::uint16_t>(topX) == 0) return 4;
  if (n <= kShortTable) {
    int status = list->Insert(static_cast<std::uint16_t>(topX), 0xFFFF);
    std::uint16_t x = static_cast<std::uint16_t>(topX), y = 0xFFFF;
    // n pairs follow the top, so the list gets up to n + 1 points; reading stops at the first
    // refused point.
    for (std::uint32_t i = 0; i < n && status == 0; ++i) {
      const std::uint32_t dx = ReadVarUInt(payload);
      const std::uint32_t dy = ReadVarUInt(payload);
      if (payload.error) return payload.error;
      x = static_cast<std::uint16_t>(x - dx);
      y = static_cast<std::uint16_t>(y - dy);
      status = list->Insert(x, y);
    }
    return status;
  }
  // A long table is checked against tables of every x and y value rather than against
  // the list, so that it costs linear time; the list is then built in x order.
  auto* yOfX = AllocateArray<std::uint32_t>(kPointLimit);
  auto* yUsed = AllocateArray<std::uint8_t>(kPointLimit);
  if (yOfX == nullptr || yUsed == nullptr) {
    Release(yOfX);
    Release(yUsed);
    return 1;
  }
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  for (std::uint32_t i = 0; i < kPointLimit; ++i) {
    yOfX[i] = kNone;
    yUsed[i] = 0;
  }
  // The same rule as Insert: a repeated point passes, and a point reusing an x or a y with another
  // partner is 52.
  auto add = [&](std::uint16_t x, std::uint16_t y) {
    if (yOfX[x] != kNone) return yOfX[x] == y ? 0 : 52;
    if (yUsed[y]) return 52;
    yOfX[x] = y;
    yUsed[y] = 1;
    return 0;
  };
  std::uint16_t x = static_cast<std::uint16_t>(topX), y = 0xFFFF;
  int status = add(x, y);
  for (std::uint32_t i = 0; i < n && status == 0; ++i) {
    const std::uint32_t dx = ReadVarUInt(payload);
    const std::uint32_t dy = ReadVarUInt(payload);
    if (payload.error) {
      status = payload.error;
      break;
    }
    x = static_cast<std::uint16_t>(x - dx);
    y = static_cast<std::uint16_t>(y - dy);
    status = add(x, y);
  }
  // Walking x downward and prepending leaves the list ascending.
  for (std::uint32_t v = kPointLimit; status == 0 && v-- > 0;) {
    if (yOfX[v] == kNone) continue;
    auto* node = new (std::nothrow) PointNode();
    if (node == nullptr) {
      status = 1;
      break;
    }
    node->x = static_cast<std::uint16_t>(v);
    node->y = static_cast<std::uint16_t>(yOfX[v]);
    node->next = list->head;
    list->head = node;
    ++list->count;
  }
  Release(yOfX);
  Release(yUsed);
  // A failed long table leaves no partial list.
  if (status) list->Clear();
  return status;
}

}  // namespace ov
